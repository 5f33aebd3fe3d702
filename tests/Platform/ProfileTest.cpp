/*
 * Checks the private profile calls against real INI files, reading values back through the API and
 * comparing the raw bytes of the file after each kind of write. Every test owns an IniDir and
 * usually fills it with kSample or a short text of its own. The byte comparisons matter because a
 * write must leave the rest of the file as it was, line ends included.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Platform/Win32.h"

namespace fs = std::filesystem;

namespace {

// Owns a fresh folder and the full path of an INI file in it. The file itself does not exist until
// Write or a profile call creates it; the folder goes away with the object.
class IniDir {
public:
    IniDir() {
        char tmpl[] = "/tmp/sp-profile-XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = (dir_ / "test.ini").string();
    }
    ~IniDir() { fs::remove_all(dir_); }
    const char* ini() const { return path_.c_str(); }
    const fs::path& dir() const { return dir_; }
    void Write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    fs::path dir_;
    std::string path_;
};

// Drops the returned length, so it suits single strings only; a list would end at its first NUL.
std::string Get(const IniDir& d, const char* section, const char* key, const char* def = "") {
    char buf[260];
    GetPrivateProfileStringA(section, key, def, buf, sizeof buf, d.ini());
    return buf;
}

// A byte string of a NUL-separated list as the section and list forms return it.
std::string List(const char* buf, DWORD n) { return std::string(buf, n); }

// Each line covers one reading rule: blanks around key and value, an empty value, quotes, a sign,
// digits followed by letters, and no digits. The blank line before [flag] matters to the test that
// adds a key.
const char kSample[] =
    "; settings\r\n"
    "[CONFIG]\r\n"
    "NormalTextSpeed=3\r\n"
    "  rgbtextlook =  10053171  \r\n"
    "Limitter=TRUE\r\n"
    "Empty=\r\n"
    "Quoted=\"a b\"\r\n"
    "Negative=-1\r\n"
    "Mixed=12abc\r\n"
    "Word=abc\r\n"
    "\r\n"
    "[flag]\r\n"
    "val=\x82\xa0\x82\xa2\r\n";

TEST(Profile, ReadsStringsWithoutRegardToCase) {
    IniDir d;
    d.Write(kSample);
    EXPECT_EQ(Get(d, "config", "NORMALTEXTSPEED"), "3");
    EXPECT_EQ(Get(d, "CONFIG", "RgbTextLook"), "10053171");
    EXPECT_EQ(Get(d, "CONFIG", "Quoted"), "a b");
    EXPECT_EQ(Get(d, "CONFIG", "Empty", "dflt"), "");
    // Trailing blanks are cut from the default as well.
    EXPECT_EQ(Get(d, "CONFIG", "Missing", "dflt  "), "dflt");
    EXPECT_EQ(Get(d, "Nowhere", "Limitter", "x"), "x");
    EXPECT_EQ(Get(d, "FLAG", "val"), "\x82\xa0\x82\xa2");  // Shift-JIS bytes as stored

    char small[4];
    // Four bytes hold three characters and the NUL; the result counts only the characters.
    EXPECT_EQ(GetPrivateProfileStringA("CONFIG", "RgbTextLook", "", small, sizeof small, d.ini()), 3u);
    EXPECT_STREQ(small, "100");

    char buf[64];
    // A null section lists the section names. The count leaves out the final NUL, here 12 of 13
    // bytes, so n + 1 takes in both closing NULs.
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, d.ini());
    EXPECT_EQ(List(buf, n + 1), std::string("CONFIG\0flag\0\0", 13));
    // A null key lists the keys of one section in the same form.
    n = GetPrivateProfileStringA("flag", nullptr, "", buf, sizeof buf, d.ini());
    EXPECT_EQ(List(buf, n + 1), std::string("val\0\0", 5));
}

TEST(Profile, ReadsSignedDecimalsAndDefaults) {
    IniDir d;
    d.Write(kSample);
    struct Case { const char* key; int want; };
    // Text without leading digits reads as 0, but an empty value gives the default just as a
    // missing key does.
    const Case cases[] = {
        {"NormalTextSpeed", 3}, {"RgbTextLook", 10053171}, {"Negative", -1},
        {"Mixed", 12}, {"Word", 0}, {"Empty", -7}, {"Missing", -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(int(GetPrivateProfileIntA("CONFIG", c.key, -7, d.ini())), c.want);
    }
    EXPECT_EQ(int(GetPrivateProfileIntA("CONFIG", "x", -1, (d.dir() / "none.ini").string().c_str())), -1);
}

TEST(Profile, WriteChangesOnlyItsLine) {
    IniDir d;
    d.Write(kSample);
    ASSERT_TRUE(WritePrivateProfileStringA("config", "LIMITTER", "FALSE", d.ini()));
    std::string want = kSample;
    // The rewritten line takes the key's spelling from the call, not from the file.
    want.replace(want.find("Limitter=TRUE"), 13, "LIMITTER=FALSE");
    EXPECT_EQ(d.Read(), want);

    // A new key goes after the section's last key, before its blank line; a new section last.
    ASSERT_TRUE(WritePrivateProfileStringA("CONFIG", "VolumeSE", "70", d.ini()));
    ASSERT_TRUE(WritePrivateProfileStringA("SYSCONFIG", "ScreenMode", "1", d.ini()));
    // The match starts at the line end of Word=abc; adding 2 steps past it, so the new key lands
    // before the blank line.
    want.insert(want.find("\r\n\r\n[flag]") + 2, "VolumeSE=70\r\n");
    want += "[SYSCONFIG]\r\nScreenMode=1\r\n";
    EXPECT_EQ(d.Read(), want);
    EXPECT_EQ(Get(d, "sysconfig", "screenmode"), "1");
}

TEST(Profile, WriteDeletesKeysAndSections) {
    IniDir d;
    d.Write("[a]\nx=1\ny=2\n[b]\nz=3\n");
    // A null value deletes the key; a null key, below, deletes the section with whatever it still
    // holds.
    ASSERT_TRUE(WritePrivateProfileStringA("A", "x", nullptr, d.ini()));
    EXPECT_EQ(d.Read(), "[a]\ny=2\n[b]\nz=3\n");  // the file's own line ends stay
    ASSERT_TRUE(WritePrivateProfileStringA("a", nullptr, nullptr, d.ini()));
    EXPECT_EQ(d.Read(), "[b]\nz=3\n");
}

TEST(Profile, WriteCreatesTheFileButNotItsFolder) {
    IniDir d;
    fs::remove(d.ini());
    ASSERT_TRUE(WritePrivateProfileStringA("SYSCONFIG", "DrawMode", "0", d.ini()));
    EXPECT_EQ(d.Read(), "[SYSCONFIG]\r\nDrawMode=0\r\n");

    const std::string inMissing = (d.dir() / "Save" / "CONFIG.INI").string();
    EXPECT_FALSE(WritePrivateProfileStringA("CONFIG", "VolumeSE", "70", inMissing.c_str()));
    EXPECT_FALSE(fs::exists(d.dir() / "Save"));
}

TEST(Profile, SectionsReadAndReplacedWhole) {
    IniDir d;
    d.Write("[SYSCONFIG]\r\nScreenMode=1\r\n[flag]\r\nval=old\r\nother = 2 \r\n\r\n[z]\r\nk=v\r\n");
    char buf[64];
    DWORD n = GetPrivateProfileSectionA("FLAG", buf, sizeof buf, d.ini());
    // Outer blanks are trimmed and blank lines left out, but the blanks around the equals sign
    // stay.
    EXPECT_EQ(List(buf, n + 1), std::string("val=old\0other = 2\0\0", 19));
    n = GetPrivateProfileSectionA("none", buf, sizeof buf, d.ini());
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buf[0], '\0');

    char tiny[6];
    // A list that does not fit is cut to leave room for two NULs: 6 - 2 = 4 characters.
    EXPECT_EQ(GetPrivateProfileSectionA("flag", tiny, sizeof tiny, d.ini()), 4u);
    EXPECT_EQ(std::string(tiny, 6), std::string("val=\0\0", 6));

    // The explicit NUL and the one the literal adds together form the double NUL that ends the
    // list.
    const char fresh[] = "val=\x83\x41\x83\x43\0";
    ASSERT_TRUE(WritePrivateProfileSectionA("flag", fresh, d.ini()));
    // The old keys are gone, including the one not in the new list, while the blank line before
    // [z] survives.
    EXPECT_EQ(d.Read(), "[SYSCONFIG]\r\nScreenMode=1\r\n[flag]\r\nval=\x83\x41\x83\x43\r\n\r\n[z]\r\nk=v\r\n");
    ASSERT_TRUE(WritePrivateProfileSectionA("new", "a=1\0b=2\0", d.ini()));
    EXPECT_EQ(Get(d, "NEW", "b"), "2");
    EXPECT_EQ(Get(d, "SYSCONFIG", "ScreenMode"), "1");
}

}  // namespace
