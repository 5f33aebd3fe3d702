/*
 * Runs the message log screen, which shows three log entries at a time with scrolling and voice
 * replay. MessageLogInitialize hides the message window and fills g_View with the newest entries;
 * MessageLogTask then handles one wheel turn or click per call, and MessageLogClose brings back
 * the message window, choices and texts. The scrolling functions shift the three entry pointers
 * and the two log positions in g_View together, without drawing; the task redraws once afterwards.
 * The pointers are borrowed from g_MessageLog, so its entries must stay in place while the screen
 * is open.
 */
#include "Src/logscreen.h"

#include <cstdlib>

#include "Base/InputManager.h"
#include "Sound/Sound.h"
#include "Src/GameState.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/SndBuffer/snd_buffer_internal.h"
#include "Src/appinitialize.h"
#include "Src/bitmapfont.h"
#include "Src/character.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/mainwndproc.h"
#include "Src/message.h"
#include "Src/messagelog.h"
#include "Src/objectwindow.h"
#include "Src/sprite.h"
#include "Src/systemscreen.h"

// Must stay consecutive and in place order: MessageLogTask subtracts the first, so 1110 - 1109
// selects place 1.
const int LOG_VOICE_BUTTONS[LOG_PLACES] = {1109, 1110, 1111};
CTextArea g_LogNameTexts[LOG_PLACES];
CTextArea g_LogTexts[LOG_PLACES];

namespace {

constexpr int kTextPitch = 24;
constexpr int kPlaceStep = 144;  // between the places, down
constexpr RECT kNameArea{74, 88, 74 + 229, 88 + 29};
constexpr RECT kTextArea{68, 128, 68 + 640, 128 + 101};

// The three shown entries and where the top and bottom ones lie in the log.
struct LogView {
    MessageLogEntry* shown[LOG_PLACES] = {};
    // {-1, 0} is the starting position from which the first StepBack reaches the newest entry.
    int top[2] = {-1, 0};
    int bottom[2] = {-1, 0};
    int moved = 0;  // the view went towards older entries since the screen opened
};

SystemScreen g_LogScreen;
LogView g_View;

bool HasVoice(const MessageLogEntry* e) { return e && !e->voice.empty(); }

void SetVoiceButton(int place, bool on) {
    if (CButtonSprite* button = GetWindowButton(WINDOW_LOG, LOG_VOICE_BUTTONS[place], 1)) {
        if (on) button->SetState(0, BUTTON_NORMAL);
        else button->SetState(1, BUTTON_GREYED);
    }
}

void ShowPlace(int place) {
    const MessageLogEntry* e = g_View.shown[place];
    if (!e) return;
    if (!e->name.empty()) {
        g_LogNameTexts[place].SetText(e->name.c_str());
        g_LogNameTexts[place].ShowAll();
    }
    if (!e->text.empty()) {
        g_LogTexts[place].SetText(e->text.c_str());
        g_LogTexts[place].ShowAll();
    }
}

void ClearTexts() {
    for (int i = 0; i < LOG_PLACES; ++i) {
        g_LogNameTexts[i].Clear();
        g_LogTexts[i].Clear();
    }
}

// After the view moved: each place's texts and voice button again.
void RedrawView() {
    // ShowPlace skips empty names and texts, so without this an entry that has no name would show
    // the former one's.
    ClearTexts();
    for (int i = 0; i < LOG_PLACES; ++i) {
        if (!g_View.shown[i]) continue;
        SetVoiceButton(i, false);
        if (HasVoice(g_View.shown[i])) SetVoiceButton(i, true);
        ShowPlace(i);
    }
}

void AttachTexts() {
    for (int i = 0; i < LOG_PLACES; ++i) {
        // Place 2 lies 288 lower: its name area runs from 376 to 405.
        const int dy = kPlaceStep * i;
        g_LogNameTexts[i].Attach(&g_BitmapFont, g_Layer4);
        g_LogNameTexts[i].SetArea(kNameArea.left, kNameArea.top + dy, kNameArea.right, kNameArea.bottom + dy, kTextPitch,
                                  kTextPitch);
        g_LogTexts[i].Attach(&g_BitmapFont, g_Layer4);
        g_LogTexts[i].SetArea(kTextArea.left, kTextArea.top + dy, kTextArea.right, kTextArea.bottom + dy, kTextPitch,
                              kTextPitch);
    }
}

// The newest entries, at most three, the oldest of them on top.
void OpenView() {
    g_View = LogView{};
    int pos[2] = {-1, 0};
    MessageLogEntry* newest[LOG_PLACES] = {};
    int count = 0;
    for (; count < LOG_PLACES; ++count) {
        MessageLogEntry* e = nullptr;
        // pos is copied into the view only after a successful step, so a failed one cannot spoil
        // top.
        if (!g_MessageLog.StepBack(pos, &e) || !e) break;
        newest[count] = e;
        if (count == 0) {
            g_View.bottom[0] = pos[0];
            g_View.bottom[1] = pos[1];
        }
        g_View.top[0] = pos[0];
        g_View.top[1] = pos[1];
    }
    // Collected newest first, shown oldest first: with two entries A, B the places hold A, B and
    // null.
    for (int i = 0; i < count; ++i) g_View.shown[i] = newest[count - 1 - i];
}

void StopReplayedVoice() {
    if (sndVoiceIsPlaying()) voicebuf_Stop();
}

}  // namespace

