// The adapter object: display modes, capability checks and device creation.
#include "d3d8/D3D8Internal.h"

namespace plat::d3d8 {

// When set, CreateDevice answers D3DERR_NOTAVAILABLE, but only after its argument checks, so a
// malformed call still gets D3DERR_INVALIDCALL. No presenter has been acquired by then, so nothing
// needs undoing.
bool g_deviceCreationFails = false;

// Any depth other than 16 or 15, such as 24 or 32, becomes X8R8G8B8. The three results are exactly
// the formats DisplayFormat accepts, so a mode reported here passes the later checks; extend both
// together.
static D3DFORMAT FormatOfBits(int bits) {
    if (bits == 16) return D3DFMT_R5G6B5;
    if (bits == 15) return D3DFMT_X1R5G5B5;
    return D3DFMT_X8R8G8B8;
}

// The subsystem is started only when it is not already up, because SDL counts each successful init
// and repeated calls would raise that count.
static bool VideoReady() {
    return SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// On failure the caller's struct is left unwritten, so the return value must be checked before
// reading it.
bool DesktopMode(D3DDISPLAYMODE* mode) {
    SDL_DisplayMode m{};
    if (!VideoReady() || SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
    mode->Width = m.w;
    mode->Height = m.h;
    mode->RefreshRate = m.refresh_rate;
    mode->Format = FormatOfBits(SDL_BITSPERPIXEL(m.format));
    return true;
}

// The modes of the display; a display that lists none offers its desktop mode only.
static std::vector<D3DDISPLAYMODE> Modes() {
    std::vector<D3DDISPLAYMODE> list;
    if (!VideoReady()) return list;
    // SDL returns a negative number on error; the loop then runs zero times and the desktop
    // fallback below takes over.
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m{};
        // An unknown pixel format has 0 bits per pixel. Without the last test FormatOfBits would
        // report such a mode as X8R8G8B8.
        if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0 && SDL_BITSPERPIXEL(m.format) > 0)
            list.push_back({(UINT)m.w, (UINT)m.h, (UINT)m.refresh_rate,
                            FormatOfBits(SDL_BITSPERPIXEL(m.format))});
    }
    if (list.empty()) {
        D3DDISPLAYMODE d{};
        if (DesktopMode(&d)) list.push_back(d);
    }
    return list;
}

// The list is rebuilt on each call here and in EnumAdapterModes, so a count is a valid bound only
// while the display's modes stay the same.
UINT Direct3D::GetAdapterModeCount(UINT adapter) {
    return adapter == D3DADAPTER_DEFAULT ? static_cast<UINT>(Modes().size()) : 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) {
    if (adapter != D3DADAPTER_DEFAULT || !out) return D3DERR_INVALIDCALL;
    std::vector<D3DDISPLAYMODE> list = Modes();
    // The index is unsigned, so this one test covers the whole range, and with an empty list it
    // rejects index 0 too.
    if (mode >= list.size()) return D3DERR_INVALIDCALL;
    *out = list[mode];
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter != D3DADAPTER_DEFAULT || !mode) return D3DERR_INVALIDCALL;
    return DesktopMode(mode) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

static bool DisplayFormat(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
}

static bool BackBufferFormat(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 ||
           f == D3DFMT_X1R5G5B5;
}

HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                  D3DFORMAT backBufferFormat, BOOL windowed) {
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !DisplayFormat(displayFormat) || !BackBufferFormat(backBufferFormat))
        return D3DERR_NOTAVAILABLE;
    // A window shares the desktop's format; full screen needs a matching colour depth.
    bool sameDepth = (displayFormat == D3DFMT_X8R8G8B8) ==
                     (backBufferFormat == D3DFMT_X8R8G8B8 || backBufferFormat == D3DFMT_A8R8G8B8);
    // The comparison only asks whether both formats are 32-bit. An R5G6B5 display with an X8R8G8B8
    // back buffer gives false == true, so it is refused in full screen and accepted in a window.
    // R5G6B5 with X1R5G5B5 gives false == false and passes in both.
    if (!sameDepth && !windowed) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    DWORD usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat) {
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !DisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    // Depth usage is settled here, before the colour test: it needs a depth format on a plain
    // surface, so a depth texture is refused.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return IsDepthFormat(checkFormat) && resourceType == D3DRTYPE_SURFACE ? D3D_OK
                                                                               : D3DERR_NOTAVAILABLE;
    if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE)
        return D3DERR_NOTAVAILABLE;
    return IsColorFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                             BOOL, D3DMULTISAMPLE_TYPE multiSample) {
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || multiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    return BackBufferFormat(surfaceFormat) || IsDepthFormat(surfaceFormat) ? D3D_OK
                                                                            : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    // Each format is checked on its own; no pairing of colour depth with depth-buffer size is
    // enforced.
    if (type != D3DDEVTYPE_HAL || !DisplayFormat(adapterFormat) ||
        !BackBufferFormat(renderTargetFormat) || !IsDepthFormat(depthStencilFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    // The output was nulled just above, so every failure from here on leaves the caller with a
    // null device.
    if (adapter != D3DADAPTER_DEFAULT || !params) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    const DWORD vp = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                      D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one vertex processing flag must be set. Subtracting 1 flips the lowest set bit and
    // those below it: 0x40 & 0x3F is 0 and passes, while 0x60 & 0x5F is 0x40 and fails.
    if (vp == 0 || (vp & (vp - 1)) != 0) return D3DERR_INVALIDCALL;
    if (g_deviceCreationFails) return D3DERR_NOTAVAILABLE;  // a test's machine without 3D
    HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    WindowPresenter* presenter = WindowPresenter::Acquire(window);
    if (!presenter) return D3DERR_NOTAVAILABLE;
    // Work goes on in a copy that is written back only on success, so a failed call leaves the
    // caller's parameters as they were. On success the caller sees the window actually chosen in
    // hDeviceWindow.
    D3DPRESENT_PARAMETERS p = *params;
    p.hDeviceWindow = window;
    auto* d = new Device(this, presenter);
    HRESULT hr = d->Init(p);
    if (FAILED(hr)) {
        // Only the device is released here; the presenter was handed to its constructor and gets
        // no separate Release in this function.
        d->Release();
        return hr;
    }
    *params = p;
    *device = d;
    return D3D_OK;
}

}  // namespace plat::d3d8

// Null is the only failure signal, given for a different SDK version or when SDL video cannot
// start.
IDirect3D8* WINAPI Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    return new plat::d3d8::Direct3D;
}
