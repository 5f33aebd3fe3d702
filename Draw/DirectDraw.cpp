// CDirectDraw: the display device of the 2D emulation.
#include "Draw/DirectDraw.h"

CDirectDraw::~CDirectDraw() { Cleanup(); }

bool CDirectDraw::Initialize(HWND window, HINSTANCE instance, HMENU menu) {
    // A second call is refused until Cleanup has released the object.
    if (m_directDraw) return false;
    m_window = window;
    m_instance = instance;
    m_menu = menu;
    // Style and outer size are read before a mode call changes the window; the outer size later
    // serves to centre it.
    m_savedStyle = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    GetWindowSize(&m_outerWidth, &m_outerHeight);
    return DirectDrawCreateEx(nullptr, reinterpret_cast<LPVOID*>(&m_directDraw), IID_IDirectDraw7, nullptr) == DD_OK;
}

void CDirectDraw::ReleaseSurfaces() {
    // Cleared with the surfaces, so that Blit and OnPaint stop using them and the Init methods may
    // run again. Each pointer is tested because a failed Init can leave only some of them made.
    m_created = 0;
    if (m_clipper) m_clipper->Release();
    if (m_offscreen) m_offscreen->Release();
    if (m_primary) m_primary->Release();
    m_clipper = nullptr;
    m_offscreen = nullptr;
    m_primary = nullptr;
}

void CDirectDraw::Cleanup() {
    // The surfaces go before the DirectDraw object that created them.
    ReleaseSurfaces();
    if (m_directDraw) m_directDraw->Release();
    m_directDraw = nullptr;
}

// Makes only the primary surface; both Init methods create the off-screen one by a separate call.
// The primary takes its size from the display mode, so only the caps are given.
bool CDirectDraw::CreatePrimaryAndOffscreen() {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    return m_directDraw->CreateSurface(&d, &m_primary, nullptr) == DD_OK;
}

// The back buffer: a plain surface of the screen size, in system memory when asked for.
bool CDirectDraw::CreateOffscreenSurface() {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    d.dwWidth = m_width;
    d.dwHeight = m_height;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (m_systemMemory ? DDSCAPS_SYSTEMMEMORY : 0);
    return m_directDraw->CreateSurface(&d, &m_offscreen, nullptr) == DD_OK;
}

bool CDirectDraw::InitWindowMode() {
    // Needs Initialize first and no finished set of surfaces; ReleaseSurfaces makes a new call
    // possible.
    if (!m_directDraw || m_created) return false;
    m_windowed = 1;
    ApplyWindowStyle();
    if (m_directDraw->SetCooperativeLevel(m_window, DDSCL_NORMAL) != DD_OK) return false;
    if (!CreatePrimaryAndOffscreen()) return false;
    if (m_directDraw->CreateClipper(0, &m_clipper, nullptr) != DD_OK) return false;
    // The clipper follows the visible part of the window, so that blits to the shared screen do
    // not paint over other windows.
    if (m_clipper->SetHWnd(0, m_window) != DD_OK) return false;
    if (m_primary->SetClipper(m_clipper) != DD_OK) return false;
    if (!CreateOffscreenSurface()) return false;
    if (m_centreWindow) {
        // Half of the space left over goes to each side: a screen 1920 wide and a window 806 wide
        // give x = 557.
        SetWindowPos(m_window, HWND_NOTOPMOST, (GetSystemMetrics(SM_CXSCREEN) - m_outerWidth) >> 1,
                     (GetSystemMetrics(SM_CYSCREEN) - m_outerHeight) >> 1, m_outerWidth, m_outerHeight,
                     SWP_SHOWWINDOW);
        RECT client{};
        GetClientRect(m_window, &client);
        // The window may have moved, so the target rectangle on the screen is computed again.
        OnMove(0, 0);
    }
    // Set only after each step has succeeded; until then nothing is presented.
    m_created = 1;
    return true;
}