const MessageLogEntry* MessageLogShown(int place) {
    return place >= 0 && place < LOG_PLACES ? g_View.shown[place] : nullptr;
}

int MessageLogOlder() {
    if (g_MessageLog.GetCount() <= LOG_PLACES || g_MessageLog.IsAtOldest(g_View.top)) return 0;
    // Steps on a copy, leaving top as it was if the step fails.
    int pos[2] = {g_View.top[0], g_View.top[1]};
    MessageLogEntry* e = nullptr;
    if (!g_MessageLog.StepBack(pos, &e) || !e) return 0;
    // Shifted from the bottom up, so no pointer is overwritten before it is copied: entries 3 4 5
    // become 2 3 4.
    g_View.shown[2] = g_View.shown[1];
    g_View.shown[1] = g_View.shown[0];
    g_View.shown[0] = e;
    g_View.top[0] = pos[0];
    g_View.top[1] = pos[1];
    // Bottom follows by one entry to keep the span at three; null, because only the position is
    // needed, not the entry.
    g_MessageLog.StepBack(g_View.bottom, nullptr);
    g_View.moved = 1;
    return 1;
}

int MessageLogNewer() {
    // The view opens on the newest entries, so until MessageLogOlder has moved it there is nothing
    // newer.
    if (!g_View.moved || g_MessageLog.GetCount() <= LOG_PLACES || g_MessageLog.IsAtNewest(g_View.bottom)) return 0;
    int pos[2] = {g_View.bottom[0], g_View.bottom[1]};
    MessageLogEntry* e = nullptr;
    if (!g_MessageLog.StepForward(pos, &e) || !e) return 0;
    g_View.shown[0] = g_View.shown[1];
    g_View.shown[1] = g_View.shown[2];
    g_View.shown[2] = e;
    g_View.bottom[0] = pos[0];
    g_View.bottom[1] = pos[1];
    g_MessageLog.StepForward(g_View.top, nullptr);
    return 1;
}

int ReplayLogVoice(const char* name, CArchive* archive) {
    // Only the two places a voice of the game lies in: the Voice folder and the archive.
    if (!FindVoiceFile(archive, name)) return 0;
    void* block = nullptr;
    int size = 0;
    if (!LoadOneShotSound(archive, "./Voice", name, &block, &size)) return 0;
    const int loaded = sndcall::VoiceLoad(block, size);
    // Freed before the result is looked at, so a failed load does not leak it.
    std::free(block);
    if (!loaded) return 0;
    sndcall::VoiceSetPan(64);
    sndcall::VoiceSetVolume(g_Config.VolumeVOICE);
    return sndcall::VoicePlay() ? 1 : 0;
}

