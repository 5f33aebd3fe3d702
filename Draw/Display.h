// The display device of the game window: window style and menu bar for windowed and full
// screen display, presenting, clearing, message boxes that stay visible over full screen,
// and the window messages that concern the screen. CDirect3D and CDirectDraw implement it.
#pragma once

#include <cstdint>

#include "Platform/Win32.h"

// The system's display operations are named MessageBox and DialogBox, as the window
// functions' macros are; the macros must not rename or expand them here.
#ifdef DialogBox
#undef DialogBox
#endif

class CDisplay {
public:
    // The window style of a full-screen display: WS_POPUP | WS_VISIBLE | WS_SYSMENU.
    static constexpr DWORD kFullScreenStyle = 0x90080000u;

    CDisplay();
    virtual ~CDisplay();
    CDisplay(const CDisplay&) = delete;
    CDisplay& operator=(const CDisplay&) = delete;

    virtual bool Initialize(HWND window, HINSTANCE instance, HMENU menu) = 0;
    virtual void Cleanup() = 0;
    virtual bool InitWindowMode() = 0;
    virtual bool InitFullScreenMode() = 0;
    virtual bool ChangeScreenMode() = 0;
    virtual bool Present() = 0;
    virtual int MessageBox(const char* text, const char* caption, UINT type) = 0;
    virtual int DialogBox(const char* dialogTemplate, DLGPROC procedure) = 0;
    virtual void Clear(uint32_t colour) = 0;
    virtual bool OnActivateApp(int active, int thread);
    virtual void OnPaint(WPARAM wParam, LPARAM lParam);
    virtual void OnMove(WPARAM wParam, LPARAM lParam);
    virtual void OnMouseMove(WPARAM keys, LPARAM position);

    void SetMode(int width, int height, int bpp);
    void ApplyWindowStyle();
    void GetWindowSize(int* width, int* height);

    int IsWindowed() const { return m_windowed; }
    int IsCreated() const { return m_created; }
    int IsMenuShown() const { return m_menuShown; }
    int IsPresentEnabled() const { return m_presentEnabled; }
    int IsBrowserShown() const { return m_browserShown; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBpp() const { return m_bpp; }
    int GetMenuHeight() const { return m_menuHeight; }
    HWND GetWindow() const { return m_window; }
    void SetMovie(int playing) { m_moviePlaying = playing; }
    void SetBrowser(int shown) { m_browserShown = shown; }
    void SetCentreWindow(int centre) { m_centreWindow = centre; }

protected:
    // Paints the update region black.
    void PaintBlack();

    HWND m_window = nullptr;
    HINSTANCE m_instance = nullptr;
    HMENU m_menu = nullptr;
    DWORD m_savedStyle = 0;
    int m_menuHeight = 0;
    int m_menuShown = 0;
    int m_created = 0;
    int m_windowed = 1;
    int m_width = 800;
    int m_height = 600;
    int m_bpp = 0;
    int m_outerWidth = 0;
    int m_outerHeight = 0;
    RECT m_presentRect{0, 0, 0, 0};
    int m_presentEnabled = 1;
    int m_browserShown = 0;
    int m_moviePlaying = 0;
    int m_centreWindow = 1;
};

extern CDisplay* g_Display;

// The desktop's colour depth as the display's information context reports it.
int DesktopBitsPerPixel();
