// What the system screens (popup, hidden message window, message log, save, load and
// config screens) share: the protocol by which each opens and closes, and the redraw of
// the message window's texts after a screen cleared the text layer.
//
// Opening: nothing while a screen change is prepared (g_GameState.screenChanging); else the
// screen's window is loaded and shown, the running tasks that are not TASK_NOPAUSE are
// paused and the screen's task is registered, the game mode is saved and replaced, and the
// script's run flag is saved and cleared. Closing undoes all of it. One system screen is
// open at a time.
#pragma once

#include <cstdint>

#include "Src/tasklist.h"

class CLayer;
class CObjectWindow;

// One open screen's record: the tasks it paused (by id) and what it replaced.
struct SystemScreen {
    TaskCollection paused;
    int32_t savedMode = 0;
    int32_t savedRunFlag = 0;
};

// The opening check: true while a screen change is prepared, when an opener does nothing.
bool ScreenChangePending();
// Pauses the running tasks and registers the screen's task (no data, no flags). When the
// registration fails the tasks run again, "ＴＣＢレジスト：<name>()" goes to the error log
// and the result is 0.
int PauseForScreen(SystemScreen* screen, TaskCallback task, const char* name);
// Saves and replaces the game mode, saves and clears the script's run flag.
void EnterScreenMode(SystemScreen* screen, int32_t mode);
// Resumes the paused tasks and empties the list.
void ResumeAfterScreen(SystemScreen* screen);
// Puts the game mode and the run flag back as they were at opening.
void LeaveScreenMode(SystemScreen* screen);

// Loads a fixed window from the graphics archive: the window, or null.
CObjectWindow* LoadScreenWindow(int id);
// Hides and deletes a loaded window (nothing when it is not loaded).
void CloseScreenWindow(int id, CLayer* layer);

// The text layer (layer 4) emptied to transparent, and the whole screen marked for drawing.
void ClearTextLayer();

// After the text layer was cleared: the shown choice texts, the name and the part of the
// message drawn so far are drawn again, without adding to their drawn-text records. The
// message keeps its reveal position.
void RedrawScreenTexts();

// The whole 800 x 600 screen to the compositor's dirty list.
void InvalidateWholeScreen();

// The screens' input: whether the key or button is latched for this frame.
bool ScreenInputLatched(int vk);
// The number of choice plates shown (g_GameState.choiceCount within 0 to 8).
int ShownChoiceCount();
