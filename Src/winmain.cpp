// The program's spine: the entry, the start-up checks, the main window, the main loop and
// the frame step. Everything runs on this one thread, inside a window message or a frame.
#include "Src/winmain.h"

#include <cstring>
#include <string>

#include "Base/InputManager.h"
#include "Base/Log.h"
#include "Base/SystemHelpers.h"
#include "Base/Timing.h"
#include "Base/WindowHelpers.h"
#include "Draw/Display.h"
#include "Platform/AtlHost.h"
#include "Platform/ObjBase.h"
#include "Platform/Resource.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/appinitialize.h"
#include "Src/character.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/mainwndproc.h"
#include "Src/resource.h"
#include "Src/tasklist.h"

HINSTANCE g_hInstance = nullptr;
HWND g_hWnd = nullptr;
HACCEL g_hAccel = nullptr;
char g_ClassName[100];
char g_Title[100];
int32_t g_AppActive = 0;
BYTE g_Quitting = 0;
BYTE g_FrameInterrupt = 0;

namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;
constexpr char kSettingsProgram[] = "sysconfig.exe";
constexpr char kSaveTestFile[] = "./Save/SP2ADMINTEST.DAT";

// The single-instance mutex, open for the life of the process.
HANDLE g_InstanceMutex = nullptr;

// The current directory, whatever its length.
std::string CurrentDirectory() {
    DWORD need = GetCurrentDirectoryA(0, nullptr);
    if (need == 0) return ".";
    std::string dir(need, '\0');
    DWORD got = GetCurrentDirectoryA(need, dir.data());
    if (got == 0 || got >= need) return ".";
    dir.resize(got);
    return dir;
}

void Fail(const char* text) { MessageBoxA(nullptr, text, g_Title, MB_ICONERROR); }

void Dispatch(MSG& msg) {
    if (!TranslateAcceleratorA(g_hWnd, g_hAccel, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

enum class Pass { Continue, Quit, EndRequested };

// WM_QUIT: posted again, so that a loop outside a nested one sees it too.
Pass Quit(const MSG& msg, int* exitCode) {
    PostQuitMessage(int(msg.wParam));
    ReportPrintf("システムは正常に終了しました。\n");
    g_Quitting = 1;
    if (exitCode) *exitCode = int(msg.wParam);
    return Pass::Quit;
}

// One pass of the main loop: while active, drain the queue and run a frame; otherwise sleep
// until one message comes and handle it.
bool RunsFrames() { return g_AppActive && g_GameState.mode != MODE_MOVIE; }

Pass RunPass(int* exitCode) {
    MSG msg;
    if (RunsFrames()) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return Quit(msg, exitCode);
            Dispatch(msg);
        }
        if (g_AppActive) {
            if (!RunFrame()) {
                DestroyWindow(g_hWnd);
                return Pass::EndRequested;
            }
            return Pass::Continue;
        }
    }
    if (GetMessageA(&msg, nullptr, 0, 0) == FALSE) return Quit(msg, exitCode);
    Dispatch(msg);
    return Pass::Continue;
}

}  // namespace

int HasDebugSwitch(const char* cmdLine) { return cmdLine && std::strstr(cmdLine, "-d") ? 1 : 0; }

void DebugSwitch(int) {}

int CheckEnvironment() {
    DeleteFileA(ERROR_LOG_NAME);

    char mutexName[100];
    LoadStringA(g_hInstance, IDS_MUTEXNAME, mutexName, sizeof mutexName);
    if (IsAlreadyRunning(&g_InstanceMutex, mutexName)) {
        ActivatePrevInstance(g_ClassName, g_Title);
        return 0;
    }

    // The program path may be longer than MAX_PATH here; measure the whole of it.
    char program[1024];
    DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
    char folder[MAX_PATH] = "";
    if (n > 0 && n < sizeof program) GetPathFolder(program, folder);
    if (n == 0 || n >= sizeof program || std::strlen(folder) + 40 > 256) {
        Fail("ファイルまでのパスが長すぎるため実行できません。\nあまりにも長いフォルダ名や、フォルダの階層が深すぎることが考えられます。\nインストール場所を変更してください。");
        return 0;
    }
    SetCurrentDirectoryA(folder);

    int bpp = 0;
    GetScreenBpp(&bpp);
    if (bpp == 8) {
        Fail("256色モードでは実行できません。\n画面の色数を16ビット以上に設定してください。");
        return 0;
    }
    if (GetDriveTypeA(nullptr) != DRIVE_FIXED) {
        Fail("固定ハードディスク以外からの起動はできません。");
        return 0;
    }
    if (!IsMMXSupported()) {
        Fail("MMXテクノロジに対応していないPCでは起動できません。");
        return 0;
    }
    int width = 0, height = 0;
    GetScreenWidth(&width);
    GetScreenHeight(&height);
    if (width < kClientWidth || height < kClientHeight) {
        Fail("800×600ドット未満の解像度ではゲームを起動することができません。");
        return 0;
    }

    const std::string save = CurrentDirectory() + "/Save";
    const char* question = nullptr;
    if (DirectoryExists(save.c_str())) {
        if (!SaveFolderWritable())
            question = "ファイルの書き込みができません。\nWindows2000/XPをお使いの場合は管理者権限でログインしていない可能性があります。\nこのまま続けた場合はファイルのセーブが行えなくなりますが続けますか？";
    } else if (!CreateDirectoryA(save.c_str(), nullptr)) {
        question = "セーブフォルダを作成できません。\nWindows2000/XPをお使いの場合は管理者権限でログインしていない可能性があります。\nこのまま続けた場合はファイルのセーブが行えなくなりますが続けますか？";
    }
    if (question && MessageBoxA(nullptr, question, g_Title, MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) != IDYES)
        return 0;
    return 1;
}

