// Latched key and button states by virtual-key code, set and cleared by the window procedure
// and read by the tasks of the next frame step; the frame step clears them all.
#pragma once

#include "Platform/Win32.h"

class CInputManager {
public:
    explicit CInputManager(HWND window);

    void KeyDown(int vk);
    void KeyUp(int vk);
    void LButtonDown() { state[VK_LBUTTON] = 1; }
    void LButtonUp() { state[VK_LBUTTON] = 0; }
    void RButtonDown() { state[VK_RBUTTON] = 1; }
    void RButtonUp() { state[VK_RBUTTON] = 0; }
    int IsPressed(int vk) const { return state[vk & 255] != 0 ? 1 : 0; }
    // Consumes a press so that no later task in the same pass sees it.
    void ClearKey(int vk) { state[vk & 255] = 0; }
    void Clear();

    // The cursor in the window's client coordinates; 0 (outputs untouched) on failure.
    int GetMousePos(int* x, int* y);
    // Moves the cursor to the client position; 0 when the window is null or a call fails.
    int SetMousePos(int x, int y);
    // ShowCursor with the argument; the returned display counter is kept and returned.
    int ShowCursor(BOOL show);

private:
    HWND hwnd;
    int cursorCount;
    BYTE state[256];
};

// Created by the start-up for the main window; null before and after.
extern CInputManager* g_InputManager;

// Whether the key is physically down (bit 7 of the thread's keyboard state for vk & 255).
int IsKeyDown(int vk);