bool CDirectDraw::InitFullScreenMode() {
    if (!m_directDraw || m_created) return false;
    m_windowed = 0;
    ApplyWindowStyle();
    // Exclusive full-screen access has to be held before the display mode is changed.
    if (m_directDraw->SetCooperativeLevel(m_window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) != DD_OK) return false;
    if (m_directDraw->SetDisplayMode(m_width, m_height, m_bpp, 0, 0) != DD_OK) return false;
    if (!CreatePrimaryAndOffscreen()) return false;
    if (!CreateOffscreenSurface()) return false;
    m_presentRect = RECT{0, 0, m_width, m_height};
    // Bound to the window but not attached: it is attached only around modal boxes.
    if (m_directDraw->CreateClipper(0, &m_clipper, nullptr) != DD_OK) return false;
    if (m_clipper->SetHWnd(0, m_window) != DD_OK) return false;
    m_created = 1;
    return true;
}

bool CDirectDraw::ChangeScreenMode() {
    if (!m_created) return false;
    // This also clears m_created, without which the Init call below would refuse to run.
    ReleaseSurfaces();
    m_directDraw->RestoreDisplayMode();
    m_windowed = m_windowed ? 0 : 1;
    ApplyWindowStyle();
    bool ok;
    if (m_windowed) {
        SetWindowPos(m_window, HWND_NOTOPMOST, (GetSystemMetrics(SM_CXSCREEN) - m_outerWidth) >> 1,
                     (GetSystemMetrics(SM_CYSCREEN) - m_outerHeight) >> 1, m_outerWidth, m_outerHeight,
                     SWP_SHOWWINDOW);
        ok = InitWindowMode();
    } else {
        ok = InitFullScreenMode();
    }
    if (!ok) return false;
    OnMove(0, 0);
    return true;
}

// Copies the off-screen surface to the screen. Present respects m_presentEnabled, while OnPaint
// passes false so that a repaint is still served when the menu bar has suspended presenting.
void CDirectDraw::Blit(bool checkPresentEnabled) {
    if (!m_created || !m_primary || !m_offscreen) return;
    if (checkPresentEnabled && !m_presentEnabled) return;
    if (!m_windowed && m_menuShown) {
        // Source and target both start below the menu bar, which keeps the picture unscaled and
        // the bar intact: a bar of 20 on 800 x 600 gives rows 20 to 599.
        RECT r{0, m_menuHeight, m_width, m_height};
        m_primary->Blt(&r, m_offscreen, &r, DDBLT_WAIT, nullptr);
    } else {
        // The whole off-screen surface is stretched to the target if the client area has another
        // size.
        m_primary->Blt(&m_presentRect, m_offscreen, nullptr, DDBLT_WAIT, nullptr);
    }
}

bool CDirectDraw::Present() {
    // A skipped frame counts as success.
    if (!m_created || m_browserShown || !m_presentEnabled) return true;
    Blit(true);
    return true;
}

template <typename Box>
int CDirectDraw::RunBox(bool direct, Box box) {
    if (direct) return box();
    // The box is drawn with the clipper attached, so that the blits leave it alone. A box
    // is shown, and its answer returned, whatever the clipper calls say: a question must
    // not go unasked nor its answer be lost for the clipper's sake.
    if (m_primary) m_primary->SetClipper(m_clipper);
    const int result = box();
    // Detached again, so that ordinary full-screen blits run unclipped.
    if (m_primary) m_primary->SetClipper(nullptr);
    return result;
}

int CDirectDraw::MessageBox(const char* text, const char* caption, UINT type) {
    const bool direct = !m_created || m_windowed || m_browserShown || m_moviePlaying;
    return RunBox(direct, [&] { return ::MessageBoxA(m_window, text, caption, type); });
}

int CDirectDraw::DialogBox(const char* dialogTemplate, DLGPROC procedure) {
    const bool direct = !m_created || m_windowed || m_browserShown;
    return RunBox(direct, [&] {
        return static_cast<int>(::DialogBoxParamA(m_instance, dialogTemplate, m_window, procedure, 0));
    });
}

