/*
 * Puts settings files into a temporary folder, runs the loaders and savers on them and checks the
 * globals g_Config and g_SysConfig, through which all values pass. A loader answers 0 when a file
 * is not usable and leaves the fallback to its caller, so loading and setting the defaults belong
 * together as at start-up. The loaders and savers take a bare file name and work in the Save
 * folder, which is why the tests write to Save/ themselves. Since the globals outlive a test, a
 * test first sets or loads the values it relies on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Src/config.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// What start-up does with the two files.
void LoadAtStartUp() {
    // The fallback must set every value, because a failed load may already have stored some of
    // them.
    if (!SysConfigLoad("SYSCONFIG.INI")) SysConfigDefault();
    if (!ConfigLoad("CONFIG.INI")) ConfigDefault();
}

ConfigData Defaults() {
    ConfigDefault();
    return g_Config;
}

// Comparing bytes is enough because the structure is nothing but 32-bit values without padding,
// which a static_assert further down holds it to.
bool Same(const ConfigData& a, const ConfigData& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A complete CONFIG.INI with no default value in it, one line per key.
const char kFullConfig[] =
    "[CONFIG]\r\n"
    "NormalTextSpeed=4\r\n"
    "NormalEffectSpeed=3\r\n"
    "AutoTextSpeed=1\r\n"
    "AutoEffectSpeed=0\r\n"
    "AutoChangeSpeed=3000\r\n"
    "RgbTextLook=255\r\n"
    "SkipNoLook=TRUE\r\n"
    "SkipSelectAfter=TRUE\r\n"
    "VolumeVOICE=10\r\n"
    "VolumeSE=20\r\n"
    "VolumeBGM=127\r\n"
    "Limitter=TRUE\r\n"
    "SaveFolder=1150\r\n"
    "SaveSelect=3\r\n"
    "SaveSelectTop=4\r\n"
    "LoadFolder=1154\r\n"
    "LoadSelect=5\r\n"
    "LoadSelectTop=6\r\n";

// Changes the first match in a copy of the text. The expectation is not fatal, so the second test
// is needed to keep a missing match away from replace.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(Config, DefaultsAreTheTable) {
    ConfigDefault();
    const ConfigData& c = g_Config;
    EXPECT_EQ(c.NormalTextSpeed, 2);
    EXPECT_EQ(c.NormalEffectSpeed, 2);
    EXPECT_EQ(c.AutoTextSpeed, 2);
    EXPECT_EQ(c.AutoEffectSpeed, 2);
    EXPECT_EQ(c.AutoChangeSpeed, 2000);
    EXPECT_EQ(c.RgbTextLook, 10053171);
    EXPECT_EQ(c.SkipNoLook, 0);
    EXPECT_EQ(c.SkipSelectAfter, 0);
    EXPECT_EQ(c.VolumeVOICE, 70);
    EXPECT_EQ(c.VolumeSE, 70);
    EXPECT_EQ(c.VolumeBGM, 70);
    EXPECT_EQ(c.Limitter, 0);
    EXPECT_EQ(c.SaveFolder, 1146);
    EXPECT_EQ(c.SaveSelect, 0);
    EXPECT_EQ(c.SaveSelectTop, 0);
    EXPECT_EQ(c.LoadFolder, 1146);
    EXPECT_EQ(c.LoadSelect, 0);
    EXPECT_EQ(c.LoadSelectTop, 0);
}

TEST(Config, MissingFilesGiveDefaults) {
    TempDir dir;
    // Values other than the defaults go in first, so the zeros checked below can only come from
    // the fallback.
    g_SysConfig = {1, 1, 3};
    g_Config.VolumeSE = 5;
    EXPECT_EQ(SysConfigLoad("SYSCONFIG.INI"), 0);
    EXPECT_EQ(ConfigLoad("CONFIG.INI"), 0);
    LoadAtStartUp();
    EXPECT_EQ(g_SysConfig.ScreenMode, 0);
    EXPECT_EQ(g_SysConfig.DrawMode, 0);
    EXPECT_EQ(g_SysConfig.Particle, 0);
    EXPECT_TRUE(Same(g_Config, Defaults()));
}

TEST(Config, ReadsAFullFile) {
    TempDir dir;
    dir.Write("Save/CONFIG.INI", kFullConfig);
    ASSERT_EQ(ConfigLoad("CONFIG.INI"), 1);
    EXPECT_EQ(g_Config.NormalTextSpeed, 4);
    EXPECT_EQ(g_Config.RgbTextLook, 255);
    EXPECT_EQ(g_Config.SkipNoLook, 1);
    EXPECT_EQ(g_Config.Limitter, 1);
    EXPECT_EQ(g_Config.LoadSelectTop, 6);
}

// One bad key makes the whole file fall back to its defaults at start-up.
TEST(Config, OneBadKeyGivesAllDefaults) {
    struct Case { const char* what; std::string text; int loads; };
    // A LoadSelectTop of -1 is refused just like a missing key, and an empty value also counts as
    // missing, for numbers and switches alike.
    const Case cases[] = {
        {"no LoadSelectTop", Replace(kFullConfig, "LoadSelectTop=6\r\n", ""), 0},
        {"LoadSelectTop of -1", Replace(kFullConfig, "LoadSelectTop=6", "LoadSelectTop=-1"), 0},
        {"empty Limitter", Replace(kFullConfig, "Limitter=TRUE", "Limitter="), 0},
        {"no SkipNoLook", Replace(kFullConfig, "SkipNoLook=TRUE\r\n", ""), 0},
        {"empty VolumeSE", Replace(kFullConfig, "VolumeSE=20", "VolumeSE="), 0},
        {"another section", Replace(kFullConfig, "[CONFIG]", "[OTHER]"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for every case, so no file is left over from the one before.
        TempDir dir;
        dir.Write("Save/CONFIG.INI", c.text);
        EXPECT_EQ(ConfigLoad("CONFIG.INI"), c.loads);
        LoadAtStartUp();
        EXPECT_TRUE(Same(g_Config, Defaults()));
    }
}

// A word other than TRUE is no error: the file still loads and the switch is 0. Quotes around the
// value are removed before the comparison.
TEST(Config, SwitchesAreTrueOnlyInCapitals) {
    struct Case { const char* text; int value; };
    const Case cases[] = {{"TRUE", 1}, {"true", 0}, {"True", 0}, {"FALSE", 0}, {"1", 0}, {"\"TRUE\"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        dir.Write("Save/CONFIG.INI", Replace(kFullConfig, "Limitter=TRUE", std::string("Limitter=") + c.text));
        ASSERT_EQ(ConfigLoad("CONFIG.INI"), 1);
        EXPECT_EQ(g_Config.Limitter, c.value);
    }
}

TEST(Config, RoundTripsThroughAMissingSaveFolder) {
    TempDir dir;
    ConfigDefault();
    g_Config.RgbTextLook = 10053171;
    g_Config.VolumeBGM = 0;
    g_Config.SkipSelectAfter = 1;
    // A negative number is not refused as such: -5 has to survive the round trip, although
    // LoadSelectTop may not be -1.
    g_Config.SaveSelect = -5;
    const ConfigData written = g_Config;
    // Makes sure that the folder is really absent, so the save has to create it.
    ASSERT_FALSE(fs::exists(dir.path() / "Save"));
    ASSERT_EQ(ConfigSave("CONFIG.INI"), 1);

    const std::string text = dir.Read("Save/CONFIG.INI");
    EXPECT_NE(text.find("RgbTextLook=10053171\r\n"), std::string::npos);
    EXPECT_NE(text.find("SkipSelectAfter=TRUE\r\n"), std::string::npos);
    EXPECT_NE(text.find("Limitter=FALSE\r\n"), std::string::npos);
    EXPECT_LT(text.find("NormalTextSpeed"), text.find("LoadSelectTop"));  // the keys in table order

    // Overwrites the global, so the values compared below must come from the file; they were
    // copied to written beforehand.
    ConfigDefault();
    ASSERT_EQ(ConfigLoad("CONFIG.INI"), 1);
    EXPECT_TRUE(Same(g_Config, written));
}

TEST(Config, SysConfigKeepsTheOtherSectionsAndStopsAtTheFirstMissingKey) {
    TempDir dir;
    // The value holds bytes above 0x7F, to show that saving copies a foreign section byte for byte
    // instead of converting its text.
    const std::string flag = "[flag]\r\nval=\x82\xa0\x82\xa2\x82\xa4\r\n";
    dir.Write("Save/SYSCONFIG.INI", flag + "[SYSCONFIG]\r\nScreenMode=1\r\nParticle=2\r\n");
    g_SysConfig = {0, 0, 0};
    EXPECT_EQ(SysConfigLoad("SYSCONFIG.INI"), 0);  // DrawMode is missing
    EXPECT_EQ(g_SysConfig.ScreenMode, 1);          // read before it, kept
    // The keys are read in the order ScreenMode, DrawMode, Particle. The missing DrawMode ends the
    // load, so the Particle=2 in the file is not reached.
    EXPECT_EQ(g_SysConfig.Particle, 0);

    g_SysConfig = {1, 1, 3};
    ASSERT_EQ(SysConfigSave("SYSCONFIG.INI"), 1);
    // Keys already present are changed in their place and the missing DrawMode is added at the end
    // of its section, which is why it follows Particle.
    EXPECT_EQ(dir.Read("Save/SYSCONFIG.INI"),
              flag + "[SYSCONFIG]\r\nScreenMode=1\r\nParticle=3\r\nDrawMode=1\r\n");
    g_SysConfig = {0, 0, 0};
    ASSERT_EQ(SysConfigLoad("SYSCONFIG.INI"), 1);
    EXPECT_EQ(g_SysConfig.ScreenMode, 1);
    EXPECT_EQ(g_SysConfig.DrawMode, 1);
    EXPECT_EQ(g_SysConfig.Particle, 3);
}

TEST(Config, WriteFailsWhenTheSaveFolderCannotBeMade) {
    TempDir dir;
    // A plain file takes the name Save, so the folder cannot be created. Both saves must report 0
    // and leave that file as it was.
    dir.Write("Save", "a file where the folder should be");
    EXPECT_EQ(ConfigSave("CONFIG.INI"), 0);
    EXPECT_EQ(SysConfigSave("SYSCONFIG.INI"), 0);
    EXPECT_EQ(dir.Read("Save"), "a file where the folder should be");
}

// Truncated and bit-flipped copies of a full file: each either loads or falls back to the
// defaults; a failed read never leaves the file changed.
// Whatever a damaged file holds, the start-up ends with either all eighteen defaults or the
// file's values with at most the one that the damage touched read otherwise; the file itself
// is never changed by reading it.
TEST(Config, DamagedFilesLoadOrFallBack) {
    TempDir dir;
    const std::string good = kFullConfig;
    dir.Write("Save/CONFIG.INI", good);
    ASSERT_EQ(ConfigLoad("CONFIG.INI"), 1);
    // Copied before the next line runs, because Defaults() overwrites g_Config.
    const ConfigData full = g_Config;
    const ConfigData defaults = Defaults();
    static_assert(sizeof(ConfigData) == 18 * sizeof(int32_t), "eighteen values");
    // Counts the values that differ, so that damage to one line can be told from damage that
    // spread to others.
    auto differing = [](const ConfigData& a, const ConfigData& b) {
        int32_t x[18], y[18];
        std::memcpy(x, &a, sizeof x);
        std::memcpy(y, &b, sizeof y);
        int n = 0;
        for (int i = 0; i < 18; ++i) n += x[i] != y[i] ? 1 : 0;
        return n;
    };
    // 1 when the file was read, after the start-up's fallback.
    auto load = [&](const std::string& text) {
        dir.Write("Save/CONFIG.INI", text);
        const int read = ConfigLoad("CONFIG.INI");
        if (!read) ConfigDefault();
        // Reading must not write: the file has to hold exactly the damaged text afterwards.
        EXPECT_EQ(dir.Read("Save/CONFIG.INI"), text);
        return read;
    };
    // A file cut short: all defaults while its last key is not whole, the file's values once
    // its last value is in it.
    const size_t lastKey = good.find("LoadSelectTop=") + std::strlen("LoadSelectTop=");
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        const int read = load(good.substr(0, n));
        if (n < lastKey) {
            EXPECT_EQ(read, 0);
            EXPECT_TRUE(Same(g_Config, defaults));
        } else if (n > lastKey) {
            EXPECT_EQ(read, 1);
            EXPECT_TRUE(Same(g_Config, full));
        }
    }
    // One byte changed: all defaults, or the file's values but one.
    for (size_t i = 0; i < good.size(); i += 2) {
        SCOPED_TRACE(i);
        std::string bad = good;
        // Two kinds of damage at each even offset: one flipped bit, whose number goes through 0,
        // 2, 4 and 6 with the offset, and a zero byte. Both start from the good text, as the
        // flipped byte is worked out before the loop first writes.
        for (char c : {char(bad[i] ^ (1 << (i % 8))), '\0'}) {
            bad[i] = c;
            if (load(bad)) {
                // A line holds one key, so a file that still loads may differ from the full one in
                // a single value at most.
                EXPECT_LE(differing(g_Config, full), 1);
            } else {
                EXPECT_TRUE(Same(g_Config, defaults));
            }
        }
    }
    // Long input without a usable key: an endless section name here, then a 5000 character key and
    // number, must both end in the defaults.
    EXPECT_EQ(load(std::string(100000, '[')), 0);
    EXPECT_TRUE(Same(g_Config, defaults));
    EXPECT_EQ(load("[CONFIG]\n" + std::string(5000, 'x') + "=" + std::string(5000, '9') + "\n"), 0);
    EXPECT_TRUE(Same(g_Config, defaults));
}

}  // namespace
