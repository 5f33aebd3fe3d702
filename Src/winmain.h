// The program's entry, its start-up checks, the main loop and the frame step.
#pragma once

#include "Platform/Win32.h"

extern HINSTANCE g_hInstance;
extern HWND g_hWnd;
extern HACCEL g_hAccel;
extern char g_ClassName[100];
extern char g_Title[100];
extern int32_t g_AppActive;  // frames run only while it is set
extern BYTE g_Quitting;      // set once WM_QUIT has been seen
extern BYTE g_FrameInterrupt;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show);
// The start-up checks; 1 when the game may start. Shows its own message boxes.
int CheckEnvironment();
// One pass of the main loop for nested waits: false after WM_QUIT or when a frame asked to
// end the program.
bool PumpMessages();
// One frame step: 1 to go on, 0 when the player chose to end after a failed task.
int RunFrame();
// The write test of an existing Save folder in the current directory: 1 when the byte of
// a new "./Save/SP2ADMINTEST.DAT" was written and the file closed; the file is removed.
int SaveFolderWritable();
int HasDebugSwitch(const char* cmdLine);
void DebugSwitch(int level);

// Starts the settings program "sysconfig.exe" of the current directory with the parameters;
// 1 when it started. A program that cannot be started is written to the error log.
int StartSettingsProgram(HWND owner, const char* parameters);
