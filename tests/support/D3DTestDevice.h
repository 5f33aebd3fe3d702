// A Direct3D 8 device on a bare 800x600 window for tests, and read-back helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Platform/D3D8.h"
#include "Platform/DisplayHooks.h"

// Holds a window, a Direct3D object and a device for one test, and helps to draw quads and compare
// the pixels read back. Create must have succeeded before ReadTarget or DrawTestQuad runs, as both
// use the device unchecked. Call Create once per object, since it overwrites the pointers it
// holds.
struct D3DTestDevice {
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DPRESENT_PARAMETERS params{};

    bool Create(int width = 800, int height = 600) {
        window = plat::CreateBareDisplayWindow(width, height);
        if (!window) return false;
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d) return false;
        params = {};
        params.BackBufferWidth = width;
        params.BackBufferHeight = height;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        // COPY leaves the back buffer intact after Present, so ReadTarget still finds the frame;
        // it requires a single back buffer.
        params.SwapEffect = D3DSWAPEFFECT_COPY;
        params.hDeviceWindow = window;
        params.Windowed = TRUE;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        return SUCCEEDED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                           D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device));
    }
    ~D3DTestDevice() {
        // Releases in reverse order of creation; the null checks cover a Create that stopped
        // halfway.
        if (device) device->Release();
        if (d3d) d3d->Release();
        if (window) plat::DestroyBareDisplayWindow(window);
    }

    // The current render target's pixels, read through an image surface.
    std::vector<uint32_t> ReadTarget(int* w = nullptr, int* h = nullptr) {
        // Stays empty when a step fails, though w and h may be set by then, so test the vector and
        // not the size.
        std::vector<uint32_t> out;
        IDirect3DSurface8* rt = nullptr;
        if (FAILED(device->GetRenderTarget(&rt))) return out;
        D3DSURFACE_DESC d{};
        rt->GetDesc(&d);
        IDirect3DSurface8* img = nullptr;
        if (SUCCEEDED(device->CreateImageSurface(d.Width, d.Height, d.Format, &img))) {
            if (SUCCEEDED(device->CopyRects(rt, nullptr, 0, img, nullptr))) {
                D3DLOCKED_RECT lr{};
                if (SUCCEEDED(img->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
                    // The result is packed without gaps, while Pitch is in bytes and may exceed
                    // the row, hence Pitch / 4. Alpha is forced to 0xFF because X8R8G8B8 does not
                    // define it.
                    out.resize(size_t(d.Width) * d.Height);
                    for (UINT y = 0; y < d.Height; ++y)
                        for (UINT x = 0; x < d.Width; ++x)
                            out[y * d.Width + x] =
                                static_cast<const uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x] | 0xFF000000u;
                    img->UnlockRect();
                }
            }
            img->Release();
        }
        rt->Release();
        if (w) *w = d.Width;
        if (h) *h = d.Height;
        return out;
    }
};

// Each colour channel within tolerance.
inline bool NearColor(uint32_t a, uint32_t b, int tolerance) {
    // Compares all four bytes, alpha included; a difference equal to tolerance still passes.
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
    return true;
}

// A textured, tinted quad of pre-transformed vertices (x, y, z, rhw, diffuse, u, v).
struct TestVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
// The vertex format flags fix this layout: 16 bytes of position, 4 of colour, 8 of texture
// coordinates.
static_assert(sizeof(TestVertex) == 28);

inline void DrawTestQuad(IDirect3DDevice8* dev, float x, float y, float w, float h,
                         uint32_t diffuse = 0xFFFFFFFFu) {
    // Direct3D 8 puts pixel centres on whole coordinates. With x = 10 and w = 4 the quad spans 9.5
    // to 13.5 and covers exactly pixels 10 to 13.
    TestVertex v[4] = {
        {x - 0.5f, y - 0.5f, 0, 1, diffuse, 0, 0},
        {x + w - 0.5f, y - 0.5f, 0, 1, diffuse, 1, 0},
        {x - 0.5f, y + h - 0.5f, 0, 1, diffuse, 0, 1},
        {x + w - 0.5f, y + h - 0.5f, 0, 1, diffuse, 1, 1},
    };
    dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TestVertex));
}
