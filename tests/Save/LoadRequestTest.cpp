// The load request the load screen posts to the main window: a save that loads, one that is
// damaged (the game goes on) and one that breaks after the reset (the program ends), each
// telling the scenario that it restarted after a load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/TestClock.h"
#include "Platform/TestUser.h"
#include "SaveFixture.h"
#include "Src/mainwndproc.h"

namespace {

constexpr char kFolder[] = "Save\\Folder01";

class LoadRequest : public ::testing::Test, public savefixture::Game {
protected:
    void SetUp() override {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = MainWndProc;
        wc.lpszClassName = "LoadRequestTest";
        RegisterClassExA(&wc);
        g_hWnd = CreateWindowExA(0, "LoadRequestTest", g_Title, WS_VISIBLE | WS_CAPTION, 0, 0, 800, 600, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(g_hWnd, nullptr);
        ASSERT_TRUE(OpenScript());
        ASSERT_EQ(SubGrpLoad(0, "bg\\day.bmp", 0), 1);
        ASSERT_EQ(g_MessageLog.Add(1, "main", "", "saved page", ""), 1);
        ASSERT_EQ(g_ScriptEngine.Step(), 0);
        ASSERT_EQ(WriteSaveFile("Save\\Folder01\\save04.dat", ""), 1);
        g_MessageLog.Clear();
        g_ScriptVars[VAR_RESTART_REASON] = 0;
    }
    void TearDown() override {
        if (g_hWnd && IsWindow(g_hWnd)) DestroyWindow(g_hWnd);
        g_hWnd = nullptr;
    }
    LRESULT Request(long slot) {
        return SendMessageA(g_hWnd, WM_LOADSAVE, reinterpret_cast<WPARAM>(kFolder), LPARAM(slot));
    }

    plat::TestClock clock_;
    plat::test::ScriptedMessageBoxes boxes_;
};

}  // namespace

TEST_F(LoadRequest, ASaveThatLoadsShowsNothing) {
    EXPECT_EQ(Request(4), 0);
    EXPECT_TRUE(boxes_.calls().empty());
    EXPECT_EQ(g_MessageLog.GetCount(), 1);
    EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 1);
    EXPECT_EQ(g_FrameInterrupt, 1);
    EXPECT_TRUE(IsWindow(g_hWnd));
}

TEST_F(LoadRequest, ADamagedSaveFailsAndTheGameGoesOn) {
    std::filesystem::resize_file(dir.path() / "Save" / "Folder01" / "save04.dat", 5000);
    EXPECT_EQ(Request(4), 0);
    ASSERT_EQ(boxes_.calls().size(), 1u);
    EXPECT_EQ(boxes_.calls()[0].text, "ロード処理に失敗しました。");
    EXPECT_EQ(boxes_.calls()[0].type, UINT(MB_ICONERROR));
    EXPECT_EQ(g_MessageLog.GetCount(), 0);
    EXPECT_EQ(g_SubGrps[0]->loaded, 1);
    EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 1);
    EXPECT_TRUE(IsWindow(g_hWnd));
    // An empty slot fails the same way.
    EXPECT_EQ(Request(5), 0);
    EXPECT_EQ(boxes_.calls().size(), 2u);
}

TEST_F(LoadRequest, ASaveWhosePictureIsGoneEndsTheProgram) {
    std::filesystem::remove(Data("bg\\day.bmp"));
    SubGrpLoad(0, "", 0);  // the cache lets the image go
    EXPECT_EQ(Request(4), 0);
    ASSERT_EQ(boxes_.calls().size(), 1u);
    EXPECT_EQ(boxes_.calls()[0].text, "ロード処理中に復旧不可能なエラーが発生しました。");
    EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 1);
    EXPECT_FALSE(IsWindow(g_hWnd));
}
