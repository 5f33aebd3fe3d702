/*
 * Runs one scenario line from its command to the last released page. A text command copies its
 * string arguments and ends in SetupMsgPut, which registers MessageTask, fills the two text areas,
 * starts the voice and sets runFlag to 0. MessageTask then reveals text through MsgTextStep, holds
 * at a stop, passes the released page to g_MessageLog and calls EndPage; any other step result
 * ends the task and sets runFlag back to 1. The g_Msg variables carry the state between these
 * calls and can describe just one message at a time.
 */
#include "Src/message.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Base/Archive.h"
#include "Base/InputManager.h"
#include "Base/Log.h"
#include "Base/SystemHelpers.h"
#include "Platform/Path.h"
#include "Script/yx.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/bitmapfont.h"
#include "Src/config.h"
#include "Src/messagelog.h"
#include "Src/messageskip.h"
#include "Src/objectwindow.h"
#include "Src/sprite.h"
#include "Src/tasklist.h"

CTextArea g_MessageText;
CTextArea g_NameText;
int32_t g_MsgStepCounter = 0;
CStopwatch g_MsgAutoStopwatch;
// Empty unless FindVoiceFile found the voice. It outlives EndPage, so later pages of the same
// message are logged with the voice too; the end of the message empties it.
char g_MsgVoiceName[MSG_VOICE_NAME_SIZE];
char g_MsgLipNames[MSG_LIP_NAMES_SIZE];
// Set by EndPage and used up at the end of the message, so the speaker's name stays visible across
// all pages of one message.
int32_t g_MsgNameClearPending = 0;
// Tells EndPage that the stop was TEXT_STEP_PAGE and the area must be cleared. A TEXT_STEP_WAIT
// stop leaves it alone.
int32_t g_MsgPageFullStop = 0;
CButtonSprite* g_ChoiceSprites[CHOICE_COUNT];
CTextArea g_ChoiceTexts[CHOICE_COUNT];

namespace {

// The tables are kept by pointer and not owned: whoever installs one must keep it alive. Each
// member may be null as well, so the helpers below test both the table and the function.
const MsgVoiceChannel* g_voice = nullptr;
const MsgCharacterHooks* g_characters = nullptr;
CArchive* g_soundArchive = nullptr;

constexpr int kLeftButton = 1;  // VK_LBUTTON
constexpr int kControlKey = 0x11;  // VK_CONTROL

// Copies at most size - 1 bytes and always ends the copy.
void CopyBounded(char* out, size_t size, const char* text) {
    if (size == 0) return;
    std::snprintf(out, size, "%s", text ? text : "");
}

int VoiceIsPlaying() { return g_voice && g_voice->isPlaying ? g_voice->isPlaying() : 0; }
void VoiceStop() {
    if (g_voice && g_voice->stop) g_voice->stop();
}
void StopMouths() {
    if (g_characters && g_characters->stopMouths) g_characters->stopMouths();
}
void StartBlinks() {
    if (g_characters && g_characters->startBlinks) g_characters->startBlinks();
}
int AnyMouthPlaying() {
    return g_characters && g_characters->isMouthPlaying ? g_characters->isMouthPlaying() : 0;
}

// Reports a click and clears the key with it, so that the click that completes a page does not
// also release that page on the next call.
int LeftClicked() {
    if (!g_InputManager || !g_InputManager->IsPressed(kLeftButton)) return 0;
    g_InputManager->ClearKey(kLeftButton);
    return 1;
}

// The state of one system button of the message window; nothing when the window or the
// button is not loaded.
void SetMsgButton(int id, int forced, int state) {
    if (CButtonSprite* button = GetWindowButton(WINDOW_MESSAGE, id, 1)) button->SetState(forced, state);
}

// Popup and log: greyed while a screen change is prepared, else free again.
void RestoreMenuButtons() {
    const int greyed = g_GameState.screenChanging != 0;
    SetMsgButton(MSG_BUTTON_POPUP, greyed, greyed ? BUTTON_GREYED : BUTTON_NORMAL);
    SetMsgButton(MSG_BUTTON_LOG, greyed, greyed ? BUTTON_GREYED : BUTTON_NORMAL);
}

void FreeModeButtons() {
    SetMsgButton(MSG_BUTTON_SKIP, 0, BUTTON_NORMAL);
    SetMsgButton(MSG_BUTTON_AUTO, 0, BUTTON_NORMAL);
}

// Call this after the page was logged, because it discards the drawn text that the log entry is
// built from.
void EndPage() {
    g_MessageText.ClearDrawnText();
    // Without this the next stop would look like one already entered, and MessageTask would skip
    // its first-time work there.
    g_MessageText.SetHold(0);
    if (VoiceIsPlaying()) {
        VoiceStop();
        StopMouths();
        StartBlinks();
    }
    g_MsgLipNames[0] = '\0';
    if (g_MsgPageFullStop) {
        g_MsgPageFullStop = 0;
        g_MessageText.ClearArea();
    }
    g_MsgNameClearPending = 1;
}

}  // namespace

