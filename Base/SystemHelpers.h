// Small system helpers: the single-instance guard, the processor test, rectangles, file
// and folder tests and the file-name helpers. Paths are in the program's code page (932)
// with '\' as separator; the second byte of a two-byte character is never a separator.
// The helpers bound to the window and the desktop live with the window code.
#pragma once

#include "Platform/WinTypes.h"

// Creates or opens the named mutex (not owned) and stores its handle in *mutex; 1 when the
// mutex already existed (another instance holds it), else 0. The caller keeps the handle.
int IsAlreadyRunning(HANDLE* mutex, const char* name);
// 1 when the processor has MMX.
int IsMMXSupported();

// Moves the rectangle so that its top-left corner is (x, y); 0 for a null rectangle.
int MoveRectTo(RECT* rect, int x, int y);

int FileExists(const char* path);
int DirectoryExists(const char* path);
// 1 when the folder exists or could be made (the last level only).
int MakeDirectory(const char* path);

// Cuts the string at its last '.', wherever it is; the index of the cut, or -1 without a dot.
int CutExtension(char* path);
// The file name: what follows the last '\', or the whole string.
const char* GetFileNamePart(const char* path);
char* GetFileNamePart(char* path);
// The extension of the file name without its dot; an empty string when the name has none.
const char* GetExtensionPart(const char* path);
char* GetExtensionPart(char* path);
// Copies what comes before the last '\' into out: 0 when size is below its length + 2,
// else 1 (also for a path without '\', which leaves out unchanged).
int GetDirectoryPart(const char* path, char* out, int size);
// Drive and folder of a path with the trailing separator ("C:\Game\" for "C:\Game\a.exe");
// out holds MAX_PATH characters.
void GetPathFolder(const char* path, char* out);
