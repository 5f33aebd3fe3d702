#include "Src/popup.h"

#include "Base/InputManager.h"
#include "Src/GameState.h"
#include "Src/appinitialize.h"
#include "Src/compositor.h"
#include "Src/configscreen.h"
#include "Src/layer.h"
#include "Src/message.h"
#include "Src/objectwindow.h"
#include "Src/savescreen.h"
#include "Src/savethumbnail.h"
#include "Src/sprite.h"
#include "Src/systemscreen.h"
#include "Src/winmain.h"

namespace {

SystemScreen g_PopupScreen;
SystemScreen g_NoWindowScreen;

void ClearInput() {
    if (g_InputManager) g_InputManager->Clear();
}

// The picture a save made from this popup stores: the whole client area as it is now.
void CaptureThumbnail() {
    HDC dc = GetDC(g_hWnd);
    if (!dc) return;
    g_SaveThumbnail.Capture(dc, 800, 600);
    ReleaseDC(g_hWnd, dc);
}

// The popup's action for a button, carried out after it has closed.
void RunPopupAction(int id) {
    switch (id) {
    case POPUP_HIDE:
        if (!NoWindowInitialize()) AppMessageBox("ウインドウの消去に失敗しました。", MB_ICONERROR);
        break;
    case POPUP_SAVE:
        if (g_GameState.inGame && !SaveInitialize()) AppMessageBox("セーブウインドウの表示に失敗しました。", MB_ICONERROR);
        break;
    case POPUP_LOAD:
        if (g_GameState.inGame && !LoadInitialize()) AppMessageBox("ロードウインドウの表示に失敗しました。", MB_ICONERROR);
        break;
    case POPUP_CONFIG:
        if (!winConfigInitialize()) AppMessageBox("コンフィグウインドウの表示に失敗しました。", MB_ICONERROR);
        break;
    default:
        break;  // anywhere else only closes the popup
    }
}

}  // namespace

void PlacePopupAtCursor() {
    CObjectWindow* window = GetObjectWindow(WINDOW_POPUP);
    if (!window) return;
    int x = 0, y = 0;
    if (g_InputManager) g_InputManager->GetMousePos(&x, &y);
    int w = 0, h = 0;
    window->GetSize(&w, &h);
    if (x + w > 800) x = 800 - w;
    if (y + h > 600) y = 600 - h;
    window->Move(x, y);
}

int PopupInitialize(const POINT* position) {
    if (ScreenChangePending()) return 1;
    CaptureThumbnail();
    CObjectWindow* window = LoadScreenWindow(WINDOW_POPUP);
    if (!window) return 0;
    if (position) window->Move(int(position->x), int(position->y));
    else PlacePopupAtCursor();
    window->Show(g_Layer5, 1);
    if (!PauseForScreen(&g_PopupScreen, PopupTask, "PopupInitialize")) {
        CloseScreenWindow(WINDOW_POPUP, g_Layer5);
        return 0;
    }
    // The message window's buttons freeze under the popup.
    if (g_Layer3) g_Layer3->EnableInput(0);
    if (!g_GameState.inGame) {
        for (int id : {POPUP_SAVE, POPUP_LOAD})
            if (CButtonSprite* button = GetWindowButton(WINDOW_POPUP, id, 1)) button->SetState(1, BUTTON_GREYED);
    }
    MsgButtonsPopupOpen();
    EnterScreenMode(&g_PopupScreen, MODE_POPUP);
    return 1;
}

int32_t PopupTask(int32_t, int32_t* state, void*) {
    if (ScreenInputLatched(VK_RBUTTON)) {
        // The popup moves to where the player clicked and stays open.
        ClearInput();
        if (CObjectWindow* window = GetObjectWindow(WINDOW_POPUP)) {
            window->Show(g_Layer5, 0);
            PlacePopupAtCursor();
            window->Show(g_Layer5, 1);
        }
        return 1;
    }
    if (!ScreenInputLatched(VK_LBUTTON)) return 1;
    ClearInput();
    const int id = g_Layer5 ? g_Layer5->HitTestCursor() : 0;
    PopupClose();
    // Ended before the next screen opens, so that the screen does not take this task among
    // the ones it pauses.
    *state = TASK_END;
    RunPopupAction(id);
    return 1;
}

void PopupClose() {
    CloseScreenWindow(WINDOW_POPUP, g_Layer5);
    MsgButtonsRestore();
    ResumeAfterScreen(&g_PopupScreen);
    if (g_Layer3) g_Layer3->EnableInput(1);
    if (g_GameState.skipMode) SkipModeOn();
    if (g_GameState.autoMode) AutoModeOn();
    LeaveScreenMode(&g_PopupScreen);
}

int NoWindowInitialize() {
    if (ScreenChangePending()) return 1;
    if (!PauseForScreen(&g_NoWindowScreen, NoWindowTask, "NoWindowInitialize")) return 0;
    // Layers 3 to 5 are neither updated nor drawn while the chain ends at layer 2.
    if (g_Layer2) g_Layer2->SetUpper(nullptr);
    InvalidateWholeScreen();
    EnterScreenMode(&g_NoWindowScreen, MODE_HIDE);
    return 1;
}

int32_t NoWindowTask(int32_t, int32_t* state, void*) {
    if (ScreenInputLatched(VK_LBUTTON) || ScreenInputLatched(VK_RBUTTON) || ScreenInputLatched(VK_SPACE)) {
        ClearInput();
        NoWindowClose();
        *state = TASK_END;
    }
    return 1;
}

void NoWindowClose() {
    if (g_Layer2) g_Layer2->SetUpper(g_Layer3);
    InvalidateWholeScreen();
    ResumeAfterScreen(&g_NoWindowScreen);
    LeaveScreenMode(&g_NoWindowScreen);
}