int SaveFolderWritable() {
    // Only a file this test makes itself: whatever stands under the name already (a file,
    // a folder, a link to a file elsewhere) is left as it is, and the test fails.
    HANDLE f = CreateFileA(kSaveTestFile, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    const bool wrote = WriteFile(f, "", 1, &written, nullptr) && written == 1;
    const bool closed = CloseHandle(f) != 0;
    DeleteFileA(kSaveTestFile);
    return wrote && closed ? 1 : 0;
}

int StartSettingsProgram(HWND owner, const char* parameters) {
    const std::string dir = CurrentDirectory();
    const std::string path = dir + "/" + kSettingsProgram;
    HINSTANCE r = ShellExecuteA(owner, "open", path.c_str(), parameters, dir.c_str(), SW_SHOWNORMAL);
    if (reinterpret_cast<intptr_t>(r) > 32) return 1;
    ErrorLogPrintf("%s を起動できませんでした。\n", path.c_str());
    return 0;
}

int RunFrame() {
    g_FrameInterrupt = 0;
    // While the browser window covers the screen or a movie plays, the game stands still.
    const bool browserShown = g_Display && g_Display->IsBrowserShown();
    if (g_GameState.mode != MODE_MOVIE && !browserShown) {
        if (g_ScriptEngine.Step() == 1) {
            SendMessageA(g_hWnd, WM_DESTROY, 0, 0);
            return 1;
        }
        // A close during the step's nested waits has cleaned everything up by now: what
        // the step left to be done after it must not run on the destroyed objects.
        if (g_Quitting) return 1;
        RunPendingReturnToTitle();
        RunPendingLoad();
        // Through the display's box, so that it shows over full screen too.
        if (!g_TaskList.Run() &&
            AppMessageBox("実行中のタスクでエラーが発生しました。\nこのまま実行を続けることは不可能と思われます。\n終了しますか？",
                          MB_YESNO | MB_ICONHAND) == IDYES)
            return 0;
        // A movie that this frame's script step or tasks started draws itself from now on.
        if (g_GameState.mode != MODE_MOVIE) {
            // The layer chain, unless a screen transition draws the screen itself.
            if (g_GameState.screenState == 0 && g_Compositor) {
                g_Compositor->Update();
                g_Compositor->Present();
            }
            // Then the display shows its back buffer, transition or not.
            if (g_Display) g_Display->Present();
        }
        // Voice-end service: once the voice has ended, its channel is stopped and the
        // characters blink again with their mouths at rest (every such frame, not only the
        // first).
        if (g_GameState.screenChanging == 0 && !voicebuf_IsPlaying()) {
            voicebuf_Stop();
            StartCharacterBlinks();
            StopCharacterMouths();
        }
    }
    if (!g_Quitting) {
        if (g_InputManager) g_InputManager->Clear();
        g_FrameLimiter.Wait();
    }
    return 1;
}

bool PumpMessages() { return RunPass(nullptr) == Pass::Continue; }

namespace {

// COM and the control hosting (the browser window's host window class) for the whole run;
// undone at every exit of WinMain.
struct ControlHosting {
    ControlHosting() {
        CoInitialize(nullptr);
        AtlAxWinInit();
    }
    ~ControlHosting() {
        AtlAxWinTerm();
        CoUninitialize();
    }
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
    ControlHosting hosting;
    ReportClear();
    if (HasDebugSwitch(cmdLine)) DebugSwitch(2);

    g_hInstance = instance;
    plat::SetModuleResources(&ProgramResources());
    LoadStringA(instance, IDS_CLASSNAME, g_ClassName, sizeof g_ClassName);
    LoadStringA(instance, IDS_TITLE, g_Title, sizeof g_Title);

    if (!CheckEnvironment()) return 0;

    RECT rect{0, 0, kClientWidth, kClientHeight};
    if (!AdjustWindowRectEx(&rect, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, TRUE, 0)) {
        MessageBoxA(nullptr, "ウインドウサイズの算出に失敗しました。", g_Title, MB_ICONERROR);
        return 0;
    }
    CenterRect(&rect);

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAINICON));
    wc.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAINICON));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = g_ClassName;
    RegisterClassExA(&wc);

    g_hWnd = CreateWindowExA(0, g_ClassName, g_Title, WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                             rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                             nullptr, instance, nullptr);
    if (!g_hWnd) return 0;

    if (!AppInitialize()) {
        CleanupApp();
        if (g_SysConfig.DrawMode == 0) {
            MessageBoxA(g_hWnd, "ゲームの初期化に失敗しました。\nシステム環境設定で2Dエミュレーションモードに変更してから再起動してください。",
                        g_Title, MB_ICONERROR);
            StartSettingsProgram(g_hWnd, kSettingsProgram);
            DestroyWindow(g_hWnd);
        }
        return 0;
    }

    g_hAccel = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_ACCELERATOR));
    int exitCode = 0;
    while (RunPass(&exitCode) != Pass::Quit) {
    }
    return exitCode;
}
