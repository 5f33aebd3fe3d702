/*
 * The functions stand alone except that SetImeMode keeps one input context between calls and the
 * three metric getters share DeviceCap.
 */
#include "Base/WindowHelpers.h"


namespace {

HIMC g_savedContext = nullptr;

// On failure *out keeps its old value, so callers should set a default first.
void DeviceCap(int index, int* out) {
    if (!out) return;
    HDC dc = CreateIC("Display", nullptr, nullptr, nullptr);
    if (!dc) return;
    *out = GetDeviceCaps(dc, index);
    DeleteDC(dc);
}

}  // namespace

void ActivatePrevInstance(const char* className, const char* title) {
    HWND w = FindWindowA(className, title);
    if (!w) return;
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    HWND popup = GetLastActivePopup(w);
    SetForegroundWindow(popup ? popup : w);
}

void SetImeMode(HWND window, int on) {
    if (on == 0) {
        HIMC old = ImmAssociateContext(window, nullptr);
        // Detaching twice yields null the second time; keeping the first context prevents its
        // loss.
        if (!g_savedContext) g_savedContext = old;
    } else if (on == 1 && g_savedContext) {
        ImmAssociateContext(window, g_savedContext);
        g_savedContext = nullptr;
    }
}

void CenterRect(RECT* rect) {
    if (!rect) return;
    const LONG w = rect->right - rect->left, h = rect->bottom - rect->top;
    // The shift rounds down, so a rectangle one pixel wider than the screen starts at -1.
    rect->left = (GetSystemMetrics(SM_CXSCREEN) - w) >> 1;
    rect->top = (GetSystemMetrics(SM_CYSCREEN) - h) >> 1;
    rect->right = rect->left + w;
    rect->bottom = rect->top + h;
}

void GetScreenWidth(int* out) { DeviceCap(HORZRES, out); }
void GetScreenHeight(int* out) { DeviceCap(VERTRES, out); }
void GetScreenBpp(int* out) { DeviceCap(BITSPIXEL, out); }
