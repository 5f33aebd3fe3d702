/*
 * Holds the procedures of two modal dialogs, one editing the comment in g_CommentBuffer and one
 * that is only read and closed. Both centre themselves on their parent when they open.
 */
#include "Src/dialogs.h"

#include "Src/resource.h"

// While it is null the dialog opens empty and OK stores nothing; otherwise it must have room for
// COMMENT_BUFFER_SIZE bytes.
char* g_CommentBuffer = nullptr;

int CenterWindowOnParent(HWND parent, HWND dialog) {
    RECT window{};
    RECT client{};
    POINT origin{0, 0};
    if (!GetWindowRect(dialog, &window) || !GetClientRect(parent, &client) || !ClientToScreen(parent, &origin))
        return 0;
    const int w = int(window.right - window.left);
    const int h = int(window.bottom - window.top);
    // Offsets are from the parent's client area in screen coordinates: 800 wide with a dialog of
    // 300 gives 250. A larger dialog gets a negative offset and stays centred.
    const int x = int(origin.x) + ((int(client.right - client.left) - w) >> 1);
    const int y = int(origin.y) + ((int(client.bottom - client.top) - h) >> 1);
    return MoveWindow(dialog, x, y, w, h, TRUE) ? 1 : 0;
}

INT_PTR CALLBACK SaveCommentDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CenterWindowOnParent(GetParent(dialog), dialog);
        // Limits what the user can type; text set by the program is not cut by it.
        SendDlgItemMessageA(dialog, IDC_COMMENT, EM_LIMITTEXT, COMMENT_EDIT_LIMIT, 0);
        SetDlgItemTextA(dialog, IDC_COMMENT, g_CommentBuffer ? g_CommentBuffer : "");
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (g_CommentBuffer) GetDlgItemTextA(dialog, IDC_COMMENT, g_CommentBuffer, int(COMMENT_BUFFER_SIZE));
            EndDialog(dialog, IDOK);
            return 1;
        case IDCANCEL:
            // The buffer is left as it was.
            EndDialog(dialog, IDCANCEL);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

INT_PTR CALLBACK VersionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CenterWindowOnParent(GetParent(dialog), dialog);
        return 1;
    case WM_COMMAND:
        // IDCANCEL also arrives when Esc is pressed.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}
