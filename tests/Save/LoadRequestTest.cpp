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

namespace {

// A command that asks for the load while the step runs, as a load screen opened inside a
// text event script's nested wait does.
ScriptVm* g_machineAfterRequest = nullptr;
int32_t RequestFromCommand(ScriptVm*, int32_t, int32_t, CScriptEngine* engine) {
    SendMessageA(g_hWnd, WM_LOADSAVE, reinterpret_cast<WPARAM>(kFolder), 4);
    g_machineAfterRequest = engine->GetMachine();
    return 1;
}

}  // namespace

TEST_F(LoadRequest, ARequestDuringAStepWaitsForTheStepToReturn) {
    ASSERT_TRUE(OpenScript(".label main\n cmd 0x102\n sys 0x101 9\n"));
    static const SyscallEntry kTable[] = {{0x102, RequestFromCommand}, {SYS_TABLE_END, nullptr}};
    g_ScriptEngine.RegistSyscalls(kTable);
    ScriptVm* running = g_ScriptEngine.GetMachine();
    EXPECT_EQ(g_ScriptEngine.Step(), 0);
    EXPECT_EQ(g_machineAfterRequest, running) << "the engine stays open under the running step";
    EXPECT_TRUE(IsLoadPending());
    EXPECT_EQ(g_EndNestedWaits, 1);
    EXPECT_EQ(g_MessageLog.GetCount(), 0);
    RunPendingLoad();
    EXPECT_FALSE(IsLoadPending());
    EXPECT_EQ(g_EndNestedWaits, 0);
    EXPECT_TRUE(boxes_.calls().empty());
    EXPECT_EQ(g_MessageLog.GetCount(), 1);
    EXPECT_EQ(g_ScriptVars[VAR_RESTART_REASON], 1);
    RunPendingLoad();  // nothing more to do
    EXPECT_EQ(g_MessageLog.GetCount(), 1);
}
