#include "Src/movie.h"

#include <cstdio>

#include "Base/Log.h"
#include "Base/MoviePlayer.h"
#include "Base/WindowHelpers.h"
#include "Draw/DirectDraw.h"
#include "Platform/Path.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/appinitialize.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/message.h"
#include "Src/setup_game.h"
#include "Src/winmain.h"

namespace {

// The 2D display, the only one that must leave exclusive mode for a movie; null in Direct3D.
CDirectDraw* DirectDrawDisplay() {
    return g_SysConfig.DrawMode != 0 ? dynamic_cast<CDirectDraw*>(g_Display) : nullptr;
}

// The first entry of the second submenu: the screen-mode switch, unusable during a movie.
void SetScreenModeItem(bool enabled) {
    if (!g_hMenu) return;
    if (HMENU settings = GetSubMenu(g_hMenu, 1))
        EnableMenuItem(settings, 0, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
}

// Full screen in 2D: the screen goes black, is presented once more, and the exclusive mode is
// given up, so that the video window can be shown; the window covers the 800 x 600 screen.
// 0 when the cooperative level cannot be changed.
int LeaveExclusiveMode(CDirectDraw* display) {
    if (IDirectDrawSurface7* primary = display->GetPrimarySurface()) {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = 0;
        primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }
    display->Present();
    display->ReleaseSurfaces();
    if (!display->SetCooperativeLevel(g_hWnd, DDSCL_NORMAL)) return 0;
    int bpp = 0;
    GetScreenBpp(&bpp);
    if (IDirectDraw7* dd = display->GetDirectDraw()) dd->SetDisplayMode(800, 600, DWORD(bpp), 0, 0);
    MoveWindow(g_hWnd, 0, 0, 800, 600, FALSE);
    return 1;
}

}  // namespace

int PlayMovie(const char* path) {
    g_GameState.mode = MODE_MOVIE;
    SoundCleanup();
    CDirectDraw* display = DirectDrawDisplay();
    const bool fullScreen2D = display && !display->IsWindowed();
    if (fullScreen2D) {
        if (!LeaveExclusiveMode(display)) {
            StopMovie();
            return 0;
        }
    } else if (display) {
        display->ReleaseSurfaces();
    }
    if (!g_MoviePlayer || g_MoviePlayer->Open(g_hWnd, path) < 0) {
        StopMovie();
        return 0;
    }
    SetScreenModeItem(false);
    if (fullScreen2D) Sleep(1000);
    g_MoviePlayer->SetVolume(g_Config.VolumeBGM);
    if (g_MoviePlayer->Run() < 0) {
        StopMovie();
        return 0;
    }
    if (g_Display) g_Display->SetMovie(1);
    return 1;
}

int StopMovie() {
    if (g_MoviePlayer) g_MoviePlayer->Close();
    SoundInitialize(g_hWnd);
    if (CDirectDraw* display = DirectDrawDisplay()) {
        if (display->IsWindowed()) {
            // The window stays where the player left it.
            display->SetCentreWindow(0);
            display->InitWindowMode();
            display->SetCentreWindow(1);
        } else {
            display->InitFullScreenMode();
        }
        if (g_Compositor) {
            RECT all{0, 0, 800, 600};
            g_Compositor->PresentRect(&all);
        }
    }
    SetScreenModeItem(true);
    if (g_GameState.skipMode)
        SkipModeOff();
    else if (g_GameState.autoMode)
        AutoModeOff();
    g_GameState.mode = MODE_NONE;
    if (g_Display) g_Display->SetMovie(0);
    return 1;
}

int MoviePlay(const char* name) {
    char path[1024];
    const int n = std::snprintf(path, sizeof path, ".\\Movie\\%s.mpg", name ? name : "");
    // A name from the script never leads out of the Movie folder, and never is cut short.
    const bool usable = n > 0 && size_t(n) < sizeof path && plat::IsSafeRelativePath(path);
    if (!usable || !PlayMovie(path)) {
        ErrorLogPrintf("ムービー：%s の再生に失敗しました。\n", name ? name : "");
        return 0;
    }
    return 1;
}

int32_t sys_MoviePlay(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char name[1024];
    GetStringArgOrEmpty(vm, g_ScriptArgs[0], name);
    return CommandResult(MoviePlay(name));
}
