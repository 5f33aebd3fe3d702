/*
 * Runs the script's waits and windows as polled tasks on g_TaskList. A wait command registers its
 * task and clears g_ScriptEngine.runFlag; the task looks at the input, the clock or the music each
 * time it runs and returns 1 until its condition holds, then EndWait sets the flag again. Timed
 * and click waits exclude each other through g_GameState.waitState, while choice and window waits
 * leave their answer in g_ScriptArgs[0] before the script goes on. The sys_ functions at the end
 * unpack g_ScriptArgs and call the command bodies.
 */
#include "Src/control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Base/InputManager.h"
#include "Base/Log.h"
#include "Platform/WinUser.h"
#include "Script/yx.h"
#include "Sound/Sound.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/appinitialize.h"
#include "Src/browserwindow.h"
#include "Src/winmain.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/message.h"
#include "Src/messageskip.h"
#include "Src/objectwindow.h"
#include "Src/sprite.h"
#include "Src/subgrp.h"
#include "Src/tasklist.h"

CStopwatch g_WaitStopwatch;
int32_t g_GalleryWindowOpen = 0;
int32_t g_MusicWatch = 0;

namespace {

// Lives on the heap because execWaitTask reads it after execWait has returned.
struct ExecWaitData {
    uint32_t ms;
    int32_t click;
};

// The colour of a choice never chosen before.
constexpr COLORREF kChoiceWhite = 0x00FFFFFF;
constexpr int kScreenWidth = 800;
constexpr int kChoiceTop = 150;
constexpr int kChoiceGap = 12;
constexpr int kBgmChannels = 8;
// Stream states from "playing" to "fading out": the music still sounds.
constexpr int kStreamSoundingFirst = 4;
constexpr int kStreamSoundingLast = 6;

bool IsGalleryWindow(int id) { return id >= GALLERY_WINDOW_FIRST && id <= GALLERY_WINDOW_LAST; }

bool LeftClicked() { return g_InputManager && g_InputManager->IsPressed(VK_LBUTTON); }
bool KeyPressed(int vk) { return g_InputManager && g_InputManager->IsPressed(vk); }

// Called as soon as a press has been used, so that the same press is not taken again by a later
// check or the next wait.
void ClearInput() {
    if (g_InputManager) g_InputManager->Clear();
}

// Puts the cursor on the layer's selected region, offset into it.
void CursorToFocus(CLayer* layer, int dx, int dy) {
    // The -1 start values mark "no point": if GetFocusPoint leaves them, the cursor stays where it
    // is.
    int x = -1, y = -1;
    layer->GetFocusPoint(&x, &y);
    if (x >= 0 && y >= 0 && g_InputManager) g_InputManager->SetMousePos(x + dx, y + dy);
}

// Both halves are needed: the flag lets the script run again, and TASK_END finishes the task.
// Answers and mode changes are stored before this call.
void EndWait(int32_t* state) {
    g_ScriptEngine.runFlag = 1;
    *state = TASK_END;
}

// Looks at the stream status, so a fade-out still counts as music; InputWindowTask uses it to
// notice the end. The start of the wait is judged by BgmPlaying instead.
bool MusicSounding() {
    for (int n = 0; n < kBgmChannels; ++n) {
        const int status = sndStreamGetStatus(n);
        if (status >= kStreamSoundingFirst && status <= kStreamSoundingLast) return true;
    }
    return false;
}

bool MusicWindowLoaded() {
    for (int id = MUSIC_WINDOW_FIRST; id <= MUSIC_WINDOW_LAST; ++id)
        if (GetObjectWindow(id)) return true;
    return false;
}

bool BgmPlaying() {
    for (int channel = 0; channel < kBgmChannels; ++channel)
        if (bgmbuf_IsPlaying(channel)) return true;
    return false;
}

// A choice or window wait ends skip mode unless the player keeps skipping past choices.
void EndSkipAtChoice() {
    if (g_GameState.skipMode && !g_Config.SkipSelectAfter) SkipModeOff();
}

// Shows an opened window's root at (x, y) on the script windows' layer.
void PlaceWindow(int id, int x, int y) {
    // The mode below is set even when the lookup finds no window; only moving and showing depend
    // on it.
    CObjectWindow* window = GetObjectWindow(id);
    if (window) {
        window->Move(x, y);
        window->Show(g_Layer5, 1);
    }
    g_GameState.mode = MODE_OBJECT;
    if (id > GALLERY_WINDOW_FIRST - 1 && id <= GALLERY_WINDOW_LAST) g_GalleryWindowOpen = 1;
}

}  // namespace