int MessageLogInitialize() {
    if (ScreenChangePending()) return 1;
    CObjectWindow* message = GetObjectWindow(WINDOW_MESSAGE);
    if (message) message->Show(g_Layer3, 0);
    CObjectWindow* window = LoadScreenWindow(WINDOW_LOG);
    if (!window) {
        if (message) message->Show(g_Layer3, 1);
        return 0;
    }
    window->Show(g_Layer3, 1);
    // On failure the window steps above are undone in reverse; no later step returns failure.
    if (!PauseForScreen(&g_LogScreen, MessageLogTask, "MessageLogInitialize")) {
        CloseScreenWindow(WINDOW_LOG, g_Layer3);
        if (message) message->Show(g_Layer3, 1);
        return 0;
    }
    if (sndVoiceIsPlaying()) {
        voicebuf_Stop();
        StopCharacterBlinks();
        StopCharacterMouths();
    }
    const int n = g_MessageLog.GetCount();
    // The range counts the possible steps: ten entries give 7, and the position starts at the end,
    // on the newest.
    ScrollBarSetRange(WINDOW_LOG, LOG_SCROLLBAR, n > LOG_PLACES ? n - LOG_PLACES : 0);
    ScrollBarSetPos(WINDOW_LOG, LOG_SCROLLBAR, n > LOG_PLACES ? n - LOG_PLACES : 0);
    AttachTexts();
    ClearTextLayer();
    // Only taken off the layer; MessageLogClose adds the choice sprites again.
    for (int i = 0; i < ShownChoiceCount(); ++i)
        if (g_ChoiceSprites[i] && g_Layer3) g_Layer3->RemoveObject(g_ChoiceSprites[i]);
    OpenView();
    // Unlike RedrawView this also greys the buttons of places without an entry, since a short log
    // can leave some empty.
    for (int i = 0; i < LOG_PLACES; ++i) {
        ShowPlace(i);
        if (!HasVoice(g_View.shown[i])) SetVoiceButton(i, false);
    }
    g_View.moved = 0;
    EnterScreenMode(&g_LogScreen, MODE_LOG);
    return 1;
}

int32_t MessageLogTask(int32_t, int32_t* state, void*) {
    bool moved = false;
    // A wheel turn goes first; clicks are not looked at in the same call.
    if (g_WheelRequest != 0) {
        // Towards the player: newer; away: older. The bar moves even when the view cannot.
        if (g_WheelRequest < 0) {
            moved = MessageLogNewer() != 0;
            ScrollBarDown(WINDOW_LOG, LOG_SCROLLBAR);
        } else {
            moved = MessageLogOlder() != 0;
            ScrollBarUp(WINDOW_LOG, LOG_SCROLLBAR);
        }
        g_WheelRequest = 0;
        if (g_SysConfig.DrawMode == 1) HoldCharacterBlinks();
    } else if (ScreenInputLatched(VK_RBUTTON)) {
        g_InputManager->Clear();
        MessageLogClose();
        *state = TASK_END;
        return 1;
    } else if (ScreenInputLatched(VK_LBUTTON)) {
        g_InputManager->Clear();
        const int id = g_Layer3 ? g_Layer3->HitTestCursor() : 0;
        const auto steps = [&](int (*step)(), int count, bool older) {
            // The first refused step ends the loop, so the bar moves only as often as the view:
            // with one older entry left, paging scrolls by one.
            for (int i = 0; i < count && step(); ++i) {
                moved = true;
                if (older) ScrollBarUp(WINDOW_LOG, LOG_SCROLLBAR);
                else ScrollBarDown(WINDOW_LOG, LOG_SCROLLBAR);
            }
        };
        switch (id) {
        case 1109:
        case 1110:
        case 1111: {
            const MessageLogEntry* e = g_View.shown[id - LOG_VOICE_BUTTONS[0]];
            if (HasVoice(e)) ReplayLogVoice(e->voice.c_str(), g_SndArchive);
            break;
        }
        case LOG_PAGE_OLDER: steps(MessageLogOlder, LOG_PLACES, true); break;
        case LOG_OLDER: steps(MessageLogOlder, 1, true); break;
        case LOG_NEWER: steps(MessageLogNewer, 1, false); break;
        case LOG_PAGE_NEWER: steps(MessageLogNewer, LOG_PLACES, false); break;
        case LOG_CLOSE:
            MessageLogClose();
            *state = TASK_END;
            return 1;
        default: break;
        }
    }
    if (moved) RedrawView();
    return 1;
}

void MessageLogClose() {
    StopReplayedVoice();
    CloseScreenWindow(WINDOW_LOG, g_Layer3);
    // Has to come before RedrawScreenTexts, so that the log's text is gone before the ordinary
    // texts return.
    ClearTexts();
    // Drops the borrowed entry pointers, so MessageLogShown gives null from here on.
    g_View = LogView{};
    ResumeAfterScreen(&g_LogScreen);
    if (CObjectWindow* message = GetObjectWindow(WINDOW_MESSAGE)) message->Show(g_Layer3, 1);
    // A null before appends, so index order becomes stacking order, the last choice on top.
    for (int i = 0; i < ShownChoiceCount(); ++i)
        if (g_ChoiceSprites[i] && g_Layer3) g_Layer3->AddObject(nullptr, g_ChoiceSprites[i]);
    RedrawScreenTexts();
    LeaveScreenMode(&g_LogScreen);
}
