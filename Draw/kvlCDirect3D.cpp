// CDirect3D: the display device on Direct3D 8.
#include "Draw/kvlCDirect3D.h"

#include <cstring>

#include "Base/Log.h"

namespace {

constexpr DWORD kTextureStages = 8;  // as many as a Direct3D 8 device has

}  // namespace

CDirect3D::CDirect3D() { m_creationTick = GetTickCount(); }

// Cleanup leaves the capture bitmap alone, so it is freed separately here.
CDirect3D::~CDirect3D() {
    Cleanup();
    m_capture.Free();
}

bool CDirect3D::Initialize(HWND window, HINSTANCE instance, HMENU menu) {
    // A second call is refused until Cleanup has released the Direct3D object.
    if (m_d3d) return false;
    m_window = window;
    m_instance = instance;
    m_menu = menu;
    // Read before CreateDevice or ChangeScreenMode can call ApplyWindowStyle.
    m_savedStyle = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!m_d3d) return false;
    return SUCCEEDED(m_d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &m_desktopMode));
}

// The lines of the report name this file and these lines, as the log has always read.
void CDirect3D::Cleanup() {
    ReportPrintf("%s(%d)/CDirect3D::Cleanup:バックバッファの解放\n", SourcePath(__FILE__), 151);
    // The textures that the device still has bound (and a texture left as its target) hold
    // the device in turn: let go of them first, or neither is ever freed.
    if (m_device) {
        for (DWORD stage = 0; stage < kTextureStages; ++stage) m_device->SetTexture(stage, nullptr);
        // m_renderTarget still refers to the surface taken by GetRenderTarget, because
        // SetRenderTarget does not replace it. That is why the original target can be put back
        // here.
        if (m_renderTarget) m_device->SetRenderTarget(m_renderTarget, m_depthStencil);
    }
    ReleaseRenderTarget();
    ReportPrintf("%s(%d)/CDirect3D::Cleanup:デバイスの削除\n", SourcePath(__FILE__), 155);
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    ReportPrintf("%s(%d)/CDirect3D::Cleanup:D3Dの削除\n", SourcePath(__FILE__), 162);
    if (m_d3d) {
        m_d3d->Release();
        m_d3d = nullptr;
    }
    m_created = 0;
}

bool CDirect3D::CreateDevice(bool windowed) {
    if (!m_d3d || m_created) return false;
    m_windowed = windowed ? 1 : 0;
    ApplyWindowStyle();
    m_params = D3DPRESENT_PARAMETERS{};
    m_params.BackBufferWidth = m_width;
    m_params.BackBufferHeight = m_height;
    // In a window, Direct3D 8 needs the back buffer to have the desktop's format; full screen asks
    // for a fixed 32-bit one.
    m_params.BackBufferFormat = windowed ? m_desktopMode.Format : D3DFMT_X8R8G8B8;
    m_params.BackBufferCount = 1;
    m_params.MultiSampleType = D3DMULTISAMPLE_NONE;
    // The copy swap effect allows a single back buffer only. It is also what permits the source
    // and destination rectangles in PresentFrame, and it keeps the back buffer's contents, so
    // OnPaint can present the same frame again.
    m_params.SwapEffect = D3DSWAPEFFECT_COPY;
    m_params.hDeviceWindow = m_window;
    m_params.Windowed = windowed ? TRUE : FALSE;
    m_params.EnableAutoDepthStencil = TRUE;
    m_params.AutoDepthStencilFormat = D3DFMT_D24S8;
    m_params.FullScreen_PresentationInterval = windowed ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    // The software vertex processing attempt runs only when the hardware one fails.
    if (FAILED(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                   D3DCREATE_HARDWARE_VERTEXPROCESSING, &m_params, &m_device)) &&
        FAILED(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING, &m_params, &m_device)))
        return false;
    GetRenderTarget();
    m_creationTick = GetTickCount();
    // Set before the calls below, since Clear and Present do nothing while it is 0.
    m_created = 1;
    if (!windowed) {
        // Both buffers start black.
        Clear(0);
        Present();
        Clear(0);
        Present();
    }
    return true;
}

bool CDirect3D::InitWindowMode() { return CreateDevice(true); }

bool CDirect3D::InitFullScreenMode() { return CreateDevice(false); }

