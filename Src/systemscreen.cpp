/*
 * Lets a screen take over from the running game and hand it back. PauseForScreen and
 * EnterScreenMode fill the caller's SystemScreen record, and ResumeAfterScreen and LeaveScreenMode
 * read it back, so one record must last from opening to closing. A second EnterScreenMode on it
 * would overwrite the saved mode. Texts are rebuilt from the text areas' own state, with no pixels
 * saved.
 */
#include "Src/systemscreen.h"

#include "Base/InputManager.h"
#include "Draw/Graphic.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/appinitialize.h"
#include "Src/bitmapfont.h"
#include "Src/compositor.h"
#include "Src/layer.h"
#include "Src/message.h"
#include "Src/objectwindow.h"
#include "Src/textarea.h"

namespace {

constexpr RECT kWholeScreen{0, 0, 800, 600};
// The message window's text area, as the start-up places it.
constexpr RECT kMessageArea{80, 493, 80 + 640, 493 + 101};
constexpr int kTextPitch = 24;

// Draws a text area's whole text again as it stands, without recording it as drawn.
void RedrawText(CTextArea& text) {
    // With recording left on, ShowAll would append the same characters to the drawn-text record
    // again.
    text.SetRecordDrawnText(0);
    text.ResetPen();
    text.ShowAll();
    text.SetRecordDrawnText(1);
}

}  // namespace

bool ScreenChangePending() { return g_GameState.screenChanging != 0; }

int PauseForScreen(SystemScreen* screen, TaskCallback task, const char* name) {
    // CollectTasks appends, so old ids must go first. The screen's own task is registered after
    // the collection, or it would be paused with the rest.
    screen->paused.clear();
    g_TaskList.CollectTasks(&screen->paused);
    PauseTasks(&g_TaskList, &screen->paused);
    if (g_TaskList.Regist(task, nullptr, TASK_RUN, 0) == -1) {
        ResumeAfterScreen(screen);
        LogTaskRegistFailure(name);
        return 0;
    }
    return 1;
}

void EnterScreenMode(SystemScreen* screen, int32_t mode) {
    screen->savedMode = g_GameState.mode;
    g_GameState.mode = mode;
    screen->savedRunFlag = g_ScriptEngine.runFlag ? 1 : 0;
    g_ScriptEngine.runFlag = 0;
}

void ResumeAfterScreen(SystemScreen* screen) {
    ResumeTasks(&g_TaskList, &screen->paused);
    screen->paused.clear();
}

void LeaveScreenMode(SystemScreen* screen) {
    g_GameState.mode = screen->savedMode;
    if (screen->savedRunFlag) g_ScriptEngine.runFlag = 1;
}

CObjectWindow* LoadScreenWindow(int id) {
    if (!LoadObjectWindow(g_GrpArchive, id)) return nullptr;
    return GetObjectWindow(id);
}

void CloseScreenWindow(int id, CLayer* layer) {
    CObjectWindow* window = GetObjectWindow(id);
    if (!window) return;
    window->Show(layer, 0);
    DeleteObjectWindow(id);
}

void InvalidateWholeScreen() {
    if (g_Compositor) g_Compositor->GetDirtyList()->Add(&kWholeScreen);
}

void ClearTextLayer() {
    if (!g_Layer4 || !g_Layer4->GetSurface()) return;
    CLayerTextLink link(g_Layer4);
    // Announced before the fill, because a texture takes the rectangle with its next lock only.
    link.BeginTextRect(&kWholeScreen);
    g_Layer4->GetSurface()->Fill(0, nullptr);
    link.TextRectCleared(&kWholeScreen);
}

bool ScreenInputLatched(int vk) { return g_InputManager && g_InputManager->IsPressed(vk); }

int ShownChoiceCount() {
    const int n = g_GameState.choiceCount;
    // Keeps the index into g_ChoiceTexts below CHOICE_COUNT: -1 gives 0, 12 gives 8.
    return n < 0 ? 0 : n > CHOICE_COUNT ? CHOICE_COUNT : n;
}

void RedrawScreenTexts() {
    for (int i = 0; i < ShownChoiceCount(); ++i) RedrawText(g_ChoiceTexts[i]);
    if (!g_NameText.GetText().empty()) RedrawText(g_NameText);
    const std::string drawn = g_MessageText.GetDrawnText();
    if (drawn.empty()) return;
    // A stand-in area shows what the player has seen of the message; the message itself
    // keeps its place in the reveal and goes on from there.
    CTextArea shown;
    shown.Attach(&g_BitmapFont, g_Layer4);
    // Needs the font from Attach, and must precede SetText, which breaks lines by this width. With
    // glyphs no larger than the pitch, 640 / 24 gives 26 columns, so 25 characters a line, and the
    // 16 pixels left over put the origin at x = 88.
    shown.SetArea(kMessageArea.left, kMessageArea.top, kMessageArea.right, kMessageArea.bottom, kTextPitch, kTextPitch);
    COLORREF colour = 0;
    g_MessageText.GetTextColor(&colour);
    shown.SetTextColor(colour);
    g_MessageText.GetEdgeColor(&colour);
    shown.SetEdgeColor(colour);
    shown.SetText(drawn.c_str());
    shown.ShowAll();
}