void CDirectDraw::Clear(uint32_t colour) {
    if (!m_offscreen) return;
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = colour;  // the raw pixel value of the surface's format
    m_offscreen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

bool CDirectDraw::OnActivateApp(int active, int) {
    if (active != 1) return true;
    const int bits = DesktopBitsPerPixel();
    if (!m_created) return true;
    // With the depth unchanged the surfaces are kept and only lost ones restored. Restoring
    // returns the memory but not the picture, hence the clear. A changed depth, such as 32 to 16,
    // needs new surfaces in the new format.
    if (bits == m_bpp) {
        if (m_offscreen && m_offscreen->IsLost() == DDERR_SURFACELOST && m_offscreen->Restore() != DD_OK)
            return false;
        if (m_primary && m_primary->IsLost() == DDERR_SURFACELOST && m_primary->Restore() != DD_OK)
            return false;
        Clear(0);
        return true;
    }
    m_bpp = bits;
    m_created = 0;
    ReleaseSurfaces();
    if (!(m_windowed ? InitWindowMode() : InitFullScreenMode())) return false;
    OnMove(0, 0);
    return true;
}

void CDirectDraw::OnPaint(WPARAM, LPARAM) {
    if (m_browserShown) return;
    if (!m_created) {
        PaintBlack();
        return;
    }
    Blit(false);
}

// Blits to the primary surface use screen coordinates, so in a window the client area is shifted
// by its origin: 800 x 600 at (100, 50) becomes 100, 50, 900, 650.
void CDirectDraw::OnMove(WPARAM, LPARAM) {
    if (!m_windowed) {
        m_presentRect = RECT{0, 0, m_width, m_height};
        return;
    }
    RECT client{};
    GetClientRect(m_window, &client);
    POINT origin{0, 0};
    ClientToScreen(m_window, &origin);
    m_presentRect = RECT{client.left + origin.x, client.top + origin.y, client.right + origin.x,
                         client.bottom + origin.y};
}

// In full screen the bar appears when the pointer comes near the top edge. Moves over the bar
// itself are not client moves, so the next one that arrives here means the pointer has left it,
// and the bar is hidden.
void CDirectDraw::OnMouseMove(WPARAM, LPARAM position) {
    if (m_windowed || !m_menu) return;
    if (m_menuShown) {
        SetMenu(m_window, nullptr);
        MoveWindow(m_window, 0, 0, m_width, m_height, TRUE);
        m_menuShown = 0;
        RedrawWindow(m_window, nullptr, nullptr, RDW_UPDATENOW | RDW_VALIDATE);
        m_presentEnabled = 1;
    } else if (static_cast<int>(HIWORD(position)) < m_menuHeight) {
        SetMenu(m_window, m_menu);
        // The client area keeps its size under the bar.
        MoveWindow(m_window, 0, 0, m_width, m_height + m_menuHeight, TRUE);
        DrawMenuBar(m_window);
        m_menuShown = 1;
        RedrawWindow(m_window, nullptr, nullptr, RDW_UPDATENOW | RDW_VALIDATE);
        // Present stays idle while the bar is open; hiding the bar enables it again.
        m_presentEnabled = 0;
    }
}

int CDirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    return m_directDraw && m_directDraw->SetCooperativeLevel(window, flags) == DD_OK ? 1 : 0;
}

namespace {
struct ModeQuery {
    int width, height, bpp;
    int* found;
};
}  // namespace

// Stops at the first match; going on would let the next mode set the answer back to 0.
HRESULT CALLBACK CDirectDraw::EnumModesCallback(LPDDSURFACEDESC2 desc, LPVOID query) {
    auto* q = static_cast<ModeQuery*>(query);
    if (static_cast<int>(desc->dwWidth) == q->width && static_cast<int>(desc->dwHeight) == q->height &&
        static_cast<int>(desc->ddpfPixelFormat.dwRGBBitCount) == q->bpp) {
        *q->found = 1;
        return DDENUMRET_CANCEL;
    }
    *q->found = 0;
    return DDENUMRET_OK;
}

// The return value tells whether the modes could be listed, and found whether this one is among
// them. The query may live on the stack, since the callbacks finish before the enumeration
// returns.
bool CDirectDraw::CheckDisplayMode(int width, int height, int bpp, int* found) {
    if (!m_directDraw || !found) return false;
    *found = 0;
    ModeQuery q{width, height, bpp, found};
    return m_directDraw->EnumDisplayModes(0, nullptr, &q, &CDirectDraw::EnumModesCallback) == DD_OK;
}
