// The Direct3D 8 display device: the scene is drawn as textured quads into the device's back
// buffer, which Present shows; in full screen a modal box is drawn over a capture of the
// last frame.
#pragma once

#include "Draw/DIBSection.h"
#include "Draw/Display.h"
#include "Platform/D3D8.h"

class CDirect3D : public CDisplay {
public:
    CDirect3D();
    ~CDirect3D() override;

    bool Initialize(HWND window, HINSTANCE instance, HMENU menu) override;
    void Cleanup() override;
    bool InitWindowMode() override;
    bool InitFullScreenMode() override;
    bool ChangeScreenMode() override;
    bool Present() override;
    int MessageBox(const char* text, const char* caption, UINT type) override;
    int DialogBox(const char* dialogTemplate, DLGPROC procedure) override;
    void Clear(uint32_t colour) override;
    bool OnActivateApp(int active, int thread) override;
    void OnPaint(WPARAM wParam, LPARAM lParam) override;
    void OnMouseMove(WPARAM keys, LPARAM position) override;

    void CaptureScreen();
    void GetRenderTarget();
    void ReleaseRenderTarget();
    bool SetRenderTarget(IDirect3DSurface8* target);

    bool CheckDeviceType(int windowed);
    bool CheckDisplayMode(int width, int height, int windowed);
    bool CheckTextureFormat();
    bool CheckDepthStencil();

    IDirect3D8* GetD3D() const { return m_d3d; }
    IDirect3DDevice8* GetDevice() const { return m_device; }
    const D3DSURFACE_DESC* GetRenderTargetDesc() const { return &m_renderTargetDesc; }
    // The saved back buffer (no new reference).
    IDirect3DSurface8* GetBackBuffer() const { return m_renderTarget; }
    const CDIBSection* GetCapture() const { return &m_capture; }
    int IsModal() const { return m_modal; }

private:
    bool CreateDevice(bool windowed);
    void PresentFrame();  // with the menu-bar rectangle when the menu bar is shown

    IDirect3D8* m_d3d = nullptr;
    IDirect3DDevice8* m_device = nullptr;
    D3DPRESENT_PARAMETERS m_params{};
    D3DDISPLAYMODE m_desktopMode{};
    CDIBSection m_capture;
    int m_modal = 0;
    D3DSURFACE_DESC m_renderTargetDesc{};
    IDirect3DSurface8* m_renderTarget = nullptr;
    IDirect3DSurface8* m_depthStencil = nullptr;
    DWORD m_creationTick = 0;
};
