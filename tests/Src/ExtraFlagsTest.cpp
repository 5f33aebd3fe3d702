// The image unlock flags: the key set from the script "extra", names reduced to upper-case
// file names, the kana codec, and the section flag of SYSCONFIG.INI.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Win32.h"
#include "Script/ArcFormat.h"
#include "Script/YxAssembler.h"
#include "Src/ScriptEngine.h"
#include "Src/extraflags.h"
#include "support/TempDir.h"

namespace {

// Data/SCR.ARC with main (the given body) and extra, whose strings name the pictures.
void WriteScripts(const TempDir& dir, const std::string& mainBody) {
    const std::string extra = R"(.magic "YX02"
.string a "EV01.png"
.string b "ev02.PNG"
.string c "bg\ev03.png"
.string d "EV04.bmp"
.string e "ev01.png"
.label extra
    exit
)";
    std::vector<uint8_t> extraImage, mainImage;
    std::string error;
    ASSERT_TRUE(YxAssemble(extra, extraImage, error)) << error;
    ASSERT_TRUE(YxAssemble(".magic \"YX02\"\n.label main\n" + mainBody + "    exit\n", mainImage, error)) << error;
    std::vector<uint8_t> archive;
    ASSERT_TRUE(BuildDirectoryArchive({{"extra.YX", extraImage}, {"main.YX", mainImage}}, archive));
    dir.Write("Data/SCR.ARC", std::string(archive.begin(), archive.end()));
    std::filesystem::create_directories(dir.path() / "Save");
}