bool CDirect3D::ChangeScreenMode() {
    if (!m_created) return false;
    // While this is 0, Clear and Present leave the device alone, and a paint message arriving
    // during the switch is answered with black. It stays 0 if Reset fails.
    m_created = 0;
    // Reset fails while references to the back buffer or the depth surface are still held, so they
    // go first and are taken again after it.
    ReleaseRenderTarget();
    m_windowed = m_windowed ? 0 : 1;
    ApplyWindowStyle();
    // m_params still holds the values from CreateDevice, so the size, window and swap effect carry
    // over and only what depends on the mode is rewritten.
    if (m_windowed) {
        m_params.BackBufferFormat = m_desktopMode.Format;
        m_params.Windowed = TRUE;
        m_params.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    } else {
        m_params.BackBufferFormat = D3DFMT_X8R8G8B8;
        m_params.Windowed = FALSE;
        m_params.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    }
    m_params.EnableAutoDepthStencil = TRUE;
    m_params.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (!m_device || FAILED(m_device->Reset(&m_params))) return false;
    GetRenderTarget();
    if (m_windowed) {
        int ow = 0, oh = 0;
        GetWindowSize(&ow, &oh);
        // Centres the window, using screen metrics read after Reset has restored the desktop mode.
        // On a 1920 by 1080 screen, an 806 by 512 window lands at (557, 284).
        SetWindowPos(m_window, HWND_NOTOPMOST, (GetSystemMetrics(SM_CXSCREEN) - ow) >> 1,
                     (GetSystemMetrics(SM_CYSCREEN) - oh) >> 1, ow, oh, SWP_SHOWWINDOW);
    }
    m_creationTick = GetTickCount();
    m_created = 1;
    Clear(0);
    Present();
    Clear(0);
    Present();
    return true;
}

// Does not look at m_presentEnabled, so OnPaint and the modal boxes can show the back buffer even
// while Present is held back by the menu.
void CDirect3D::PresentFrame() {
    if (!m_windowed && m_menuShown) {
        // The menu bar stays visible above the rows that are presented.
        const RECT r{0, m_menuHeight, m_width, m_height};
        m_device->Present(&r, &r, nullptr, nullptr);
    } else {
        m_device->Present(nullptr, nullptr, nullptr, nullptr);
    }
}

bool CDirect3D::Present() {
    if (!m_created) return false;
    // A frame that is held back still counts as success; false means that no device is ready.
    if (m_browserShown || !m_presentEnabled) return true;
    PresentFrame();
    return true;
}

void CDirect3D::CaptureScreen() {
    m_capture.CreateDIB(m_width, m_height, DesktopBitsPerPixel());
    // Unsigned subtraction survives the wrap of the tick counter: created at 0xFFFFFFF0 and now at
    // 5 gives 21 ms, so the capture is black. Exactly 1000 ms is still black, 1001 copies the
    // screen.
    if (GetTickCount() - m_creationTick <= 1000) {
        // The screen may not show a frame yet.
        if (m_capture.GetBits())
            std::memset(m_capture.GetBits(), 0, static_cast<size_t>(m_capture.GetPitch()) * m_height);
        return;
    }
    HDC dc = GetDC(m_window);
    if (!dc) return;
    BitBlt(m_capture.GetDC(), 0, 0, m_width, m_height, dc, 0, 0, SRCCOPY);
    ReleaseDC(m_window, dc);
}

int CDirect3D::MessageBox(const char* text, const char* caption, UINT type) {
    if (m_created && !m_windowed && !m_browserShown && !m_moviePlaying) {
        // Presented first, so that the capture taken from the window holds the current back
        // buffer.
        PresentFrame();
        CaptureScreen();
    }
    // The box runs its own message loop, so OnPaint is called before MessageBoxA returns and reads
    // this flag to choose the captured frame over presenting.
    m_modal = 1;
    const int result = ::MessageBoxA(m_window, text, caption, type);
    m_modal = 0;
    if (!m_windowed) m_capture.Free();
    return result;
}

int CDirect3D::DialogBox(const char* dialogTemplate, DLGPROC procedure) {
    if (m_created && !m_windowed && !m_browserShown) {
        PresentFrame();
        CaptureScreen();
    }
    m_modal = 1;
    // The result is the value the dialog procedure gives to EndDialog, or -1 when the dialog
    // cannot be created.
    const int result = static_cast<int>(::DialogBoxParamA(m_instance, dialogTemplate, m_window, procedure, 0));
    m_modal = 0;
    if (!m_windowed) m_capture.Free();
    return result;
}

void CDirect3D::Clear(uint32_t colour) {
    if (!m_created) return;
    // A COLORREF (0x00BBGGRR) turned into an opaque D3DCOLOR.
    const D3DCOLOR c = 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    // Only the colour target is cleared, so the depth and stencil values passed here have no
    // effect.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0);
}

