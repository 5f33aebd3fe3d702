// The web-browser window of the main window: the browser over the game screen with its
// button bar under it, opened by command 1025 (sent by the script command OpenWebPage) and
// closed by command 1026 (sent by the bar's first button). While it is open the frame step
// runs no script, tasks or drawing.
#pragma once

#include <cstddef>

#include "Platform/Win32.h"

class CBrowser;

// The main window's commands.
#define ID_BROWSER_OPEN 1025
#define ID_BROWSER_CLOSE 1026
// The bar (a child of the main window) and its buttons.
#define ID_BROWSER_BAR 1000
#define ID_BROWSER_BTN_CLOSE 1001
#define ID_BROWSER_BTN_BACK 1002
#define ID_BROWSER_BTN_HOME 1003
#define ID_BROWSER_BTN_FORWARD 1004  // no button carries it

inline constexpr size_t BROWSER_URL_SIZE = 2048;

// The start address, written by OpenWebPage and emptied when the window closes.
extern char g_BrowserUrl[BROWSER_URL_SIZE];
extern CBrowser* g_Browser;     // null while the window is closed
extern HWND g_BrowserBarWnd;    // the button bar, or null

// 1 on success (also when already open), 0 on failure.
int OpenBrowserWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// 1.
int CloseBrowserWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK BrowserBtnWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A plain child window class: its atom, 0 on failure.
ATOM RegistWindowClass(HINSTANCE instance, WNDPROC procedure, const char* className);

// After a screen-mode switch: the browser and its bar are placed again for the new mode.
void PlaceBrowserWindow();
// The shutdown's step: deletes a browser that is still open.
void DeleteBrowser();
