// The message window on layer 3 of the real layer chain, in both drawing modes: its frame
// and buttons reach the presented frame, and a button's new state shows after the refresh.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Draw/DirectDraw.h"
#include "Draw/kvlCDirect3D.h"
#include "Platform/DisplayHooks.h"
#include "Src/GameState.h"
#include "Src/compositor.h"
#include "Src/message.h"
#include "WindowFixture.h"
#include "support/DisplayWindow.h"

namespace {

template <class Display>
struct Screen : TestDisplay<Display> {
    bool Create() {
        std::memset(&g_GameState, 0, sizeof g_GameState);
        return this->Open() && this->display->InitWindowMode() && LayerInitialize() == 1;
    }
    ~Screen() {
        DeleteAllObjectWindows();
        LayerCleanup();
    }
    // One frame drawn and presented.
    std::vector<uint32_t> Frame() {
        EXPECT_EQ(g_Compositor->Update(), 1);
        EXPECT_EQ(g_Compositor->Present(), 1);
        EXPECT_TRUE(this->display->Present());
        return TestDisplay<Display>::Frame();
    }
};

// The blue level of a presented pixel: the test images carry their row there.
int Blue(const std::vector<uint32_t>& f, int x, int y) { return int(f[size_t(y) * 800 + x] & 0xFF); }

template <class Display>
void DrawsTheMessageWindow(int drawMode) {
    windowfixture::Game game(drawMode);
    windowfixture::WriteMessageWindow(game);
    Screen<Display> screen;
    ASSERT_TRUE(screen.Create());
    ASSERT_EQ(LoadObjectWindow(nullptr, WINDOW_MESSAGE), WINDOW_MESSAGE);
    ASSERT_EQ(GetObjectWindow(WINDOW_MESSAGE)->Show(g_Layer3, 1), 1);

    std::vector<uint32_t> f = screen.Frame();
    ASSERT_EQ(f.size(), 800u * 600u);
    EXPECT_NEAR(Blue(f, 100, 460), 10, 2);  // the frame's row 10
    EXPECT_NEAR(Blue(f, 610, 465), 5, 2);   // button 1100, normal band, row 5
    EXPECT_NEAR(Blue(f, 700, 465), 5, 2);   // button 1102
    EXPECT_EQ(f[100 * 800 + 100] & 0xFFFFFF, 0u);  // nothing above the window

    SkipModeOn();
    f = screen.Frame();
    EXPECT_NEAR(Blue(f, 700, 465), 45, 2);  // 1102 selected: rows 40 to 59
    EXPECT_NEAR(Blue(f, 610, 465), 65, 2);  // 1100 greyed: rows 60 to 79
    SkipModeOff();
    f = screen.Frame();
    EXPECT_NEAR(Blue(f, 700, 465), 5, 2);

    GetObjectWindow(WINDOW_MESSAGE)->Show(g_Layer3, 0);
    f = screen.Frame();
    EXPECT_EQ(f[460 * 800 + 100] & 0xFFFFFF, 0u);
}

TEST(MessageWindowDraw, Direct3D) { DrawsTheMessageWindow<CDirect3D>(0); }
TEST(MessageWindowDraw, Emulation2D) { DrawsTheMessageWindow<CDirectDraw>(1); }

}  // namespace