// ---- waits ---------------------------------------------------------------------------------

int TimerStart() {
    // waitState is 0 when idle, 1 from TimerStart to the end of execWait, and 2 during a click
    // wait. A refused call leaves the running stopwatch alone.
    if (g_GameState.waitState != 0) return 0;
    g_GameState.waitState = 1;
    g_WaitStopwatch.Start();
    return 1;
}

// Must follow a successful TimerStart, since the time counts from there and not from this call. If
// the script spends 300 ms between the two, execWait(1000, 0) waits about 700 ms more. On failure
// waitState stays 1, so the wait can be asked for again.
int execWait(uint32_t ms, int click) {
    if (g_GameState.waitState != 1) return -1;
    auto* data = static_cast<ExecWaitData*>(std::malloc(sizeof(ExecWaitData)));
    if (!data) {
        LogTaskRegistFailure("execWait");
        return -1;
    }
    data->ms = ms;
    data->click = click;
    const int task = g_TaskList.Regist(execWaitTask, data, TASK_RUN, 0);
    if (task == -1) {
        // No task was registered to use the data, so it is released here.
        std::free(data);
        LogTaskRegistFailure("execWait");
        return -1;
    }
    g_ScriptEngine.runFlag = 0;
    return task;
}

int32_t execWaitTask(int32_t, int32_t* state, void* data) {
    const auto* wait = static_cast<const ExecWaitData*>(data);
    uint32_t elapsed = g_WaitStopwatch.GetElapsed();
    bool done = false;
    // With click 0 neither skip mode nor the mouse shortens the wait; only the time ends it.
    if (wait->click) {
        // Skipping counts as the time having passed; a click cuts the wait short.
        if (g_GameState.skipMode) elapsed = wait->ms;
        if (LeftClicked()) {
            ClearInput();
            done = true;
        }
    }
    // Elapsed time equal to ms is enough, so a wait of 0 ms ends the first time the task runs.
    if (elapsed >= wait->ms) done = true;
    if (done) {
        g_GameState.waitState = 0;
        EndWait(state);
    }
    return 1;
}

int Click() {
    // A started timer also blocks this: after TimerStart, Click gives -1 until execWait has run to
    // its end.
    if (g_GameState.waitState != 0) return -1;
    const int task = g_TaskList.Regist(ClickTask, nullptr, TASK_RUN, 0);
    if (task == -1) {
        LogTaskRegistFailure("Click");
        return -1;
    }
    // Set only once the task exists; otherwise a failed registration would leave every later wait
    // refused.
    g_GameState.waitState = 2;
    g_ScriptEngine.runFlag = 0;
    return task;
}

int32_t ClickTask(int32_t, int32_t* state, void*) {
    // In skip mode the wait ends without a click, and the input is left untouched.
    if (!g_GameState.skipMode) {
        if (!LeftClicked()) return 1;
        ClearInput();
    }
    g_GameState.waitState = 0;
    EndWait(state);
    return 1;
}

int SkipAutoOff() {
    g_GameState.skipMode = 0;
    g_GameState.autoMode = 0;
    // The modes are written directly above, so the message window's buttons are reset here as
    // well. Ids without a button are passed over.
    for (int id = MSG_BUTTON_POPUP; id <= MSG_BUTTON_AUTO; ++id)
        if (CButtonSprite* button = GetWindowButton(WINDOW_MESSAGE, id, 1)) button->SetState(0, 0);
    return 1;
}

// ---- script windows ------------------------------------------------------------------------

int OpenObjectWindow(int id, int x, int y) {
    // 0 means nothing was loaded; OpenObjectWindowByName's loader reports failure with -1 instead.
    const int loaded = LoadObjectWindow(g_GrpArchive, id);
    if (!loaded) return 0;
    // The window is registered under its definition's root id: that is the window shown,
    // waited on and closed.
    if (loaded != id)
        ErrorLogPrintf("オブジェクトウインドウ : %d の定義ファイルはウインドウ %d を定義しています。\n", id, loaded);
    PlaceWindow(loaded, x, y);
    return 1;
}