class ExtraFlagsTest : public testing::Test {
protected:
    void SetUp() override {
        WriteScripts(dir_, "");
        archive_.resize(size_t(arcGetHandleSize("Data\\SCR.ARC")));
        handle_ = arcOpen("Data\\SCR.ARC", archive_.data(), int(archive_.size()));
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override {
        if (handle_) arcClose(handle_);
    }
    TempDir dir_;
    std::vector<uint8_t> archive_;
    ArcHandle* handle_ = nullptr;
};

TEST_F(ExtraFlagsTest, TheKeysArePngNamesWithoutAFolder) {
    CExtraFlags flags(handle_, "extra");
    EXPECT_EQ(flags.Count(), 2u);  // EV01.PNG (named twice) and EV02.PNG
    flags.Set("cg\\ev01.bmp", 1);   // folder dropped, extension made .png
    EXPECT_EQ(flags.Get("ev01.bmp"), 0);  // Get keeps the extension it is given
    EXPECT_EQ(flags.Get("Ev01.Png"), 1);
    EXPECT_EQ(flags.Get("other\\EV01.PNG"), 1);
    flags.Set("ev03.png", 1);  // named with a folder in the script: not a key
    flags.Set("ev04.png", 1);
    EXPECT_EQ(flags.Get("ev03.png"), 0);
    EXPECT_EQ(flags.Get("ev04.png"), 0);
    EXPECT_EQ(flags.Count(), 2u);
    // A script that is not there gives no keys.
    CExtraFlags none(handle_, "nothing");
    EXPECT_EQ(none.Count(), 0u);
}

TEST_F(ExtraFlagsTest, TheFlagsSurviveTheSettingsFileAndLeaveItsOtherSections) {
    WritePrivateProfileStringA("SYSCONFIG", "DrawMode", "1", "Save\\SYSCONFIG.INI");
    {
        CExtraFlags flags(handle_, "extra");
        EXPECT_EQ(flags.Load("SYSCONFIG.INI"), 0);  // no section yet
        ASSERT_EQ(flags.Save("SYSCONFIG.INI"), 1);  // all 0: "val=" and nothing
    }
    EXPECT_NE(dir_.Read("Save/SYSCONFIG.INI").find("val=\r\n"), std::string::npos) << dir_.Read("Save/SYSCONFIG.INI");
    {
        CExtraFlags flags(handle_, "extra");
        EXPECT_EQ(flags.Load("SYSCONFIG.INI"), 0);  // an empty packed text
        flags.Set("ev01.png", 2);
        flags.Set("ev02.png", -7);
        ASSERT_EQ(flags.Save("SYSCONFIG.INI"), 1);
    }
    const std::string ini = dir_.Read("Save/SYSCONFIG.INI");
    EXPECT_EQ(ini.find("EV01"), std::string::npos) << "the names are packed";
    EXPECT_NE(ini.find("DrawMode=1"), std::string::npos);
    CExtraFlags flags(handle_, "extra");
    ASSERT_EQ(flags.Load("SYSCONFIG.INI"), 1);
    EXPECT_EQ(flags.Get("ev01.png"), 2);
    EXPECT_EQ(flags.Get("ev02.png"), -7);
}

// One start with the script "extra" missing must not cost the player the unlocks.
TEST_F(ExtraFlagsTest, WithoutAKeySetTheStoredUnlocksStay) {
    {
        CExtraFlags flags(handle_, "extra");
        flags.Set("ev01.png", 1);
        ASSERT_EQ(flags.Save("SYSCONFIG.INI"), 1);
    }
    const std::string stored = dir_.Read("Save/SYSCONFIG.INI");
    {
        CExtraFlags none(handle_, "nothing");  // no such script: no keys
        EXPECT_EQ(none.Save("SYSCONFIG.INI"), 0);
    }
    EXPECT_EQ(dir_.Read("Save/SYSCONFIG.INI"), stored);
    // The engine on an archive without the script "extra" closes without writing them.
    std::vector<uint8_t> mainImage, archive;
    std::string error;
    ASSERT_TRUE(YxAssemble(".magic \"YX02\"\n.label main\n    exit\n", mainImage, error)) << error;
    ASSERT_TRUE(BuildDirectoryArchive({{"main.YX", mainImage}}, archive));
    dir_.Write("Data/NOEXTRA.ARC", std::string(archive.begin(), archive.end()));
    ASSERT_EQ(g_ScriptEngine.Open("Data\\NOEXTRA.ARC", "main", nullptr), 1);
    g_ScriptEngine.Close();
    EXPECT_EQ(dir_.Read("Save/SYSCONFIG.INI"), stored);
    CExtraFlags flags(handle_, "extra");
    ASSERT_EQ(flags.Load("SYSCONFIG.INI"), 1);
    EXPECT_EQ(flags.Get("ev01.png"), 1);
}

TEST(ExtraFlagCodec, ALongTextComesBackWithOnlyTheLastBytesLowBitsLost) {
    struct Case {
        const char* list;
        char last;  // the final comma as it decodes: its lost low bits are zero
    };
    for (const Case& c : {Case{"A=1,", ','}, Case{"AB=1,", ' '}, Case{"ABC=1,", '\0'}, Case{",", ','}}) {
        SCOPED_TRACE(c.list);
        char packed[64] = {}, text[64];
        std::memset(text, 'x', sizeof text);
        EncodeFlagText(packed, sizeof packed, c.list);
        const size_t n = std::strlen(c.list);
        EXPECT_EQ(std::strlen(packed), (n * 8 - 1) / 6 * 2);  // the run that takes the last byte ends it
        DecodeFlagText(text, sizeof text, packed);
        EXPECT_EQ(std::string(text, n - 1), std::string(c.list, n - 1));
        EXPECT_EQ(text[n - 1], c.last);
        if (c.last) {
            EXPECT_EQ(text[n], '\0');
        }
    }
    // Empty texts write nothing at all.
    char untouched[4] = {'x', 'x', 'x', 'x'};
    EncodeFlagText(untouched, sizeof untouched, "");
    DecodeFlagText(untouched, sizeof untouched, "");
    EXPECT_EQ(untouched[0], 'x');
    // A character outside the table ends the text: what came before it stays.
    char packed[64] = {}, text[64] = {};
    EncodeFlagText(packed, sizeof packed, "ABCDEF=1,");
    packed[8] = 'Z';
    packed[9] = 'Z';
    DecodeFlagText(text, sizeof text, packed);
    EXPECT_EQ(std::string(text), "ABC");
}

// The engine makes the flags when it opens and writes them when it closes; the commands
// and the picture command reach them.
TEST(ExtraFlagsEngine, TheEngineOwnsTheFlagsAndTheCommandsUseThem) {
    TempDir dir;
    WriteScripts(dir, R"(    sys SetExtraFlag "ev02.png"
    sys GetExtraFlag "EV02.PNG"
    mov v10, a0
    mov v20, "ev01.png"
    mov v21, "ev02.png"
    mov v22, "ev09.png"
    sys CountExtraFlags 20, 3
    mov v11, a0
)");
    ASSERT_EQ(g_ScriptEngine.Open("Data\\SCR.ARC", "main", nullptr), 1);
    ASSERT_NE(g_ScriptEngine.GetExtraFlags(), nullptr);
    g_ScriptEngine.GetExtraFlags()->Set("ev01.png", 1);
    for (int i = 0; i < 20 && g_ScriptEngine.Step() != 1; ++i) {
    }
    EXPECT_EQ(g_ScriptVars[10], 1);
    EXPECT_EQ(g_ScriptVars[11], 2);
    g_ScriptEngine.Close();
    EXPECT_EQ(g_ScriptEngine.GetExtraFlags(), nullptr);
    // Reopened, it reads back what the close wrote.
    ASSERT_EQ(g_ScriptEngine.Open("Data\\SCR.ARC", "main", nullptr), 1);
    EXPECT_EQ(g_ScriptEngine.GetExtraFlags()->Get("ev01.png"), 1);
    EXPECT_EQ(g_ScriptEngine.GetExtraFlags()->Get("ev02.png"), 1);
    g_ScriptEngine.Close();
}

// The engine writes the flags when it is destroyed, as the static engine is after WinMain.
TEST(ExtraFlagsEngine, TheEngineWritesTheFlagsWhenItIsDestroyed) {
    TempDir dir;
    WriteScripts(dir, "");
    {
        CScriptEngine engine;
        ASSERT_EQ(engine.Open("Data\\SCR.ARC", "main", nullptr), 1);
        engine.GetExtraFlags()->Set("ev02.png", 3);
    }
    ASSERT_EQ(g_ScriptEngine.Open("Data\\SCR.ARC", "main", nullptr), 1);
    EXPECT_EQ(g_ScriptEngine.GetExtraFlags()->Get("ev02.png"), 3);
    g_ScriptEngine.Close();
}

// More unlocked pictures than the 64 KB list holds are not written (the file keeps what it
// had), and a stored item whose name is longer than 259 characters is passed over.
TEST(ExtraFlagsBounds, AnOverlongListOrItemIsRefused) {
    TempDir dir;
    std::string extra = ".magic \"YX02\"\n";
    for (int i = 0; i < 300; ++i) {
        char name[300];
        std::snprintf(name, sizeof name, "%0250d.png", i);  // 254 characters a name
        extra += ".string s" + std::to_string(i) + " \"" + name + "\"\n";
    }
    extra += ".label extra\n    exit\n";
    std::vector<uint8_t> extraImage, mainImage, archive;
    std::string error;
    ASSERT_TRUE(YxAssemble(extra, extraImage, error)) << error;
    ASSERT_TRUE(YxAssemble(".magic \"YX02\"\n.label main\n    exit\n", mainImage, error)) << error;
    ASSERT_TRUE(BuildDirectoryArchive({{"extra.YX", extraImage}, {"main.YX", mainImage}}, archive));
    dir.Write("Data/SCR.ARC", std::string(archive.begin(), archive.end()));
    std::filesystem::create_directories(dir.path() / "Save");
    std::vector<uint8_t> block(size_t(arcGetHandleSize("Data\\SCR.ARC")));
    ArcHandle* handle = arcOpen("Data\\SCR.ARC", block.data(), int(block.size()));
    ASSERT_NE(handle, nullptr);
    {
        CExtraFlags flags(handle, "extra");
        ASSERT_EQ(flags.Count(), 300u);
        flags.Set(std::string(250, '0').append(".png").c_str(), 1);
        ASSERT_EQ(flags.Save("SYSCONFIG.INI"), 1);
        const std::string stored = dir.Read("Save/SYSCONFIG.INI");
        for (int i = 0; i < 300; ++i) {
            char name[300];
            std::snprintf(name, sizeof name, "%0250d.png", i);
            flags.Set(name, 1);  // 300 items of 259 bytes: more than 64 KB
        }
        EXPECT_EQ(flags.Save("SYSCONFIG.INI"), 0);
        EXPECT_EQ(dir.Read("Save/SYSCONFIG.INI"), stored);
    }
    // A stored item with a 300-character name, then a good one.
    const std::string list = std::string(300, 'A') + ".PNG=1," + std::string(249, '0') + "1.PNG=7,";
    std::vector<char> packed(list.size() * 3 + 16);
    EncodeFlagText(packed.data(), packed.size(), list.c_str());
    ASSERT_TRUE(WritePrivateProfileSectionA("flag", (std::string("val=") + packed.data() + std::string(2, '\0')).c_str(),
                                            "Save\\SYSCONFIG.INI"));
    CExtraFlags flags(handle, "extra");
    ASSERT_EQ(flags.Load("SYSCONFIG.INI"), 1);
    EXPECT_EQ(flags.Get(std::string(249, '0').append("1.png").c_str()), 7);
    arcClose(handle);
}

}  // namespace