bool CDirect3D::OnActivateApp(int active, int) {
    if (!active) return true;
    if (!m_device) return false;
    // Dropped before the device's state is known, because the Reset below would fail with them
    // held.
    ReleaseRenderTarget();
    const HRESULT hr = m_device->TestCooperativeLevel();
    // A lost device cannot be reset yet; that becomes possible once the state turns to
    // D3DERR_DEVICENOTRESET.
    if (hr == D3DERR_DEVICELOST) return false;
    if (hr == D3DERR_DEVICENOTRESET) {
        if (m_windowed) {
            // The desktop's depth may have changed meanwhile.
            D3DDISPLAYMODE mode{};
            if (FAILED(m_d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) return false;
            m_desktopMode = mode;
            m_params.BackBufferFormat = mode.Format;
        }
        if (FAILED(m_device->Reset(&m_params))) return false;
        // Restarts the one-second wait in CaptureScreen, as the reset has discarded the old frame.
        m_creationTick = GetTickCount();
    }
    // Also reached when no reset was needed, to take back the references dropped above.
    GetRenderTarget();
    return true;
}

void CDirect3D::OnPaint(WPARAM, LPARAM) {
    if (m_browserShown) return;
    if (!m_created) {
        PaintBlack();
        return;
    }
    if (m_windowed || !m_modal) {
        PresentFrame();
        return;
    }
    // Full screen under a modal box: the box is drawn over the captured frame. Without a
    // capture (none is taken while a movie plays or the browser is up) the region is
    // painted black rather than from an empty bitmap.
    if (!m_capture.GetDC()) {
        PaintBlack();
        return;
    }
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_window, &ps);
    if (dc) {
        const RECT& r = ps.rcPaint;
        // The capture starts at the client area's origin, so source and destination share
        // coordinates. A region from (100, 50) to (300, 200) copies 200 by 150 pixels from (100,
        // 50).
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, m_capture.GetDC(), r.left, r.top, SRCCOPY);
    }
    EndPaint(m_window, &ps);
}

void CDirect3D::OnMouseMove(WPARAM, LPARAM position) {
    if (m_windowed || !m_menu) return;
    // Moves over the menu bar itself arrive as non-client messages, so a client move means the
    // pointer has left the bar and the menu can go.
    if (m_menuShown) {
        SetMenu(m_window, nullptr);
        m_menuShown = 0;
        // Validating the whole window drops the repaint that the menu change would otherwise
        // cause.
        RedrawWindow(m_window, nullptr, nullptr, RDW_UPDATENOW | RDW_VALIDATE);
        m_presentEnabled = 1;
    } else if (static_cast<int>(HIWORD(position)) < m_menuHeight) {
        SetMenu(m_window, m_menu);
        DrawMenuBar(m_window);
        m_menuShown = 1;
        RedrawWindow(m_window, nullptr, nullptr, RDW_UPDATENOW | RDW_VALIDATE);
        // Stops Present from drawing frames until the menu is taken away again.
        m_presentEnabled = 0;
    }
}

void CDirect3D::GetRenderTarget() {
    if (!m_device) return;
    // Both getters below add a reference, so the old pointers must be released before they are
    // overwritten.
    if (m_renderTarget || m_depthStencil) ReleaseRenderTarget();
    m_device->GetRenderTarget(&m_renderTarget);
    m_device->GetDepthStencilSurface(&m_depthStencil);
    if (m_renderTarget) m_renderTarget->GetDesc(&m_renderTargetDesc);
}

void CDirect3D::ReleaseRenderTarget() {
    if (m_renderTarget) m_renderTarget->Release();
    if (m_depthStencil) m_depthStencil->Release();
    m_renderTarget = nullptr;
    m_depthStencil = nullptr;
    m_renderTargetDesc = D3DSURFACE_DESC{};
}

// The depth surface from GetRenderTarget stays attached, so the target must not be larger than it.
bool CDirect3D::SetRenderTarget(IDirect3DSurface8* target) {
    return m_device && SUCCEEDED(m_device->SetRenderTarget(target, m_depthStencil));
}

bool CDirect3D::CheckDeviceType(int windowed) {
    // Tests the desktop format as both display and back buffer, the pairing CreateDevice uses in a
    // window.
    return m_d3d && SUCCEEDED(m_d3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_desktopMode.Format,
                                                     m_desktopMode.Format, windowed));
}

bool CDirect3D::CheckDisplayMode(int width, int height, int windowed) {
    if (!m_d3d) return false;
    const UINT n = m_d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT);
    // The same size can be listed several times with other formats or refresh rates; one that the
    // device accepts is enough, and a mode that cannot be read is passed over.
    for (UINT i = 0; i < n; ++i) {
        D3DDISPLAYMODE m{};
        if (FAILED(m_d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, i, &m))) continue;
        if (static_cast<int>(m.Width) != width || static_cast<int>(m.Height) != height) continue;
        if (SUCCEEDED(m_d3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m.Format, D3DFMT_X8R8G8B8,
                                             windowed)))
            return true;
    }
    return false;
}

bool CDirect3D::CheckTextureFormat() {
    // Asks for textures with alpha on a 32-bit display.
    return m_d3d && SUCCEEDED(m_d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                       D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8));
}

bool CDirect3D::CheckDepthStencil() {
    // The format must exist as a depth surface and also work together with a 32-bit target;
    // CreateDevice and ChangeScreenMode both request D24S8.
    return m_d3d &&
           SUCCEEDED(m_d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                              D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8)) &&
           SUCCEEDED(m_d3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                   D3DFMT_X8R8G8B8, D3DFMT_D24S8));
}