int OpenObjectWindowByName(const char* path, int x, int y) {
    const int id = LoadWddWindow(g_GrpArchive, path);
    if (id == -1) return -1;
    PlaceWindow(id, x, y);
    return id;
}

int CloseObjectWindow(int id) {
    CObjectWindow* window = GetObjectWindow(id);
    if (!window) return 0;
    // Taken off the layer before it is deleted; the pointer must not be used after
    // DeleteObjectWindow.
    window->Show(g_Layer5, 0);
    DeleteObjectWindow(id);
    g_GameState.mode = MODE_NONE;
    if (IsGalleryWindow(id)) g_GalleryWindowOpen = 0;
    return 1;
}

int AddWindowButton(int windowId, int buttonId, int x, int y, const char* image) {
    CObjectWindow* root = GetObjectWindow(windowId);
    if (!root || !image) return 0;
    // Builds by hand the kind of record a button is loaded from. Zeroing it first matters for the
    // name: strncpy copies at most size - 1 bytes, so the last byte stays NUL and a longer name is
    // cut.
    WddRecord record{};
    record.id = buttonId;
    record.type = WDD_BUTTON;
    record.x = x;
    record.y = y;
    record.parentId = root->GetId();
    std::strncpy(record.name, image, sizeof record.name - 1);
    auto* button = new (std::nothrow) CPictureWindow;
    if (!button) return 0;
    if (!button->Load(g_GrpArchive, &record)) {
        delete button;
        return 0;
    }
    // The button is linked to its window only after a successful load, so the failure paths above
    // can delete it without unlinking anything.
    button->SetParent(root);
    root->AddChild(button);
    button->Show(g_Layer5, 1);
    return 1;
}

int ShowObjectWindow(int id, int on) {
    // The message window is shown on g_Layer3, the same layer as the choice plates; other windows
    // go on g_Layer5. An unknown id is ignored and still gives 1.
    if (CObjectWindow* window = GetObjectWindow(id))
        window->Show(id == WINDOW_MESSAGE ? g_Layer3 : g_Layer5, on);
    return 1;
}

// ---- choices and window waits ---------------------------------------------------------------

int InputChoice(const char* const* strings, int count) {
    const int n = count < CHOICE_COUNT ? count : CHOICE_COUNT;
    // A list without choices could never be answered.
    if (n <= 0 || !strings) return -1;
    // Checked for the whole list before anything is shown, so a refusal here leaves the screen
    // unchanged.
    for (int d = 0; d < n; ++d)
        if (!g_ChoiceSprites[d] || !strings[d]) return -1;
    // Plates are centred and stacked downwards. With plates 400 wide and 40 high, x is (800 - 400)
    // / 2 = 200 and the tops are 150, 202 and 254.
    int y = kChoiceTop;
    for (int d = 0; d < n; ++d) {
        CButtonSprite* plate = g_ChoiceSprites[d];
        plate->SetPos((kScreenWidth - plate->GetW()) / 2, y);
        if (g_Layer3) g_Layer3->AddObject(nullptr, plate);
        y += plate->GetH() + kChoiceGap;

        // A choice taken before shows in the colour of read text.
        char name[MAX_PATH] = "";
        int number = 0;
        // The last argument is the choice's number counted from 1. Only a TestRead result of
        // exactly 1 gives the read colour; any other result gives white.
        g_ScriptEngine.GetPosition(name, sizeof name, &number, d + 1);
        const COLORREF colour = g_MessageSkipData.TestRead(name, number, 0) == 1
                                    ? COLORREF(g_Config.RgbTextLook)
                                    : kChoiceWhite;
        CTextArea& text = g_ChoiceTexts[d];
        const RECT r = plate->GetRect();
        text.SetTextColor(colour);
        text.SetArea(r.left, r.top, r.right, r.bottom, 24, 24);
        text.SetText(strings[d]);
        text.ShowAll();
    }
    auto* data = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    const int task = data ? g_TaskList.Regist(InputSelectTask, data, TASK_RUN, 0) : -1;
    if (task == -1) {
        std::free(data);
        // Undoes the loop above for the same n plates: off the layer, text cleared and drawn text
        // cleared. The run flag and mode have not been changed yet.
        for (int d = 0; d < n; ++d) {
            if (g_Layer3) g_Layer3->RemoveObject(g_ChoiceSprites[d]);
            g_ChoiceTexts[d].Clear();
            g_ChoiceTexts[d].ClearDrawnText();
        }
        LogTaskRegistFailure("Input");
        return -1;
    }
    *data = n;
    // From here the script stands still until InputSelectTask has an answer.
    g_ScriptEngine.runFlag = 0;
    g_GameState.mode = MODE_CHOICE;
    g_GameState.choiceCount = n;
    EndSkipAtChoice();
    return task;
}

