// The packing tool writes archives that the game's readers open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/Archive.h"
#include "Script/arc.h"
#include "support/TempDir.h"
#include "support/U8.h"

namespace fs = std::filesystem;

namespace {

// Runs the tool through the shell with its output thrown away, so the exit status is the only sign
// of failure. That status is in the raw form of std::system, which is why the tests compare it
// with 0 alone. Paths in args resolve against the current directory.
int RunArcpack(const std::string& args) {
    const std::string command = std::string(SP_TOOLS_DIR) + "/arcpack " + args + " > /dev/null 2>&1";
    return std::system(command.c_str());
}

// Reads from wherever Find leaves the file, without a seek, and asks for exactly the size Find
// reported. A missing name or a short read comes back as a marker string, so the caller's
// comparison fails with a readable text.
std::string FromChunked(CArchive& a, const char* name) {
    FILE* f = nullptr;
    DWORD size = 0;
    if (!a.Find(name, &f, &size)) return "<none>";
    std::string s(size, '\0');
    return std::fread(s.data(), 1, size, f) == size ? s : "<short>";
}

std::string FromScripts(ArcHandle* h, const char* name) {
    INT_PTR e = arcFileOpen(h, name);
    if (e == -1) return "<none>";
    std::string s(size_t(arcFileSize(h, e)), '\0');
    int ok = arcFileRead(h, e, s.data(), int(s.size()));
    arcFileClose(h, e);
    return ok ? s : "<short>";
}

// Names are stored relative to the packed folder: grp itself is dropped, a subfolder stays as sys
// with a backslash, and lookup ignores case.
TEST(Arcpack, PacksAFolderIntoAChunkedArchive) {
    TempDir dir;
    dir.Write("grp/bg01.png", "background");
    dir.Write("grp/sys/btn.bmp", "button");
    dir.Write(U8(u8"grp/立ち絵.png"), "sprite");
    ASSERT_EQ(RunArcpack("chunked GRP.ARC grp"), 0);

    CArchive a;
    ASSERT_EQ(a.Open("GRP.ARC"), 1);
    EXPECT_EQ(FromChunked(a, "BG01.PNG"), "background");
    EXPECT_EQ(FromChunked(a, "sys\\btn.bmp"), "button");
    EXPECT_EQ(FromChunked(a, "\x97\xa7\x82\xbf\x8a\x47.png"), "sprite");  // the name in Shift-JIS
}

TEST(Arcpack, PacksAListIntoADirectoryArchive) {
    TempDir dir;
    dir.Write("src/main.yx", "YX02 main");
    dir.Write("src/extra.yx", "YX02 extra");
    dir.Write("src/chars.h", "#define X 1\n");
    // A Shift-JIS list: names as given, paths relative to the list.
    dir.Write("src/list.txt", "main.yx\r\nEXTRA.YX\textra.yx\n\x83\x65\x83\x58\x83\x67.h\tchars.h\n");
    // A list line holds either one name, used for both entry and file, or an entry name, a tab and
    // a path. The lines end in CR LF and in plain LF, and both must be accepted.
    ASSERT_EQ(RunArcpack("dir SCR.ARC @src/list.txt"), 0);

    std::vector<uint8_t> block(size_t(arcGetHandleSize("SCR.ARC")));
    ArcHandle* h = arcOpen("SCR.ARC", block.data(), int(block.size()));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->count, 3);
    EXPECT_STREQ(h->entries[1].name, "EXTRA.YX");
    EXPECT_EQ(FromScripts(h, "main.yx"), "YX02 main");
    EXPECT_EQ(FromScripts(h, "extra.yx"), "YX02 extra");
    EXPECT_EQ(FromScripts(h, "\x83\x65\x83\x58\x83\x67.h"), "#define X 1\n");
    arcClose(h);

    // The same with a UTF-8 list and a single file argument.
    dir.Write("src/list8.txt", U8(u8"テスト.h\tchars.h\n"));
    // The -u switch changes only how the list is read. The stored name is still Shift-JIS, so the
    // same byte string finds it below.
    ASSERT_EQ(RunArcpack("dir -u SCR2.ARC @src/list8.txt src/main.yx"), 0);
    std::vector<uint8_t> block2(size_t(arcGetHandleSize("SCR2.ARC")));
    h = arcOpen("SCR2.ARC", block2.data(), int(block2.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FromScripts(h, "\x83\x65\x83\x58\x83\x67.h"), "#define X 1\n");
    EXPECT_EQ(FromScripts(h, "MAIN.YX"), "YX02 main");
    arcClose(h);
}

TEST(Arcpack, RefusesNamesThatDoNotFitAndLeavesNoFile) {
    TempDir dir;
    dir.Write("src/a_very_long_script_name.yx", "x");
    // The name is 26 characters long and an entry holds 15. The tool has to fail without leaving a
    // partial archive behind.
    EXPECT_NE(RunArcpack("dir SCR.ARC src"), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "SCR.ARC"));
    EXPECT_NE(RunArcpack("dir SCR.ARC src/missing.yx"), 0);
    EXPECT_NE(RunArcpack("zip SCR.ARC src"), 0);
}

}  // namespace
