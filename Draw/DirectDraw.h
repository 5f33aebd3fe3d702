// The 2D-emulation display device: the scene is composed in software surfaces, copied into
// a DirectDraw 7 off-screen surface and presented by a blit onto the primary surface.
#pragma once

#include "Draw/Display.h"
#include "Platform/DDraw.h"

class CDirectDraw : public CDisplay {
public:
    CDirectDraw() = default;
    ~CDirectDraw() override;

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
    void OnMove(WPARAM wParam, LPARAM lParam) override;
    void OnMouseMove(WPARAM keys, LPARAM position) override;

    void ReleaseSurfaces();
    int SetCooperativeLevel(HWND window, DWORD flags);
    bool CheckDisplayMode(int width, int height, int bpp, int* found);
    static HRESULT CALLBACK EnumModesCallback(LPDDSURFACEDESC2 desc, LPVOID query);

    IDirectDraw7* GetDirectDraw() const { return m_directDraw; }
    IDirectDrawSurface7* GetOffscreenSurface() const { return m_offscreen; }
    IDirectDrawSurface7* GetPrimarySurface() const { return m_primary; }
    IDirectDrawClipper* GetClipper() const { return m_clipper; }
    const RECT* GetPresentRect() const { return &m_presentRect; }

private:
    bool CreatePrimaryAndOffscreen();
    bool CreateOffscreenSurface();
    void Blit(bool checkPresentEnabled);
    // Runs a box with the clipper attached to the primary surface in full screen.
    template <typename Box>
    int RunBox(bool direct, Box box);

    IDirectDraw7* m_directDraw = nullptr;
    IDirectDrawSurface7* m_primary = nullptr;
    IDirectDrawSurface7* m_offscreen = nullptr;
    IDirectDrawClipper* m_clipper = nullptr;
    int m_systemMemory = 0;
};