// The id is only checked for existence here. The task is given no data and takes its answer from
// whichever region of g_Layer5 is clicked.
int InputWindow(int id) {
    if (!GetObjectWindow(id)) return -1;
    const int task = g_TaskList.Regist(InputWindowTask, nullptr, TASK_RUN, 0);
    if (task == -1) {
        LogTaskRegistFailure("Input");
        return -1;
    }
    g_ScriptEngine.runFlag = 0;
    // Watches only if music plays at the start; otherwise InputWindowTask would find silence on
    // its first run and answer -1 at once.
    g_MusicWatch = MusicWindowLoaded() && BgmPlaying() ? 1 : 0;
    EndSkipAtChoice();
    return task;
}

// Up and Down move the real mouse cursor, and a click answers with the region under it, so
// keyboard and mouse share one selection.
int32_t InputSelectTask(int32_t, int32_t* state, void* data) {
    const int n = *static_cast<const int32_t*>(data);
    CLayer* layer = g_Layer3;
    if (!layer) return 1;
    auto isChoice = [n](int region) { return region >= 1 && region <= n; };
    const bool up = KeyPressed(VK_UP), down = KeyPressed(VK_DOWN);
    if (up || down) {
        ClearInput();
        int region = layer->HitTestCursor();
        if (isChoice(region)) region = up ? layer->FocusPrev() : layer->FocusNext();
        // Reached when the cursor was off the choices or the step left them. With three choices,
        // Up then selects 3 and Down selects 1, which wraps the list round.
        if (!isChoice(region)) layer->SelectRegion(up ? n : 1);
        // Moving the cursor onto the selected region lets the next HitTestCursor start from it.
        CursorToFocus(layer, 10, 10);
        return 1;
    }
    if (!LeftClicked()) return 1;
    ClearInput();
    const int chosen = layer->HitTestCursor();
    // A click beside the choices is used up, but the wait goes on.
    if (chosen < 1 || chosen > CHOICE_COUNT) return 1;
    // Takes down what InputChoice put up before the script resumes.
    for (int d = 0; d < n; ++d) {
        layer->RemoveObject(g_ChoiceSprites[d]);
        g_ChoiceTexts[d].Clear();
        g_ChoiceTexts[d].ClearDrawnText();
    }
    g_GameState.mode = MODE_NONE;
    g_GameState.choiceCount = 0;
    g_ScriptArgs[0] = chosen;
    EndWait(state);
    return 1;
}

// Ends in one of three ways, told apart by g_ScriptArgs[0]: INPUT_CANCELLED for the right button,
// the region's number for a click on a button, -1 when the watched music has stopped. Right click
// is tested before left click.
int32_t InputWindowTask(int32_t, int32_t* state, void*) {
    CLayer* layer = g_Layer5;
    if (!layer) return 1;
    const bool up = KeyPressed(VK_UP), down = KeyPressed(VK_DOWN);
    if (up || down) {
        // The gallery's windows use Up and Down themselves.
        if (g_GalleryWindowOpen) return 1;
        ClearInput();
        if (up) {
            layer->FocusPrev();
            CursorToFocus(layer, 10, 10);
        } else {
            layer->FocusNext();
            CursorToFocus(layer, 5, 5);
        }
        return 1;
    }
    if (KeyPressed(VK_RBUTTON)) {
        ClearInput();
        g_ScriptArgs[0] = INPUT_CANCELLED;
    } else if (LeftClicked()) {
        ClearInput();
        const int button = layer->HitTestCursor();
        // Region 0 means no button lies under the cursor: the click is used up and the wait goes
        // on.
        if (button == 0) return 1;
        g_ScriptArgs[0] = button;
        g_MusicWatch = 0;
    } else {
        // Without a watch, or while a stream still sounds, there is nothing to answer yet.
        if (!g_MusicWatch || MusicSounding()) return 1;
        g_MusicWatch = 0;
        g_ScriptArgs[0] = -1;
    }
    g_GameState.mode = MODE_NONE;
    EndWait(state);
    return 1;
}

