/*
 * Holds what the display devices share: the mode, the window's style and menu, and default answers
 * to window messages. SetMode just stores numbers, which a derived class uses when it builds its
 * screen. ApplyWindowStyle and GetWindowSize both go by m_windowed, so that must be set before
 * they are called.
 */
#include "Draw/Display.h"

CDisplay* g_Display = nullptr;

CDisplay::CDisplay() : m_menuHeight(GetSystemMetrics(SM_CYMENU)) {}

CDisplay::~CDisplay() = default;

void CDisplay::SetMode(int width, int height, int bpp) {
    m_width = width;
    m_height = height;
    m_bpp = bpp;
}

void CDisplay::ApplyWindowStyle() {
    if (!m_window) return;
    if (m_windowed) {
        SetWindowLongA(m_window, GWL_STYLE, static_cast<LONG>(m_savedStyle));
        if (m_menu) SetMenu(m_window, m_menu);
    } else {
        SetWindowLongA(m_window, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
        // The menu is detached, not destroyed, so it can be put back later.
        if (m_menu) SetMenu(m_window, nullptr);
    }
}

void CDisplay::GetWindowSize(int* width, int* height) {
    RECT r{0, 0, m_width, m_height};
    if (m_windowed)
        AdjustWindowRect(&r, m_savedStyle, m_menu != nullptr);
    else
        AdjustWindowRect(&r, kFullScreenStyle, FALSE);
    // The adjusted left and top may be negative: {-3, -22, 803, 603} is 806 by 625.
    if (width) *width = r.right - r.left;
    if (height) *height = r.bottom - r.top;
}

bool CDisplay::OnActivateApp(int, int) { return true; }

void CDisplay::PaintBlack() {
    // BeginPaint also marks the region as painted, without which WM_PAINT would keep coming;
    // EndPaint must follow it.
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_window, &ps);
    if (dc) FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(m_window, &ps);
}

void CDisplay::OnPaint(WPARAM, LPARAM) { PaintBlack(); }

void CDisplay::OnMove(WPARAM, LPARAM) {}

void CDisplay::OnMouseMove(WPARAM, LPARAM) {}

int DesktopBitsPerPixel() {
    HDC ic = CreateICA("Display", nullptr, nullptr, nullptr);
    // 0 stands for an unknown depth.
    if (!ic) return 0;
    const int bits = GetDeviceCaps(ic, BITSPIXEL);
    DeleteDC(ic);
    return bits;
}
