// The layer's button and keyboard-focus helpers over its region map and the cursor.
#include "Base/InputManager.h"
#include "Src/layer.h"

namespace {

// The cursor in client coordinates; false without an input manager or a cursor position.
bool Cursor(int* x, int* y) {
    *x = *y = -1;
    return g_InputManager && g_InputManager->GetMousePos(x, y);
}

}  // namespace

int CLayer::HitTestCursor() {
    if (!m_inputEnabled) return 0;
    int x, y;
    if (!Cursor(&x, &y)) return 0;
    return m_regions.HitTest(x, y, 1);
}

uint8_t CLayer::FocusPrev() {
    int x, y;
    if (Cursor(&x, &y)) m_regions.HitTest(x, y, 1);
    return m_regions.SelectPrev();
}

uint8_t CLayer::FocusNext() {
    int x, y;
    if (Cursor(&x, &y)) m_regions.HitTest(x, y, 1);
    return m_regions.SelectNext();
}

void CLayer::GetFocusPoint(int* x, int* y) {
    if (m_regions.GetSelectedRect(nullptr, nullptr, nullptr, nullptr))
        m_regions.GetSelectedPoint(x, y);
}
