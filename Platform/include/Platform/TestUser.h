// Hooks of the user area that only tests use: input injected through the same path as the
// desktop's events, message boxes and dialogs answered by the test, the desktop's metrics, and a call at
// every message retrieval (so that a test can act from inside a running message loop).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/WinTypes.h"

namespace plat::test {

// Input, queued as desktop events for the window and taken by the next message retrieval.
// Client coordinates are mapped to the window's pixels as the window lays them out.
void InjectKey(HWND hwnd, int vk, bool down, bool repeat = false, bool rightSide = false);
void InjectButton(HWND hwnd, int button /*1 left, 2 right, 3 middle*/, bool down, int clientX,
                  int clientY);
void InjectButtonAt(HWND hwnd, int button, bool down, int pixelX, int pixelY);  // window pixels
void InjectMove(HWND hwnd, int clientX, int clientY);
void InjectMoveAt(HWND hwnd, int pixelX, int pixelY);
void InjectWheel(HWND hwnd, int steps);  // positive: away from the player
void InjectFocus(HWND hwnd, bool gained);
void InjectClose(HWND hwnd);  // the frame's close button
// Text as the desktop's text input delivers it (what a keyboard or input method commits).
void InjectText(HWND hwnd, const char* utf8);
void InjectMinimize(HWND hwnd);
void InjectRestore(HWND hwnd);

// The state of every key and mouse button as GetKeyboardState reports it (256 bytes: bit 7
// down, bit 0 toggled), set whole, so that a test can put back the keyboard it found.
void SetKeyboardState(const BYTE* keys);
// The cursor's desktop position as GetCursorPos reports it, set without moving the mouse over
// any window (no event comes of it), so that a test can put back where it found the cursor.
void SetCursorScreenPos(POINT p);

// The desktop as GetSystemMetrics and the display's information context report it.
void SetDesktop(int width, int height, int bpp);
void ClearDesktop();

// Drops every message posted and not yet taken (WM_QUIT too) and the desktop events not yet
// made messages (the mouse moves of SetCursorPos, say), so that a test leaves nothing queued
// for the next one to take.
void DiscardQueued();

// Called at the start of every PeekMessageA and GetMessageA (also inside nested loops).
using RetrievalHook = void (*)(void* ctx);
void SetRetrievalHook(RetrievalHook hook, void* ctx);

// Where the menu bar lays out an item, in window pixels: the bar's entry (item < 0) or an
// item of that entry's menu as it opens. False when there is no such item.
bool MenuItemRect(HWND hwnd, int barIndex, int item, RECT* out);

// Message boxes: while one of these lives, MessageBoxA shows nothing and takes the next
// queued answer (the box's default button when none is left) and records the call.
struct MessageBoxCall {
    HWND owner;
    std::string text;     // system code page, as passed
    std::string caption;  // system code page, as passed
    UINT type;
    int answer;
};
class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    void Answer(int id) { answers_.push_back(id); }
    const std::vector<MessageBoxCall>& calls() const { return calls_; }
    // Runs while each box is up, before it is answered: what the box's own message loop
    // would let happen meanwhile (painting, say).
    void WhileShown(std::function<void()> f) { whileShown_ = std::move(f); }

    // Used by the layer.
    int Take(HWND owner, const char* text, const char* caption, UINT type);

private:
    std::vector<int> answers_;
    std::vector<MessageBoxCall> calls_;
    std::function<void()> whileShown_;
};

// Dialogs: while one of these lives, DialogBoxParamA shows nothing. It builds the dialog
// and its controls and runs WM_INITDIALOG as always, then takes the next queued answer: the
// text is typed into the first edit control as the desktop's text input would deliver it
// (replacing the selection that the initial focus made), then the button is pressed. With
// no answer left the default button is pressed. A press the procedure does not end the
// dialog on is followed by Esc (IDCANCEL); a dialog still open after that ends with -1.
struct DialogAnswer {
    int button;
    std::string typedUtf8;
};
struct DialogCall {
    UINT templateId;
    std::string caption;      // system code page
    RECT windowRect;          // after WM_INITDIALOG, desktop coordinates
    std::string initialEdit;  // the first edit control's text after WM_INITDIALOG
    std::string finalEdit;    // and when the dialog ended (system code page)
    INT_PTR result;
};
class ScriptedDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void Answer(int button, std::string typedUtf8 = std::string()) {
        answers_.push_back(DialogAnswer{button, std::move(typedUtf8)});
    }
    const std::vector<DialogCall>& calls() const { return calls_; }

    // Used by the layer.
    bool Next(DialogAnswer* out);
    void Record(const DialogCall& call) { calls_.push_back(call); }

private:
    std::vector<DialogAnswer> answers_;
    std::vector<DialogCall> calls_;
};

}  // namespace plat::test