void MsgForgetPageStops() {
    g_MsgNameClearPending = 0;
    g_MsgPageFullStop = 0;
}

void SetMsgVoiceChannel(const MsgVoiceChannel* channel) { g_voice = channel; }
void SetMsgCharacterHooks(const MsgCharacterHooks* hooks) { g_characters = hooks; }
void SetMsgSoundArchive(CArchive* archive) { g_soundArchive = archive; }

int FindVoiceFile(CArchive* archive, const char* name) {
    if (!name || !*name || !plat::IsSafeRelativePath(name)) return 0;
    char path[MAX_PATH * 2];
    // snprintf returns the length it wanted to write, so a result of sizeof path or more means a
    // cut name, which must not be looked up: it could match a different file.
    int n = std::snprintf(path, sizeof path, "./Voice/%s.wav", name);
    if (n > 0 && size_t(n) < sizeof path && FileExists(path)) return 1;
    char entry[MAX_PATH * 2];
    n = std::snprintf(entry, sizeof entry, "%s.wav", name);
    // The null archive is tested only here, after the loose file, so voices in the folder are
    // found without an archive and win over an archive entry of the same name.
    if (n <= 0 || size_t(n) >= sizeof entry || !archive) return 0;
    FILE* file = nullptr;
    DWORD size = 0;
    return archive->Find(entry, &file, &size) ? 1 : 0;
}

void MsgNormalizeText(std::string& out, const char* text) { NormalizeText(out, text); }

// Splits without changing the list: "A, B" starts "A", then "B".
void StartLipSync(char* names) {
    if (!names) return;
    const char* p = names;
    while (*p) {
        while (*p == ',' || *p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p && *p != ',' && *p != ' ' && *p != '\t') ++p;
        // True only when separators ended the list; the outer loop then stops at the terminator.
        if (p == start) continue;
        std::string name;
        MsgNormalizeText(name, std::string(start, p).c_str());
        if (g_characters && g_characters->startLipSync) g_characters->startLipSync(name.c_str());
    }
}

int SetupMsgPut(int mode, const char* voice, const char* lips, const char* name, const char* text) {
    if (!text) return -1;
    // Registered before anything else is touched: when no task can be had, the old text, the
    // colours and runFlag stay as they were.
    const int id = g_TaskList.Regist(MessageTask, nullptr, TASK_RUN, 0);
    if (id == -1) {
        LogTaskRegistFailure("SetupMsgPut");
        return -1;
    }

    char script[MESSAGE_SKIP_NAME_SIZE] = {};
    int number = 0;
    g_ScriptEngine.GetPosition(script, sizeof script, &number, mode);
    // TestRead records the line but answers for the time before this call: the first showing gives
    // 0 and white text, the second gives 1 and the configured colour. Its failure result 2 counts
    // as unread.
    if (g_MessageSkipData.TestRead(script, number, 1) == 1) {
        g_MessageText.SetTextColor(COLORREF(g_Config.RgbTextLook));
        g_NameText.SetTextColor(COLORREF(g_Config.RgbTextLook));
    } else {
        g_MessageText.SetTextColorRGB(255, 255, 255);
        g_NameText.SetTextColorRGB(255, 255, 255);
        // An unread line ends skip mode unless SkipNoLook is set or Control is held. This has to
        // come before the voice is started below, since that tests skipMode: the line that stops
        // the skipping can then be heard.
        if (g_GameState.skipMode && !g_Config.SkipNoLook && !IsKeyDown(kControlKey)) SkipModeOff();
    }

    // A null name leaves the name area as it is, and an unchanged name is not drawn again.
    if (name && g_NameText.GetText() != name) {
        g_NameText.Clear();
        g_NameText.ClearDrawnText();
        g_NameText.SetText(name);
        g_NameText.ShowAll();
    }

    g_MessageText.SetText(text);

    g_MsgVoiceName[0] = '\0';
    if (voice && *voice && FindVoiceFile(g_soundArchive, voice)) {
        CopyBounded(g_MsgVoiceName, sizeof g_MsgVoiceName, voice);
        if (g_voice) {
            if (g_voice->setName) g_voice->setName(g_MsgVoiceName);
            if (g_voice->setFadeMode) g_voice->setFadeMode(0);
            // The voice name was stored above even if volume 0 or skip mode keeps the voice
            // silent, so the log entry still has it. Lip-sync starts only once play reports
            // success.
            if (g_Config.VolumeVOICE != 0 && !g_GameState.skipMode && g_voice->play &&
                g_voice->play(g_soundArchive) && lips && *lips) {
                CopyBounded(g_MsgLipNames, sizeof g_MsgLipNames, lips);
                char list[MSG_LIP_NAMES_SIZE];
                CopyBounded(list, sizeof list, lips);
                StartLipSync(list);
            }
        }
    }

    // Holds the script until MessageTask sets the flag again at the end of the text.
    g_ScriptEngine.runFlag = 0;
    g_MsgStepCounter = 0;
    g_GameState.mode = MODE_MESSAGE;
    return id;
}

