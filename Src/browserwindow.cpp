/*
 * Lays a web browser and a button bar over the 800 x 600 game screen and takes them away again.
 * OpenBrowserWindow makes the browser, then the bar below it, and then navigates to g_BrowserUrl,
 * which has to be filled in beforehand. The bar's window procedure drives the same g_Browser and
 * asks the main window to close it. A non-null g_Browser is what marks the browser as open, so the
 * functions here test it first or reset it.
 */
#include "Src/browserwindow.h"

#include <new>

#include "Base/Browser.h"
#include "Draw/DIB32.h"
#include "Draw/Display.h"
#include "Src/appinitialize.h"
#include "Src/compositor.h"
#include "Src/mainwndproc.h"
#include "Src/winmain.h"

// It has to stay unchanged while the browser is open, because the bar's home button navigates to
// it again.
char g_BrowserUrl[BROWSER_URL_SIZE] = "";
CBrowser* g_Browser = nullptr;
HWND g_BrowserBarWnd = nullptr;

namespace {

constexpr char kBarClass[] = "BrowserBtnWindow";
constexpr char kBarPicture[] = "BROWSER.png";
constexpr int kScreenWidth = 800;
constexpr int kBarHeight = 35;
constexpr int kButtonWidth = 200;
constexpr int kButtonHeight = 25;

// The bar's picture.
CDIB32 g_BarPicture;

bool FullScreen() { return g_Display && !g_Display->IsWindowed(); }

// In full screen the menu bar is shown over the browser, which leaves room for it.
void ShowFullScreenMenu() {
    // Reports the mouse at the top left corner, as if the player had moved it there.
    if (FullScreen()) g_Display->OnMouseMove(0, MAKELPARAM(0, 0));
}

// 565 plus the bar's 35 fills the 600 lines of the screen. With a menu 20 pixels high, full screen
// gives 545, and the bar then covers 545 to 580.
int BrowserHeight() { return 565 - (FullScreen() ? GetSystemMetrics(SM_CYMENU) : 0); }

void PresentWholeScreen() {
    if (!g_Compositor) return;
    RECT all{0, 0, 800, 600};
    g_Compositor->PresentRect(&all);
}

// The bar and its three buttons; false when the bar cannot be made.
bool CreateBar(HWND hwnd, int top) {
    RegistWindowClass(g_hInstance, BrowserBtnWindowProc, kBarClass);
    // The bar's top is the browser's height, so the two meet without a gap.
    g_BrowserBarWnd = CreateWindowExA(0, kBarClass, kBarClass, WS_CHILD | WS_VISIBLE, 0, top, kScreenWidth, kBarHeight,
                                      hwnd, reinterpret_cast<HMENU>(ID_BROWSER_BAR), g_hInstance, nullptr);
    if (!g_BrowserBarWnd) {
        UnregisterClassA(kBarClass, g_hInstance);
        return false;
    }
    struct Button {
        int x;
        int id;
        const char* text;
    };
    // Each button is 200 wide, so they cover 5-205, 210-410 and 420-620; at y 5 and 25 high they
    // keep 5 pixels of the 35-pixel bar free above and below.
    static const Button kButtons[] = {
        {5, ID_BROWSER_BTN_CLOSE, "タイトルに戻る"},
        {210, ID_BROWSER_BTN_BACK, "１つ前のページへ"},
        {420, ID_BROWSER_BTN_HOME, "このコンテンツの先頭へ"},
    };
    for (const Button& b : kButtons) {
        CreateWindowExA(0, "BUTTON", b.text, WS_CHILD | WS_VISIBLE, b.x, 5, kButtonWidth, kButtonHeight,
                        g_BrowserBarWnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(b.id)), g_hInstance, nullptr);
    }
    return true;
}

void DestroyBar() {
    // The window goes before its class, since a class cannot be unregistered while a window of it
    // exists. The buttons are child windows and are destroyed with the bar.
    if (g_BrowserBarWnd) DestroyWindow(g_BrowserBarWnd);
    UnregisterClassA(kBarClass, g_hInstance);
    g_BrowserBarWnd = nullptr;
}

}  // namespace

