// Latched input through the window's messages: what a frame step sees of presses between
// frames, auto-repeat, the button aliases, the frame's clear.
#include <gtest/gtest.h>

#include "Base/InputManager.h"

namespace {

// The window procedure's part: down and up messages straight into the latches.
void Key(CInputManager& in, int vk, bool down) { down ? in.KeyDown(vk) : in.KeyUp(vk); }

}  // namespace

TEST(InputManager, PressAndReleaseBetweenFramesIsNotSeen) {
    CInputManager in(nullptr);
    Key(in, VK_SPACE, true);
    Key(in, VK_SPACE, false);
    EXPECT_EQ(in.IsPressed(VK_SPACE), 0);
    in.LButtonDown();
    in.LButtonUp();
    EXPECT_EQ(in.IsPressed(VK_LBUTTON), 0);
}

TEST(InputManager, AutoRepeatReadsAsPressedInEachFrameAfterARepeat) {
    CInputManager in(nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        Key(in, VK_RETURN, true);  // the first press, then one repeat before every frame
        EXPECT_EQ(in.IsPressed(VK_RETURN), 1) << "frame " << frame;
        in.Clear();  // the end of the frame step
    }
    // No repeat came: the key still held reads 0 until its next down message.
    EXPECT_EQ(in.IsPressed(VK_RETURN), 0);
}

TEST(InputManager, CodesAreTakenModulo256) {
    CInputManager in(nullptr);
    in.LButtonDown();
    EXPECT_EQ(in.IsPressed(0x101), 1);
    in.RButtonDown();
    EXPECT_EQ(in.IsPressed(0x202), 1);
    // Down and up mask the code as the reads do: no code writes outside the table.
    in.KeyDown(0x141);
    EXPECT_EQ(in.IsPressed('A'), 1);
    in.KeyUp(0x141 + 256);
    EXPECT_EQ(in.IsPressed('A'), 0);
    in.KeyDown(-1);
    EXPECT_EQ(in.IsPressed(255), 1);
    in.ClearKey(255 + 512);
    EXPECT_EQ(in.IsPressed(255), 0);
}

TEST(InputManager, ClearEmptiesEveryLatch) {
    CInputManager in(nullptr);
    for (int vk = 0; vk < 256; ++vk) in.KeyDown(vk);
    in.Clear();
    for (int vk = 0; vk < 256; ++vk) EXPECT_EQ(in.IsPressed(vk), 0) << vk;
}

TEST(InputManager, CursorCallsFailWithoutAWindow) {
    CInputManager in(nullptr);
    int x = -7, y = -7;
    EXPECT_EQ(in.GetMousePos(&x, &y), 0);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
    EXPECT_EQ(in.SetMousePos(1, 2), 0);
}

TEST(InputManager, ShowCursorKeepsTheDisplayCounter) {
    CInputManager in(nullptr);
    EXPECT_EQ(in.ShowCursor(FALSE), -1);
    EXPECT_EQ(in.ShowCursor(FALSE), -2);
    EXPECT_EQ(in.ShowCursor(TRUE), -1);
}
