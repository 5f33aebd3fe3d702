// The variable commands (copy, fill, sort), the system data files and the game-state
// commands, as bodies and through the script engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Win32.h"
#include "Script/ArcFormat.h"
#include "Script/YxAssembler.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/config.h"
#include "Src/sysdata.h"
#include "support/TempDir.h"

namespace {

void SetVars(int first, std::vector<int16_t> values) {
    for (size_t i = 0; i < values.size(); ++i) g_ScriptVars[first + int(i)] = values[i];
}
std::vector<int16_t> Vars(int first, int count) {
    return std::vector<int16_t>(g_ScriptVars + first, g_ScriptVars + first + count);
}

class SysData : public testing::Test {
protected:
    void SetUp() override { yxFillVars(0, 0, 10000); }
    TempDir dir_;
};

TEST_F(SysData, FillCopyAndSortTouchOnlyTheirRange) {
    SetVars(3, {5, -1, 0, 7});
    VarFill(20, 9, 0);  // count 0: nothing
    EXPECT_EQ(Vars(20, 1), std::vector<int16_t>{0});
    VarFill(20, 9, 2);
    EXPECT_EQ(Vars(19, 4), (std::vector<int16_t>{0, 9, 9, 0}));
    // Sorting copies first; -1 sorts below 0 (signed), descending reverses.
    VarSort(100, 3, 3, 0);
    EXPECT_EQ(Vars(100, 4), (std::vector<int16_t>{-1, 0, 5, 0}));
    VarSort(100, 3, 4, 1);
    EXPECT_EQ(Vars(100, 4), (std::vector<int16_t>{7, 5, 0, -1}));
    EXPECT_EQ(Vars(3, 4), (std::vector<int16_t>{5, -1, 0, 7}));  // the source stays
    // Overlapping copy reads as if through a buffer.
    SetVars(50, {1, 2, 3, 4});
    VarCopy(51, 50, 3);
    EXPECT_EQ(Vars(50, 4), (std::vector<int16_t>{1, 1, 2, 3}));
    // A range past variable 9999 touches nothing at all.
    g_ScriptVars[9999] = 4;
    EXPECT_EQ(VarFill(9998, 1, 5), 1);
    EXPECT_EQ(VarCopy(9999, 0, 2), 1);
    EXPECT_EQ(VarSort(9999, 3, 2, 0), 1);
    EXPECT_EQ(g_ScriptVars[9998], 0);
    EXPECT_EQ(g_ScriptVars[9999], 4);
}

TEST_F(SysData, SystemDataRoundTripsAsRawLittleEndianValues) {
    SetVars(10, {1, -2, 0x1234, 0, 32767});
    ASSERT_EQ(SaveSystemData("SYSDATA.DAT", 10, 5), 1);
    const std::string bytes = dir_.Read("SYSDATA.DAT");
    EXPECT_EQ(bytes, std::string("\x01\x00\xFE\xFF\x34\x12\x00\x00\xFF\x7F", 10));
    EXPECT_EQ(LoadSystemData("SYSDATA.DAT", 200, 5), 1);
    EXPECT_EQ(Vars(200, 5), Vars(10, 5));
    // Asking for more than the file holds fails and changes nothing.
    SetVars(300, {8, 8, 8, 8, 8, 8});
    EXPECT_EQ(LoadSystemData("SYSDATA.DAT", 300, 6), 0);
    EXPECT_EQ(Vars(300, 6), (std::vector<int16_t>(6, 8)));
    struct Case {
        const char* name;
        int first, count;
    };
    EXPECT_EQ(LoadSystemData("MISSING.DAT", 300, 1), 0);
    // Empty counts, ranges outside the variables and names that leave the game folder fail
    // both ways without touching a variable or a file.
    for (const Case& c : {Case{"SYSDATA.DAT", 300, 0}, Case{"SYSDATA.DAT", 9998, 5},
                          Case{"..\\SYSDATA.DAT", 300, 1}, Case{"/tmp/SYSDATA.DAT", 300, 1}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadSystemData(c.name, c.first, c.count), 0);
        EXPECT_EQ(SaveSystemData(c.name, c.first, c.count), 0);
    }
    EXPECT_EQ(Vars(300, 6), (std::vector<int16_t>(6, 8)));
    EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path() / "SYSDATA.DAT"));
    EXPECT_EQ(dir_.Read("SYSDATA.DAT").size(), 10u);
}

// The commands as a script calls them: arguments from a0-a2, strings by number.
TEST_F(SysData, TheCommandsReadTheirArgumentsFromTheScript) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(YxAssemble(R"(.magic "YX02"
.label main
    sys VarFill 3, 6, 3
    sys VarSort 100, 3, 1
    sys SaveSystemData "SAVEDATA.DAT", 3, 3
    sys LoadSystemData "SAVEDATA.DAT", 50, 3
    sys GetDisplayMode
    mov v60, a0
    sys SetInGameFlag 1
    exit
)",
                           image, error))
        << error;
    std::vector<uint8_t> archive;
    ASSERT_TRUE(BuildDirectoryArchive({{"main.YX", image}}, archive));
    dir_.Write("Data/SCR.ARC", std::string(archive.begin(), archive.end()));
    g_SysConfig.DrawMode = 1;
    g_GameState.inGame = 0;
    ASSERT_EQ(g_ScriptEngine.Open("Data\\SCR.ARC", "main", nullptr), 1);
    for (int i = 0; i < 20 && g_ScriptEngine.Step() != 1; ++i) {
    }
    g_ScriptEngine.Close();
    EXPECT_EQ(Vars(3, 3), (std::vector<int16_t>{6, 6, 6}));
    EXPECT_EQ(Vars(100, 3), (std::vector<int16_t>{6, 6, 6}));  // three values from variable 3
    EXPECT_EQ(Vars(50, 3), (std::vector<int16_t>{6, 6, 6}));
    EXPECT_EQ(g_ScriptVars[60], 1);
    EXPECT_EQ(g_GameState.inGame, 1);
}

}  // namespace
