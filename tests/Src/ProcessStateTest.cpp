// What every test leaves as it found it comes back whole after a test has changed all of it,
// and nothing it queued is left.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Platform/TestUser.h"
#include "Platform/Win32.h"
#include "Script/yx.h"
#include "Src/GameState.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/config.h"
#include "Src/tasklist.h"
#include "support/ProcessState.h"

namespace fs = std::filesystem;

namespace {

constexpr char kAddedVariable[] = "SP_PROCESS_STATE_TEST_ADDED";

}  // namespace

TEST(ProcessState, PutsBackTheFolderEnvironmentInputAndGameRecords) {
    // The name must be free beforehand: Restore then has to remove the variable, not merely give
    // it back an old value.
    ASSERT_EQ(getenv(kAddedVariable), nullptr);
    const char* home = getenv("HOME");
    // Copied into a string because the setenv of HOME below may invalidate the pointer getenv
    // returned; an unset HOME is held as "".
    const std::string homeBefore = home ? home : "";
    const fs::path folder = fs::current_path();
    BYTE keys[256];
    ASSERT_TRUE(GetKeyboardState(keys));
    POINT cursor{};
    ASSERT_TRUE(GetCursorPos(&cursor));
    // ShowCursor returns the count after its change, so one is taken off to get the count before
    // it: from 0, TRUE returns 1 and shown is 0. The FALSE call that follows undoes the increment.
    const int shown = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    const GameState state = g_GameState;
    const ConfigData config = g_Config;
    const SysConfigData sysConfig = g_SysConfig;
    const int16_t var = g_ScriptVars[100];
    const int32_t arg = g_ScriptArgs[3];
    const int32_t reg = g_ScriptRegs[2];
    const SoundChannel bgm = g_BgmBuffer[3];

    processstate::ProcessState kept;
    // Has to come after the readings above and before the first change below, or the comparisons
    // at the end would not be against the state that was taken.
    kept.Take();
    fs::current_path(fs::temp_directory_path());
    setenv(kAddedVariable, "1", 1);
    setenv("HOME", "/nowhere", 1);
    BYTE held[256] = {};
    held[VK_CONTROL] = 0x81;  // held down, toggled
    plat::test::SetKeyboardState(held);
    // Shows that the key change really took hold; without it the later comparison of the keys
    // could pass with nothing restored.
    ASSERT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
    plat::test::SetCursorScreenPos(POINT{cursor.x + 400, cursor.y + 200});
    // Leaves a quit message pending, which the PeekMessageA below would fetch if Restore left it.
    PostQuitMessage(3);
    ASSERT_EQ(g_TaskList.Count(), 0u);
    ASSERT_GT(g_TaskList.Regist([](int32_t, int32_t*, void*) -> int32_t { return 1; }, nullptr, 0, 0), 0);
    ShowCursor(FALSE);
    ShowCursor(FALSE);
    g_GameState.skipMode = 1;
    g_GameState.mode = MODE_MOVIE;
    g_Config.SkipNoLook = 7;
    g_SysConfig.DrawMode = 9;
    // The sum is an int and the cast wraps it, so 32767 becomes -32768 and still differs from var.
    g_ScriptVars[100] = int16_t(var + 1);
    g_ScriptArgs[3] = arg + 1;
    g_ScriptRegs[2] = reg + 1;
    // Differs from the old value whatever it was, since no integer equals one minus itself: 0
    // becomes 1 and 1 becomes 0.
    g_BgmBuffer[3].playing = 1 - bgm.playing;
    kept.Restore();

    EXPECT_EQ(fs::current_path(), folder);
    EXPECT_EQ(getenv(kAddedVariable), nullptr);
    // Asked for again, as the earlier pointer may be stale after the environment changed.
    home = getenv("HOME");
    EXPECT_EQ(home ? home : "", homeBefore);
    BYTE after[256];
    ASSERT_TRUE(GetKeyboardState(after));
    EXPECT_EQ(std::memcmp(after, keys, sizeof keys), 0);
    POINT cursorAfter{};
    ASSERT_TRUE(GetCursorPos(&cursorAfter));
    EXPECT_EQ(cursorAfter.x, cursor.x);
    EXPECT_EQ(cursorAfter.y, cursor.y);
    EXPECT_EQ(ShowCursor(TRUE) - 1, shown);
    ShowCursor(FALSE);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "nothing left queued";
    EXPECT_EQ(g_TaskList.Count(), 0u) << "no task left running";
    // Compares the whole record, so a change to a field this test never touched would show as
    // well.
    EXPECT_EQ(std::memcmp(&g_GameState, &state, sizeof state), 0);
    EXPECT_EQ(std::memcmp(&g_Config, &config, sizeof config), 0);
    EXPECT_EQ(std::memcmp(&g_SysConfig, &sysConfig, sizeof sysConfig), 0);
    EXPECT_EQ(g_ScriptVars[100], var);
    EXPECT_EQ(g_ScriptArgs[3], arg);
    EXPECT_EQ(g_ScriptRegs[2], reg);
    EXPECT_EQ(std::memcmp(&g_BgmBuffer[3], &bgm, sizeof bgm), 0);
}
