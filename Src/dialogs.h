// The two small dialogs: the save comment (resource 115), which edits the comment of a saved
// game in place, and the version dialog (resource 106), opened from the menu.
#pragma once

#include <cstddef>

#include "Platform/Win32.h"

// The comment edit takes this many bytes (twenty full-width characters).
inline constexpr int COMMENT_EDIT_LIMIT = 40;
// The comment buffer the dialog edits holds this many bytes with its NUL.
inline constexpr size_t COMMENT_BUFFER_SIZE = 64;

// The comment that the next comment dialog fills its edit control from and, on OK, copies
// the edited text back into (COMMENT_BUFFER_SIZE bytes). Null: the dialog starts empty and
// copies nothing.
extern char* g_CommentBuffer;

INT_PTR CALLBACK SaveCommentDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VersionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Centres the dialog over the parent's client area, keeping its size: 1, or 0 when a window
// call fails.
int CenterWindowOnParent(HWND parent, HWND dialog);