ATOM RegistWindowClass(HINSTANCE instance, WNDPROC procedure, const char* className) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = className;
    return RegisterClassExA(&wc);
}

// A second call while open changes nothing and does not navigate. The title menu item is switched
// off first, so each failure path has to switch it on again.
int OpenBrowserWindow(HWND hwnd, UINT, WPARAM, LPARAM) {
    if (g_Browser) return 1;
    SetTitleMenuItem(false);
    g_Browser = new (std::nothrow) CBrowser;
    if (!g_Browser) {
        SetTitleMenuItem(true);
        return 0;
    }
    ShowFullScreenMenu();
    const int height = BrowserHeight();
    // Without its bar the browser could not be closed again: that fails the opening too.
    if (!g_Browser->Create(hwnd, g_hInstance, kScreenWidth, height) || !CreateBar(hwnd, height)) {
        // This also runs when the browser was made but its bar was not, so g_Browser returns to
        // null and a later call can try again.
        delete g_Browser;
        g_Browser = nullptr;
        SetTitleMenuItem(true);
        return 0;
    }
    g_Browser->Navigate(g_BrowserUrl);
    if (g_Display) g_Display->SetBrowser(1);
    return 1;
}

// The menu item and the address are reset even when no browser is open; the rest needs one.
int CloseBrowserWindow(HWND, UINT, WPARAM, LPARAM) {
    SetTitleMenuItem(true);
    g_BrowserUrl[0] = '\0';
    if (g_Browser) {
        DestroyBar();
        delete g_Browser;
        g_Browser = nullptr;
        if (g_Display) g_Display->SetBrowser(0);
        // Comes after the browser is gone and the display has been told, so the area it covered
        // shows the game's picture again.
        PresentWholeScreen();
    }
    return 1;
}

LRESULT CALLBACK BrowserBtnWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        g_BarPicture.Load(g_GrpArchive, kBarPicture);
        break;
    case WM_DESTROY:
        g_BarPicture.Free();
        break;
    case WM_PAINT:
        // Without a loaded picture the message goes on to DefWindowProcA, which validates the
        // window and so ends the paint request.
        if (g_BarPicture.GetDC()) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc) BitBlt(dc, 0, 0, kScreenWidth, kBarHeight, g_BarPicture.GetDC(), 0, 0, SRCCOPY);
            EndPaint(hwnd, &ps);
            return 0;
        }
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // SendMessageA returns only after the main window has handled the command, and by then the
        // bar itself may be destroyed. Nothing after it may use hwnd.
        case ID_BROWSER_BTN_CLOSE: SendMessageA(g_hWnd, WM_COMMAND, ID_BROWSER_CLOSE, 0); break;
        case ID_BROWSER_BTN_BACK:
            if (g_Browser) g_Browser->GoBack();
            break;
        case ID_BROWSER_BTN_HOME:
            if (g_Browser) g_Browser->Navigate(g_BrowserUrl);
            break;
        case ID_BROWSER_BTN_FORWARD:
            if (g_Browser) g_Browser->GoForward();
            break;
        default: break;
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Repeats the sums of the opening, because the height depends on the mode: the menu is shown
// first, then both windows move to the new sizes.
void PlaceBrowserWindow() {
    if (!g_Browser) return;
    ShowFullScreenMenu();
    const int height = BrowserHeight();
    g_Browser->Move(0, 0, kScreenWidth, height, TRUE);
    if (g_BrowserBarWnd) MoveWindow(g_BrowserBarWnd, 0, height, kScreenWidth, kBarHeight, TRUE);
}

// Touches neither the bar, the menu item nor the display's browser flag, unlike
// CloseBrowserWindow. Calling it with no browser open is harmless.
void DeleteBrowser() {
    delete g_Browser;
    g_Browser = nullptr;
}