// ---- commands ------------------------------------------------------------------------------

namespace {

// A string argument into a 1024-byte buffer; false when it cannot be read.
bool StringArg(ScriptVm* vm, int index, char (&buffer)[1024]) {
    buffer[0] = '\0';
    return GetStringArg(vm, index, buffer, sizeof buffer) >= 0;
}

}  // namespace

int32_t sys_TimerStart(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return TimerStart(); }

int32_t sys_execWait(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    // Turns the body's task id or -1 into 1 or 0; sys_Click and sys_Input do the same.
    return execWait(uint32_t(g_ScriptArgs[0]), g_ScriptArgs[1]) == -1 ? 0 : 1;
}

int32_t sys_Click(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return Click() == -1 ? 0 : 1; }

int32_t sys_SkipAutoOff(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return SkipAutoOff(); }

int32_t sys_OpenObjectWindow(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return OpenObjectWindow(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[2]);
}

int32_t sys_CloseObjectWindow(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return CloseObjectWindow(g_ScriptArgs[0]);
}

int32_t sys_AddWindowButton(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char image[1024];
    if (!StringArg(vm, g_ScriptArgs[4], image)) return 0;
    return AddWindowButton(g_ScriptArgs[0], g_ScriptArgs[1], g_ScriptArgs[2], g_ScriptArgs[3], image);
}

int32_t sys_ShowObjectWindow(ScriptVm*, int32_t, int32_t, CScriptEngine*) {
    return ShowObjectWindow(g_ScriptArgs[0], g_ScriptArgs[1]);
}

int32_t sys_OpenObjectWindowByName(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char path[1024];
    // Slot 0 is used twice: it selects the path on the way in and receives the window id, or -1,
    // on the way out. The command itself gives 1 either way, so a script has to look at the slot.
    g_ScriptArgs[0] = StringArg(vm, g_ScriptArgs[0], path)
                          ? OpenObjectWindowByName(path, g_ScriptArgs[1], g_ScriptArgs[2])
                          : -1;
    return 1;
}

int32_t sys_OpenWebPage(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char text[1024];
    // An unreadable string opens nothing, yet the command still gives 1.
    if (StringArg(vm, g_ScriptArgs[1], text)) OpenWebPage(g_ScriptArgs[0], text);
    return 1;
}

int32_t sys_Input(ScriptVm* vm, int32_t, int32_t argCount, CScriptEngine*) {
    const int id = g_ScriptArgs[0];
    if (id != INPUT_CHOICE) return InputWindow(id) == -1 ? 0 : 1;
    // Only the choices that are shown are read.
    int count = argCount;
    if (count > CHOICE_COUNT) count = CHOICE_COUNT;
    // Slot 0 holds the id, which leaves kArgCount - 1 slots for strings.
    if (count > yxfmt::kArgCount - 1) count = yxfmt::kArgCount - 1;
    // Static, so the strings stay in place after the command returns, until the next choice list
    // overwrites them.
    static char buffers[CHOICE_COUNT][1024];
    const char* strings[CHOICE_COUNT];
    for (int d = 0; d < count; ++d) {
        if (!StringArg(vm, g_ScriptArgs[d + 1], buffers[d])) return 0;
        strings[d] = buffers[d];
    }
    // A count of 0 or less skips the loop and is refused by InputChoice, giving 0.
    return InputChoice(strings, count) == -1 ? 0 : 1;
}

int OpenWebPage(int kind, const char* text) {
    char address[BROWSER_URL_SIZE];
    int n;
    if (kind != 0) {
        n = std::snprintf(address, sizeof address, "http://%s", text);
    } else {
        char folder[MAX_PATH] = "";
        GetCurrentDirectoryA(sizeof folder, folder);
        n = std::snprintf(address, sizeof address, "file:///%s/Html/%s", folder, text);
    }
    // A cut address would lead somewhere else: one that does not fit opens nothing.
    if (n < 0 || size_t(n) >= sizeof address) return 1;
    // The + 1 copies the NUL too. The address must be in g_BrowserUrl before the message goes out,
    // because SendMessageA returns only after the window has handled it.
    std::memcpy(g_BrowserUrl, address, size_t(n) + 1);
    SendMessageA(g_hWnd, WM_COMMAND, ID_BROWSER_OPEN, 0);
    return 1;
}
