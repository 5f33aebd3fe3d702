// The user area's own model, shared by its files: windows, the queue, menus, the event
// translation and the layer's drawing. Everything here runs on the user-interface thread,
// except what the queue says about posting.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/WinUser.h"
#include "user/WindowInternal.h"

namespace plat {
struct DialogResource;
}

namespace plat::user {

// ---- SDL ------------------------------------------------------------------------------------
// Starts SDL's video (once; on the calling thread, which becomes the user-interface thread).
bool EnsureVideo();
bool VideoReady();
bool OnUiThread();
// The event type that only wakes a waiting GetMessage.
uint32_t WakeEventType();

// ---- windows --------------------------------------------------------------------------------
struct Window {
    HWND handle = nullptr;
    bool alive = true;
    bool destroying = false;
    // A window of another instance found by FindWindowA: only a name to ask.
    bool remote = false;
    std::string remoteAddress;

    std::string className;
    WNDPROC proc = nullptr;
    UINT classStyle = 0;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HINSTANCE instance = nullptr;

    std::string title;  // system code page
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG userData = 0;
    HWND parent = nullptr;
    bool drawn = false;    // a popup drawn inside its owner's window (a dialog), no SDL window
    HWND owner = nullptr;
    HMENU menu = nullptr;
    int childId = 0;

    // Geometry: outer position on the desktop (the SDL window's position less nothing: the
    // desktop's frame lies outside) and the client size. A child's position is relative to
    // its parent's client area.
    int x = 0, y = 0;
    int clientWidth = 0, clientHeight = 0;

    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    bool shown = false;      // ShowWindow or WS_VISIBLE made it visible
    bool everShown = false;  // the first show activates it
    bool minimized = false;

    // The client area's pixels (0xAARRGGBB), what window DCs draw into.
    std::vector<uint32_t> pixels;
    bool updatePending = false;  // an update region waits for WM_PAINT
    RECT update{0, 0, 0, 0};
    bool eraseOnPaint = false;

    bool placed = false;
    ClientPlacement placement{};
    PresentFn presenter = nullptr;
    void* presenterCtx = nullptr;
    uint32_t overlayGeneration = 1;

    HIMC inputContext = nullptr;  // the window's own context; ImmAssociateContext swaps it
    HIMC associated = nullptr;

    int listenFd = -1;  // where other instances ask this window to come to the front

