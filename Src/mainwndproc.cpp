#include "Src/mainwndproc.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Base/InputManager.h"
#include "Base/MoviePlayer.h"
#include "Base/WindowHelpers.h"
#include "Draw/Display.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/appinitialize.h"
#include "Src/browserwindow.h"
#include "Src/character.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/dialogs.h"
#include "Src/layer.h"
#include "Src/logscreen.h"
#include "Src/popup.h"
#include "Src/resource.h"
#include "Src/savefile.h"
#include "Src/savescreen.h"
#include "Src/message.h"
#include "Src/movie.h"
#include "Src/tasklist.h"
#include "Src/winmain.h"

DWORD g_ModeTick = 0;
int32_t g_ScreenSwitching = 0;
int32_t g_WheelRequest = 0;

namespace {

constexpr char kScriptArchive[] = "./Data/SCR.ARC";
constexpr char kEntryScript[] = "main";
constexpr int kReasonTitle = 2;
constexpr int kReasonLoad = 1;

bool DisplayExists() { return g_Display != nullptr; }
bool DisplayCreated() { return g_Display && g_Display->IsCreated(); }
bool CompositorExists() { return g_Compositor != nullptr; }
// The Direct3D compositor with its device-loss operations, or null in 2D emulation.
CCompositor3D* Compositor3D() {
    return g_SysConfig.DrawMode == 0 ? dynamic_cast<CCompositor3D*>(g_Compositor) : nullptr;
}
bool MoviePlaying() { return g_GameState.mode == MODE_MOVIE; }
bool FullScreenMovie() { return MoviePlaying() && DisplayExists() && !g_Display->IsWindowed(); }

// A return to the title waits for the running step to unwind.
bool g_TitleReturnPending = false;

// From WM_DESTROY on the game's objects are gone: commands and loads still queued behind the
// destruction (or recorded before it) have nothing left to act on.
bool g_GameDestroyed = false;

bool InQuietPeriod() { return GetTickCount() - g_ModeTick <= QUIET_PERIOD_MS; }
bool Mode(int32_t m) { return g_GameState.mode == m; }
bool ModeIn(std::initializer_list<int32_t> modes) {
    for (int32_t m : modes)
        if (g_GameState.mode == m) return true;
    return false;
}

// In skip mode ends it, else in auto mode ends that: true when one of them was on.
bool EndSkipOrAuto() {
    if (g_GameState.skipMode) {
        SkipModeOff();
        return true;
    }
    if (g_GameState.autoMode) {
        AutoModeOff();
        return true;
    }
    return false;
}

// The message log from the mouse, the wheel and Page Up.
void OpenMessageLog() {
    if (!MessageLogInitialize()) AppMessageBox("メッセージログウインドウの表示に失敗しました。", MB_ICONERROR);
}

void LatchKey(int vk) {
    if (g_InputManager) g_InputManager->KeyDown(vk);
}

// The id of the message window's button under the cursor on layer 3, 0 for none.
int HitTestMessageButtons() { return g_Layer3 ? g_Layer3->HitTestCursor() : 0; }


// Carries out the return and ends the program when it fails.
void ReturnToTitleOrEnd(HWND hwnd) {
    if (!ReturnToTitle(hwnd, WM_COMMAND, ID_RETURNTITLE, 0)) {
        AppMessageBox("タイトル画面の復旧に失敗しました。", MB_ICONERROR);
        DestroyWindow(hwnd);
    }
}

LRESULT OnCommand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_GameDestroyed) return 0;
    switch (LOWORD(wParam)) {
    case ID_BROWSER_OPEN:
        if (!OpenBrowserWindow(hwnd, message, wParam, lParam))
            AppMessageBox("ウェブブラウザの表示に失敗しました。", MB_ICONERROR);
        return 0;
    case ID_BROWSER_CLOSE:
        CloseBrowserWindow(hwnd, message, wParam, lParam);
        return 0;
    case ID_SCREENMODE:
        if (g_AppActive) {
            g_ScreenSwitching = 1;
            if (!SwitchScreenMode(hwnd, message, wParam, lParam)) {
                AppMessageBox("画面モードの切り替えに失敗しました。\n画面モードの復旧を試みます。", MB_ICONERROR);
                if (!SwitchScreenMode(hwnd, message, wParam, lParam)) {
                    AppMessageBox("画面モードの復旧に失敗しました。", MB_ICONERROR);
                    DestroyWindow(hwnd);
                }
            }
            g_ModeTick = GetTickCount();
            g_ScreenSwitching = 0;
        }
        return 0;
    case ID_EXIT:
        SendMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case ID_VERSION:
        if (InQuietPeriod()) return 0;
        if (DisplayExists()) g_Display->DialogBox(MAKEINTRESOURCEA(IDD_VERSION), VersionDlgProc);
        return 0;
    case ID_SYSCONFIG:
        if (InQuietPeriod()) return 0;
        if (AppMessageBox("システム環境設定に入るには一度ゲームを終了しなければなりません。\nよろしいですか？",
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
            SysConfigSave("SYSCONFIG.INI");
            StartSettingsProgram(hwnd, "sysconfig.exe -RUN");
            DestroyWindow(hwnd);
        }
        return 0;
    case ID_RETURNTITLE:
        if (InQuietPeriod() || g_TitleReturnPending) return 0;
        if (AppMessageBox("本当によろしいですか？", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return 0;
        if (g_ScriptEngine.IsStepping()) {
            // Chosen inside a command's nested wait: the engine runs below us. Let the waits
            // end and the step return first; the frame step then carries the return out.
            g_TitleReturnPending = true;
            g_EndNestedWaits = 1;
            return 0;
        }
        ReturnToTitleOrEnd(hwnd);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// A load requested while a script step runs waits, as the return to the title does, for the
// step to unwind: the load closes the script engine, and the code of a text event script
// that waits in nested frames must not find its script gone when the wait returns.
bool g_LoadPending = false;
char g_PendingLoadPath[MAX_PATH];

// Loads the save of path (none: a request that named no save) and tells the player and the
// scenario how it went.
void CarryOutLoad(HWND hwnd, const char* path) {
    const int result = path ? LoadSaveFile(path) : LOAD_FAILED;
    if (result == LOAD_FAILED) {
        AppMessageBox("ロード処理に失敗しました。", MB_ICONERROR);
    } else if (result == LOAD_BROKEN) {
        AppMessageBox("ロード処理中に復旧不可能なエラーが発生しました。", MB_ICONERROR);
        DestroyWindow(hwnd);
    }
    g_ScriptVars[VAR_RESTART_REASON] = kReasonLoad;
}

LRESULT OnLoadSave(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if (g_GameDestroyed) return 0;
    char path[MAX_PATH];
    if (!FormatSavePath(path, sizeof path, reinterpret_cast<const char*>(wParam), long(lParam))) {
        CarryOutLoad(hwnd, nullptr);
        return 0;
    }
    if (g_ScriptEngine.IsStepping()) {
        std::memcpy(g_PendingLoadPath, path, sizeof path);
        g_LoadPending = true;
        g_EndNestedWaits = 1;
        return 0;
    }
    CarryOutLoad(hwnd, path);
    return 0;
}

// The recorded return to the title and load, forgotten with the game they were meant for.
void DropPendingRequests() {
    g_TitleReturnPending = false;
    g_LoadPending = false;
    g_EndNestedWaits = 0;
}

LRESULT OnPaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (InQuietPeriod()) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(hwnd, &ps);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    if (!Mode(MODE_MOVIE) && DisplayExists() && !g_Display->IsBrowserShown()) {
        g_Display->OnPaint(wParam, lParam);
        ValidateRect(hwnd, nullptr);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT OnClose(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (GetTickCount() - g_ModeTick < QUIET_PERIOD_MS) return 0;
    if (!DisplayExists()) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (AppMessageBox("本当に終了しますか？", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    if (Mode(MODE_MOVIE)) StopMovie();
    return 0;
}

LRESULT OnSysCommand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (wParam & 0xFFF0) {
    case SC_KEYMENU:      // the keyboard never opens the menu bar
    case SC_MONITORPOWER:  // and the monitor is not powered down
        return 0;
    case SC_MINIMIZE:
    case SC_RESTORE:
        // A movie in a window rests while the window is minimised.
        if (MoviePlaying() && DisplayExists() && g_Display->IsWindowed() && g_MoviePlayer) {
            if ((wParam & 0xFFF0) == SC_MINIMIZE)
                g_MoviePlayer->Pause();
            else
                g_MoviePlayer->Run();
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void SetTitleMenuItem(bool enabled) {
    if (!g_hMenu) return;  // no menu: nothing to grey or enable
    HMENU file = GetSubMenu(g_hMenu, 0);
    if (!file) return;
    EnableMenuItem(file, 0, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
}

int FormatSavePath(char* out, size_t size, const char* folder, long slot) {
    if (slot < 0 || slot >= SAVE_SLOT_COUNT) {
        if (out && size) out[0] = '\0';
        return 0;
    }
    return FormatSlotPath(out, size, folder, "save", int(slot));
}

LRESULT OnLButtonDown(HWND, UINT message, WPARAM, LPARAM) {
    if (Mode(MODE_MOVIE)) return StopMovie();
    if (message == WM_LBUTTONDOWN && ModeIn({MODE_NONE, MODE_MESSAGE, MODE_CHOICE})) {
        const int id = HitTestMessageButtons();
        if (id >= 1100 && id <= 1103) {
            if (EndSkipOrAuto()) return 1;
            switch (id) {
            case 1102:
                SkipModeOn();
                break;
            case 1103:
                AutoModeOn();
                break;
            case 1100:
                if (!Mode(MODE_NONE)) {
                    const POINT at{550, 390};
                    if (!PopupInitialize(&at)) AppMessageBox("ポップアップウインドウの表示に失敗しました。", MB_ICONERROR);
                }
                break;
            default:  // 1101
                if (!Mode(MODE_NONE)) OpenMessageLog();
                break;
            }
            return 1;
        }
    }
    if (ModeIn({MODE_NONE, MODE_MESSAGE}) && EndSkipOrAuto()) return 1;
    if (g_InputManager) g_InputManager->LButtonDown();
    return 1;
}

LRESULT OnRButtonDown(HWND, UINT, WPARAM, LPARAM) {
    if (ModeIn({MODE_NONE, MODE_MESSAGE}) && EndSkipOrAuto()) return 1;
    if (ModeIn({MODE_MESSAGE, MODE_CHOICE})) {
        if (!PopupInitialize(nullptr)) AppMessageBox("ポップアップウインドウの表示に失敗しました。", MB_ICONERROR);
        return 1;
    }
    if (g_InputManager) g_InputManager->RButtonDown();
    return 1;
}

LRESULT OnMouseWheel(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const int step = GET_WHEEL_DELTA_WPARAM(wParam);
    if (ModeIn({MODE_NONE, MODE_MESSAGE, MODE_HIDE, MODE_CHOICE})) {
        if (step > 0) {
            if (ModeIn({MODE_NONE, MODE_MESSAGE}) && EndSkipOrAuto()) return 1;
            if (ModeIn({MODE_MESSAGE, MODE_CHOICE})) OpenMessageLog();
        } else if (step < 0 && ModeIn({MODE_NONE, MODE_MESSAGE, MODE_HIDE})) {
            OnLButtonDown(hwnd, message, wParam, lParam);
        }
    } else if (ModeIn({MODE_SAVE, MODE_LOAD, MODE_LOG})) {
        g_WheelRequest = step;
    }
    return 1;
}

LRESULT OnKeyDown(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const int vk = int(wParam);
    switch (vk) {
    case VK_RETURN:
        OnLButtonDown(hwnd, message, wParam, lParam);
        break;
    case VK_CONTROL:
        if (g_GameState.autoMode) AutoModeOff();
        SkipModeOn();
        break;
    case VK_ESCAPE:
        if (Mode(MODE_MOVIE))
            StopMovie();
        else
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
        break;
    case VK_SPACE:
        if (ModeIn({MODE_NONE, MODE_MESSAGE}) && EndSkipOrAuto()) break;
        if (ModeIn({MODE_MESSAGE, MODE_CHOICE})) {
            if (!NoWindowInitialize()) AppMessageBox("ウインドウの消去に失敗しました。", MB_ICONERROR);
            break;
        }
        LatchKey(vk);
        break;
    case VK_PRIOR:
        if (ModeIn({MODE_NONE, MODE_MESSAGE}) && EndSkipOrAuto()) break;
        if (ModeIn({MODE_MESSAGE, MODE_CHOICE})) OpenMessageLog();
        g_WheelRequest = 1;
        break;
    case VK_NEXT:
        if (ModeIn({MODE_NONE, MODE_MESSAGE, MODE_HIDE})) OnLButtonDown(hwnd, message, wParam, lParam);
        g_WheelRequest = -1;
        break;
    default:
        LatchKey(vk);
        break;
    }
    return 1;
}

LRESULT OnKeyUp(HWND, UINT, WPARAM wParam, LPARAM) {
    if (int(wParam) == VK_CONTROL) {
        if (g_GameState.skipMode) SkipModeOff();
    } else if (g_InputManager) {
        g_InputManager->KeyUp(int(wParam));
    }
    return 1;
}

LRESULT OnActivate(HWND, UINT, WPARAM wParam, LPARAM) {
    // The character slots' blink timers stand still while the window is inactive.
    if (!DisplayCreated()) return 1;
    if (LOWORD(wParam) == 0) {
        if (!IsCharacterBlinkTimerPaused()) PauseCharacterBlinkTimers();
    } else if (IsCharacterBlinkTimerPaused()) {
        ResumeCharacterBlinkTimers();
    }
    return 1;
}

LRESULT OnActivateApp(HWND, UINT, WPARAM wParam, LPARAM lParam) {
    g_AppActive = int32_t(wParam);
    const bool ready = DisplayCreated() && CompositorExists();
    // In 2D emulation a playing movie is handled even without the rest; each object is then
    // tested before it is touched.
    const bool movieIn2D = g_SysConfig.DrawMode == 1 && MoviePlaying();
    if (!wParam) {
        // A full-screen movie cannot go on behind another application.
        if ((ready || movieIn2D) && FullScreenMovie() && g_MoviePlayer) {
            g_MoviePlayer->Pause();
            g_MoviePlayer->Stop();
        }
        // Direct3D: the captured screens go to system memory before the device can be lost.
        if (ready) {
            if (CCompositor3D* c = Compositor3D()) c->SaveBuffers();
        }
        // Ctrl's key-up will not arrive once another window has the keyboard.
        if (IsKeyDown(VK_CONTROL)) SkipModeOff();
        return 1;
    }
    if (!ready && !movieIn2D) return 1;
    int bpp = 0;
    GetScreenBpp(&bpp);
    if (bpp == 8) {
        ShowWindow(g_hWnd, SW_MINIMIZE);
        MessageBoxA(g_hWnd, "256色モードでは実行できません。\n画面の色数を16ビット以上に設定してください。", g_Title,
                    MB_ICONASTERISK);
        return 1;
    }
    // Back from another application, a full-screen movie has ended.
    if (FullScreenMovie() && !StopMovie()) return 0;
    // Lost video memory: the render-target textures go, the display restores its device or
    // surfaces, the textures are made again, the whole screen is composed again and the
    // captured screens come back.
    CCompositor3D* c3 = ready ? Compositor3D() : nullptr;
    if (c3) c3->ReleaseTextures();
    if (DisplayCreated() && !g_Display->OnActivateApp(1, int(lParam))) return 0;
    if (c3 && !c3->CreateTextures()) return 0;
    // The browser window covers the game: the screen is presented again when it closes.
    if (CompositorExists() && !MoviePlaying() && !(DisplayExists() && g_Display->IsBrowserShown())) {
        RECT all{0, 0, 800, 600};
        g_Compositor->PresentRect(&all);
    }
    if (c3) c3->RestoreBuffers();
    return 1;
}

int SwitchScreenMode(HWND, UINT, WPARAM, LPARAM) {
    if (MoviePlaying()) return 1;
    // Without a display there is no screen mode to switch and the setting stays as it is.
    if (!DisplayExists()) return 1;
    // The full-screen menu bar is hidden before the switch.
    if (!g_Display->IsWindowed()) g_Display->OnMouseMove(0, MAKELPARAM(0, 600));
    // Direct3D: the compositor's copies and textures cannot outlive the device's reset.
    CCompositor3D* c3 = Compositor3D();
    if (c3) {
        c3->ReleaseImageSurfaces();
        c3->ReleaseTextures();
    }
    if (!g_Display->ChangeScreenMode()) return 0;
    Sleep(1000);
    if (c3) {
        if (!c3->CreateTextures() || !c3->CreateImageSurfaces()) return 0;
        c3->FillBuffer(1, 0);
        c3->FillBuffer(2, 0);
    } else if (CompositorExists()) {
        RECT all{0, 0, 800, 600};
        g_Compositor->PresentRect(&all);
    }
    PlaceBrowserWindow();
    g_SysConfig.ScreenMode = g_SysConfig.ScreenMode ? 0 : 1;
    return 1;
}

int ReturnToTitle(HWND, UINT, WPARAM, LPARAM) {
    if (!ResetGame()) return 0;
    g_ScriptEngine.Close();
    if (!g_ScriptEngine.Open(kScriptArchive, kEntryScript, nullptr)) return 0;
    g_ScriptVars[VAR_RESTART_REASON] = kReasonTitle;
    return 1;
}

bool IsReturnToTitlePending() { return g_TitleReturnPending; }

bool IsLoadPending() { return g_LoadPending; }

void RunPendingLoad() {
    if (!g_LoadPending || g_ScriptEngine.IsStepping()) return;
    g_LoadPending = false;
    if (!g_TitleReturnPending) g_EndNestedWaits = 0;
    CarryOutLoad(g_hWnd, g_PendingLoadPath);
}

void RunPendingReturnToTitle() {
    if (!g_TitleReturnPending || g_ScriptEngine.IsStepping()) return;
    g_TitleReturnPending = false;
    g_EndNestedWaits = 0;
    ReturnToTitleOrEnd(g_hWnd);
}

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        SetImeMode(hwnd, 0);
        g_ModeTick = GetTickCount();
        g_GameDestroyed = false;
        return 0;
    case WM_DESTROY:
        g_GameDestroyed = true;
        DropPendingRequests();
        CleanupApp();
        ShowWindow(hwnd, SW_HIDE);
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
        if (DisplayCreated()) {
            g_Display->OnMove(wParam, lParam);
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_ACTIVATE:
        OnActivate(hwnd, message, wParam, lParam);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_PAINT:
        return OnPaint(hwnd, message, wParam, lParam);
    case WM_CLOSE:
        return OnClose(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        if (Mode(MODE_MOVIE) || DisplayCreated()) return 1;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_ACTIVATEAPP:
        if (g_ScreenSwitching) return 0;
        if (!OnActivateApp(hwnd, message, wParam, lParam)) {
            AppMessageBox("アプリケーションの復旧に失敗しました。", MB_ICONERROR);
            DestroyWindow(hwnd);
        }
        return 0;
    case WM_POWER:
        if (wParam == 1) return 0;  // a suspend request
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_KEYDOWN:
        OnKeyDown(hwnd, message, wParam, lParam);
        return 0;
    case WM_KEYUP:
        OnKeyUp(hwnd, message, wParam, lParam);
        return 0;
    case WM_COMMAND:
        return OnCommand(hwnd, message, wParam, lParam);
    case WM_SYSCOMMAND:
        return OnSysCommand(hwnd, message, wParam, lParam);
    case WM_MOUSEMOVE:
        if (DisplayCreated() && !Mode(MODE_MOVIE)) {
            g_Display->OnMouseMove(wParam, lParam);
            // With the full-screen menu bar shown, a move first ends skip or auto mode.
            if (!g_Display->IsWindowed() && g_Display->IsMenuShown() && EndSkipOrAuto()) return 1;
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_LBUTTONDOWN:
        OnLButtonDown(hwnd, message, wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
        if (g_InputManager) g_InputManager->LButtonUp();
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(hwnd, message, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        OnMouseWheel(hwnd, message, wParam, lParam);
        return 0;
    case WM_ENTERMENULOOP:
        SetTitleMenuItem((!g_GameState.skipMode && !g_GameState.autoMode && Mode(MODE_MESSAGE)) || Mode(MODE_CHOICE));
        return 0;
    case WM_LOADSAVE:
        return OnLoadSave(hwnd, wParam, lParam);
    case WM_MOVIEEVENT:
        if (Mode(MODE_MOVIE) && g_MoviePlayer) {
            const int events = g_MoviePlayer->HandleEvents();
            if (events == CMoviePlayer::EVENTS_COMPLETE || events == CMoviePlayer::EVENTS_ABORTED) StopMovie();
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