int MsgPutText(const char* text) { return SetupMsgPut(0, nullptr, nullptr, nullptr, text); }
int MsgPutNameText(const char* name, const char* text) {
    return SetupMsgPut(1, nullptr, nullptr, name, text);
}
int MsgPutVoiceText(const char* voice, const char* lips, const char* name, const char* text) {
    return SetupMsgPut(3, voice, lips, name, text);
}

int MsgClear() {
    g_MessageText.Clear();
    return 1;
}

int MsgLogClear() {
    g_MessageLog.Clear();
    return 1;
}

int Nop3A() { return 1; }

// Counts calls and steps on every speed-th one: with speed 3, two calls return TEXT_STEP_DRAWN and
// the third calls Step. Speed 0 or skip goes straight to ShowAll. A held area ignores the delay,
// so MessageTask gets the result of Step on each call while it waits.
int MsgTextStep(int* counter, int speed, int skip) {
    ++*counter;
    if (speed == 0 || skip) {
        *counter = 0;
        return g_MessageText.ShowAll();
    }
    if (!g_MessageText.IsHeld() && *counter < speed) return TEXT_STEP_DRAWN;
    *counter = 0;
    return g_MessageText.Step();
}

int32_t MessageTask(int32_t id, int32_t* state, void* data) {
    (void)id;
    (void)data;
    const int speed = g_GameState.autoMode ? g_Config.AutoTextSpeed : g_Config.NormalTextSpeed;
    const int r = MsgTextStep(&g_MsgStepCounter, speed, g_GameState.skipMode);
    if (!VoiceIsPlaying()) {
        StopMouths();
        StartBlinks();
    }
    switch (r) {
        case TEXT_STEP_DRAWN:
            // A click while text is still appearing completes it but does not release the page.
            // Hold and page flag are set here because the next call finds the area held and skips
            // the block that would set them.
            if (LeftClicked()) {
                const int shown = g_MessageText.ShowAll();
                if (shown == TEXT_STEP_WAIT || shown == TEXT_STEP_PAGE) {
                    g_MessageText.SetHold(1);
                    if (shown == TEXT_STEP_PAGE) g_MsgPageFullStop = 1;
                }
            }
            return 1;
        case TEXT_STEP_WAIT:
        case TEXT_STEP_PAGE: {
            // Runs once per stop; the hold stays on until EndPage drops it.
            if (!g_MessageText.IsHeld()) {
                if (g_GameState.autoMode) g_MsgAutoStopwatch.Start();
                g_MessageText.SetHold(1);
                if (r == TEXT_STEP_PAGE) g_MsgPageFullStop = 1;
            }
            // Skip mode decides before auto mode, and auto mode before the click, so a click at a
            // stop counts only when both modes are off.
            bool release = false;
            if (g_GameState.skipMode) {
                release = true;
            } else if (g_GameState.autoMode) {
                // Restarting the stopwatch while a voice or mouth is active makes the delay count
                // from the end of the speech. With AutoChangeSpeed 1000 and a voice that ends at
                // 4000, the page is released from 5000 on.
                if (AnyMouthPlaying() || VoiceIsPlaying())
                    g_MsgAutoStopwatch.Start();
                else if (g_MsgAutoStopwatch.GetElapsed() >= DWORD(g_Config.AutoChangeSpeed))
                    release = true;
            } else if (LeftClicked()) {
                release = true;
            }
            if (!release) return 1;
            // A repeat also gives 1, so only a failed Add returns 0 here; the page then stays held
            // and unreleased.
            if (!g_MessageLog.Add(g_ScriptArgs[0], nullptr, g_NameText.GetText().c_str(),
                                  g_MessageText.GetDrawnText().c_str(), g_MsgVoiceName))
                return 0;
            EndPage();
            return 1;
        }
        default:
            // A text that ended without a released page has not set this flag, and its name stays
            // on show.
            if (g_MsgNameClearPending) {
                g_MsgNameClearPending = 0;
                g_NameText.Clear();
                g_NameText.ClearDrawnText();
            }
            g_MsgVoiceName[0] = '\0';
            g_ScriptEngine.runFlag = 1;
            g_GameState.mode = MODE_NONE;
            *state = TASK_END;
            return 1;
    }
}

