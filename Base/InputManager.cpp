/*
 * Keeps a 256-entry table of latched keys and converts the cursor position between client and
 * screen coordinates. IsKeyDown bypasses the table and asks the system, so the two can disagree
 * once a latch has been cleared.
 */
#include "Base/InputManager.h"

#include <cstring>

CInputManager* g_InputManager = nullptr;

CInputManager::CInputManager(HWND window) : hwnd(window), cursorCount(0) { Clear(); }

// The code is masked as IsPressed masks it, so that no code can write outside the table.
void CInputManager::KeyDown(int vk) { state[vk & 255] = 1; }
void CInputManager::KeyUp(int vk) { state[vk & 255] = 0; }

void CInputManager::Clear() { std::memset(state, 0, sizeof state); }

int CInputManager::GetMousePos(int* x, int* y) {
    if (!hwnd) return 0;
    POINT p;
    // Both calls must succeed before x or y is written.
    if (!GetCursorPos(&p) || !ScreenToClient(hwnd, &p)) return 0;
    if (x) *x = p.x;
    if (y) *y = p.y;
    return 1;
}

int CInputManager::SetMousePos(int x, int y) {
    if (!hwnd) return 0;
    POINT p{x, y};
    if (!ClientToScreen(hwnd, &p) || !SetCursorPos(p.x, p.y)) return 0;
    return 1;
}

int CInputManager::ShowCursor(BOOL show) {
    // The :: picks the system function; without it the method would call itself.
    cursorCount = ::ShowCursor(show);
    return cursorCount;
}

int IsKeyDown(int vk) {
    BYTE keys[256];
    if (!GetKeyboardState(keys)) return 0;
    return (keys[vk & 255] & 0x80) ? 1 : 0;
}