    // The press that went down in the client area, so that its release reaches it too.
    int buttonsInClient = 0;
    // The child window that took the last press, which also takes its release.
    HWND pressChild = nullptr;
};

Window* Lookup(HWND hwnd);        // live local or remote window, or null
Window* LookupLocal(HWND hwnd);   // live window of this process, or null
Window* LookupSdl(uint32_t id);
std::vector<HWND> TopLevelWindows();
LRESULT CallProc(Window* w, UINT message, WPARAM wParam, LPARAM lParam);

// The menu row's height in pixels for this window (0 when it has none).
int MenuRowOf(const Window* w);
// Window pixels -> client coordinates; false when the point lies in the menu row.
bool WindowToClient(const Window* w, int px, int py, int* cx, int* cy);
// Client coordinates -> window pixels.
void ClientToWindowPixels(const Window* w, int cx, int cy, int* px, int* py);
// Shows the window again: through its presenter, or through the SDL window surface.
void Present(Window* w);
void OverlayChanged(Window* w);
void Invalidate(Window* w, const RECT* rect, bool erase);

// The default painting: validates the update region (erasing it with the class brush when
// an erase is due) and fills the rectangle with the class brush on WM_ERASEBKGND.
void PaintDefault(Window* w);
bool EraseDefault(Window* w, HDC dc);
// The window icon's pixels as an SDL surface (owned by the icon).
SDL_Surface* IconSurface(HICON icon);

// ---- child windows --------------------------------------------------------------------------
// The top-level window a window belongs to (itself for a top-level one).
Window* RootOf(Window* w);
// The child window of parent with the child id, or null.
HWND ChildById(HWND parent, int id);
// The visible child windows of the top-level window w, parents before their children.
std::vector<Window*> VisibleChildren(Window* w);
// The deepest visible child under a client point of the top-level window, with the point in
// its own client coordinates; null when the point lies on the window itself.
Window* ChildAt(Window* top, int cx, int cy, int* localX, int* localY);
// A child's position in its top-level window's client coordinates.
POINT ChildOrigin(const Window* w);
// Draws the visible children into a buffer of the top-level window's pixel size; false when
// it has none.
bool DrawChildren(Window* top, uint32_t* argb, int pitch, int width, int height);
// The layer's own classes ("BUTTON"), registered before the first window of one is made.
void EnsureBuiltinClasses();
// One class "BUTTON" serves two kinds of button: a control of a dialog, which the dialog
// draws and runs (DialogControlProc), and a push button in a plain window, which the layer
// draws and runs (PlainButtonProc). Each procedure hands the other kind to the other.
bool InDialog(const Window* w);
LRESULT CALLBACK DialogControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PlainButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- activation -----------------------------------------------------------------------------
HWND ActiveWindow();
void Activate(Window* w);
void DeactivateApp();

// ---- the queue ------------------------------------------------------------------------------
void Enqueue(const MSG& msg);
// Turns waiting SDL events into messages until one is queued (user-interface thread).
void PumpEvents();
// Translates one SDL event; false when it was not the layer's (left for the caller).
void TranslateEvent(const SDL_Event& ev);
// The SDL window of a key, mouse-button, motion, text or window event; 0 for other events.
uint32_t EventWindowId(const SDL_Event& ev);
// Waits until an SDL event or a posted message may be there, at most ms milliseconds.
void WaitForInput(uint32_t ms);
bool QuitPending();
bool QueueHasMessages();
DWORD MessageTime();
POINT MessagePoint();

// ---- keyboard and mouse state ---------------------------------------------------------------
BYTE VkFromScancode(SDL_Scancode sc);
SDL_Scancode ScancodeFromVk(int vk, bool right);
// The desktop's size and colour depth (or what a test set).
bool DesktopSize(int* width, int* height, int* bpp);
void SetKeyState(int vk, bool down);
bool KeyDown(int vk);
// Last known cursor in desktop coordinates.
POINT CursorScreen();
void SetCursorScreen(POINT p);
WPARAM MouseKeyFlags();

// ---- menus ----------------------------------------------------------------------------------
struct MenuItem {
    std::string text;  // system code page, '&' marks the mnemonic
    UINT id = 0;
    UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
    HMENU sub = nullptr;
};
struct Menu {
    HMENU handle = nullptr;
    std::vector<MenuItem> items;
};
Menu* LookupMenu(HMENU menu);
// Runs the menu bar's tracking loop from a press at window pixel (px, py).
void TrackMenuBar(Window* w, int px, int py);
// Draws the menu row and an open menu into a window-sized buffer.
bool DrawMenuOverlay(Window* w, uint32_t* argb, int pitch, int width, int height);

// ---- the layer's text -----------------------------------------------------------------------
// Draws UTF-8 text with the Japanese Gothic face at a pixel size; returns the advance. With
// draw false it only measures. A '&' before a character underlines it when mnemonics is set.
int DrawText(uint32_t* argb, int pitch, int width, int height, int x, int baseline,
             const std::string& utf8, uint32_t color, int pixelSize, bool mnemonics, bool draw);
int TextAscent(int pixelSize);

// ---- the layer's message box ----------------------------------------------------------------
bool DrawBoxOverlay(Window* w, uint32_t* argb, int pitch, int width, int height);
// The shown window a box or dialog of this owner is drawn in (the owner, the active window
// or any shown top-level window), or null.
Window* BoxHostFor(HWND owner);
// Appends a line to the log file that a test named for a program it started (boxes, dialogs).
void AppendTestLogLine(const char* path, const std::string& line);

// ---- the layer's dialogs --------------------------------------------------------------------
// A top-level popup without an SDL window of its own, drawn by the layer inside its owner's
// window; GetParent answers the owner.
HWND CreateDrawnPopup(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                      int width, int height, HWND owner, HINSTANCE instance, LPVOID param);
// The program's dialog template of that id, or null.
const DialogResource* FindDialogResource(UINT id);
// Draws the dialogs shown in this window (their frames, captions and controls).
bool DrawDialogOverlay(Window* w, uint32_t* argb, int pitch, int width, int height);

// Fills a rectangle of a window-sized buffer, clipped.
void FillPixels(uint32_t* argb, int pitch, int width, int height, int x, int y, int w, int h,
                uint32_t color);

}  // namespace plat::user