// Leaves autoMode as it is; with both flags set, MessageTask follows skip mode.
void SkipModeOn() {
    SetMsgButton(MSG_BUTTON_POPUP, 1, BUTTON_GREYED);
    SetMsgButton(MSG_BUTTON_LOG, 1, BUTTON_GREYED);
    SetMsgButton(MSG_BUTTON_SKIP, 1, BUTTON_SELECTED);
    SetMsgButton(MSG_BUTTON_AUTO, 1, BUTTON_GREYED);
    g_GameState.skipMode = 1;
}

void AutoModeOn() {
    SetMsgButton(MSG_BUTTON_POPUP, 1, BUTTON_GREYED);
    SetMsgButton(MSG_BUTTON_LOG, 1, BUTTON_GREYED);
    SetMsgButton(MSG_BUTTON_SKIP, 1, BUTTON_GREYED);
    SetMsgButton(MSG_BUTTON_AUTO, 1, BUTTON_SELECTED);
    g_GameState.autoMode = 1;
}

void SkipModeOff() {
    RestoreMenuButtons();
    FreeModeButtons();
    g_GameState.skipMode = 0;
}

void AutoModeOff() {
    RestoreMenuButtons();
    FreeModeButtons();
    g_GameState.autoMode = 0;
}

// Changes how the buttons look, not skipMode or autoMode.
void MsgButtonsPopupOpen() {
    SetMsgButton(MSG_BUTTON_POPUP, 1, BUTTON_SELECTED);
    SetMsgButton(MSG_BUTTON_LOG, 1, BUTTON_GREYED);
    SetMsgButton(MSG_BUTTON_SKIP, 1, BUTTON_GREYED);
    SetMsgButton(MSG_BUTTON_AUTO, 1, BUTTON_GREYED);
}

void MsgButtonsRestore() {
    RestoreMenuButtons();
    FreeModeButtons();
}

// Can be called again, since each old plate is deleted before its replacement is made. After a
// failure the plates already loaded remain, and ChoiceCleanup can still release them.
int ChoiceInitialize(CArchive* archive, CLayer* textLayer) {
    for (int i = 0; i < CHOICE_COUNT; ++i) {
        delete g_ChoiceSprites[i];
        g_ChoiceSprites[i] = new (std::nothrow) CButtonSprite;
        if (!g_ChoiceSprites[i] || !g_ChoiceSprites[i]->Load(archive, CHOICE_IMAGE, i + 1)) {
            ErrorLogPrintf("選択肢スプライト : SELECT.PNG のロードに失敗しました。\n");
            return 0;
        }
        g_ChoiceTexts[i].Attach(&g_BitmapFont, textLayer);
    }
    return 1;
}

void ChoiceCleanup() {
    for (CButtonSprite*& plate : g_ChoiceSprites) {
        delete plate;
        // The null lets a later ChoiceInitialize delete the slot without freeing the plate twice.
        plate = nullptr;
    }
    // The texts live on after the layer they draw on is destroyed: they let go of it.
    for (CTextArea& text : g_ChoiceTexts) text.Attach(nullptr, nullptr);
}

// ---- the commands -----------------------------------------------------------------------

int32_t sys_MsgClear(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return MsgClear(); }

int32_t sys_MsgLogClear(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return MsgLogClear(); }

int32_t sys_MsgPutText(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char text[1024];
    if (GetStringArg(vm, g_ScriptArgs[0], text, sizeof text) == -1) return 0;
    // Task ids start out as any value but -1, so id 0 also becomes the success result 1.
    return MsgPutText(text) == -1 ? 0 : 1;
}

int32_t sys_MsgPutNameText(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char name[128], text[1024];
    if (GetStringArg(vm, g_ScriptArgs[0], name, sizeof name) == -1 ||
        GetStringArg(vm, g_ScriptArgs[1], text, sizeof text) == -1)
        return 0;
    return MsgPutNameText(name, text) == -1 ? 0 : 1;
}

int32_t sys_MsgPutVoiceText(ScriptVm* vm, int32_t, int32_t, CScriptEngine*) {
    char voice[261], lips[1024], name[1024], text[1024];
    // The buffers are never null, unlike the pointers the simpler commands pass on: an empty voice
    // plays nothing, but an empty name replaces the name on show.
    if (GetStringArg(vm, g_ScriptArgs[0], voice, sizeof voice) == -1 ||
        GetStringArg(vm, g_ScriptArgs[1], lips, sizeof lips) == -1 ||
        GetStringArg(vm, g_ScriptArgs[2], name, sizeof name) == -1 ||
        GetStringArg(vm, g_ScriptArgs[3], text, sizeof text) == -1)
        return 0;
    return MsgPutVoiceText(voice, lips, name, text) == -1 ? 0 : 1;
}
