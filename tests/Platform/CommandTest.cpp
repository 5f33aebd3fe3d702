// The built-in command processor's copy: which names and folders each switch takes along,
// and the exit codes a caller tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Command.h"
#include "support/TextFiles.h"

namespace fs = std::filesystem;

namespace {

class Copy : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
        base_ = fs::path(SP_BINARY_DIR) / "tmp-command" / t->name();
        fs::remove_all(base_);
        fs::create_directories(base_ / "src");
        fs::create_directories(base_ / "dst");
        WriteText(base_ / "src" / "a.txt", "a");
        WriteText(base_ / "src" / "B.DAT", "b");
        WriteText(base_ / "src" / ".hidden", "h");
        WriteText(base_ / "src" / "sub" / "c.txt", "c");
        fs::create_directories(base_ / "src" / "sub" / "empty");
        old_ = fs::current_path();
        ASSERT_EQ(chdir((base_ / "src").c_str()), 0);
    }
    void TearDown() override {
        // Out of the folder before it goes: the next test starts where this one did.
        std::error_code ec;
        if (!old_.empty()) fs::current_path(old_, ec);
        fs::remove_all(base_, ec);
    }
    int Xcopy(std::vector<std::string> switches, const std::string& source = "*.*") {
        std::vector<std::string> args = {"xcopy", source, (base_ / "dst").string()};
        args.insert(args.end(), switches.begin(), switches.end());
        return plat::RunCommand(args);
    }
    bool Has(const char* rel) { return fs::exists(base_ / "dst" / rel); }
    fs::path base_, old_;
};

TEST_F(Copy, SwitchesChooseWhatIsTaken) {
    struct Case {
        std::vector<std::string> switches;
        bool hidden, sub, empty;
    } cases[] = {
        {{"/Y"}, false, false, false},
        {{"/s", "/Y"}, false, true, false},
        {{"/E", "/H"}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches.front());
        fs::remove_all(base_ / "dst");
        fs::create_directories(base_ / "dst");
        EXPECT_EQ(Xcopy(c.switches), 0);
        EXPECT_EQ(ReadText(base_ / "dst" / "a.txt"), "a");
        EXPECT_TRUE(Has("B.DAT"));
        EXPECT_EQ(Has(".hidden"), c.hidden);
        EXPECT_EQ(Has("sub/c.txt"), c.sub);
        EXPECT_EQ(Has("sub/empty"), c.empty);
    }
}

TEST_F(Copy, PatternsMatchWithoutRegardToCase) {
    EXPECT_EQ(Xcopy({"/E"}, "*.dat"), 0);
    EXPECT_TRUE(Has("B.DAT"));
    EXPECT_FALSE(Has("a.txt"));
    // A pattern without a match has its own code, 1, apart from the 4 given for a missing source
    // folder.
    EXPECT_EQ(Xcopy({"/E"}, "*.none"), 1);  // nothing found
}

TEST_F(Copy, ReadOnlyTargetsNeedTheSwitch) {
    WriteText(base_ / "dst" / "a.txt", "old");
    fs::permissions(base_ / "dst" / "a.txt", fs::perms::owner_read, fs::perm_options::replace);
    // Without /R the file stays; /C goes on with the others and the result tells of it.
    EXPECT_EQ(Xcopy({"/C"}), 5);
    EXPECT_EQ(ReadText(base_ / "dst" / "a.txt"), "old");
    EXPECT_TRUE(Has("B.DAT"));
    EXPECT_EQ(Xcopy({"/R"}), 0);
    EXPECT_EQ(ReadText(base_ / "dst" / "a.txt"), "a");
    EXPECT_NE(fs::status(base_ / "dst" / "a.txt").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(Copy, CommandsItCannotRun) {
    EXPECT_EQ(plat::RunCommand({"del", "*.*"}), 9009);
    EXPECT_EQ(Xcopy({"/Q"}), 4);
    EXPECT_EQ(plat::RunCommand({"xcopy", "*.*"}), 4);
    EXPECT_EQ(Xcopy({"/E"}, (base_ / "missing" / "*.*").string()), 4);
    // Into its own source: the copy would never end.
    EXPECT_EQ(plat::RunCommand({"xcopy", "*.*", (base_ / "src" / "sub" / "in").string(), "/E"}), 4);
    EXPECT_FALSE(fs::exists(base_ / "src" / "sub" / "in"));
    fs::create_directories(base_ / "src" / "sub" / "there");
    EXPECT_EQ(plat::RunCommand({"xcopy", "*.*", (base_ / "src" / "sub" / "there").string(), "/E"}), 4);
    EXPECT_TRUE(fs::is_empty(base_ / "src" / "sub" / "there"));
    EXPECT_TRUE(fs::is_empty(base_ / "dst"));
}

TEST_F(Copy, MissingDestinationIsRefused) {
    // Refused, not made: the caller is told that nothing was copied where it meant.
    EXPECT_EQ(plat::RunCommand({"XCOPY", "*.*", (base_ / "new" / "folder").string(), "/E"}), 4);
    EXPECT_FALSE(fs::exists(base_ / "new"));
    fs::create_directories(base_ / "new" / "folder");
    EXPECT_EQ(plat::RunCommand({"XCOPY", "*.*", (base_ / "new" / "folder").string(), "/E"}), 0);
    EXPECT_EQ(ReadText(base_ / "new" / "folder" / "sub" / "c.txt"), "c");
}

TEST_F(Copy, FileListShowsFullNames) {
    // Both given relative to the working directory; the list shows where each file really is.
    const fs::path here = fs::current_path();
    testing::internal::CaptureStdout();
    const int code = plat::RunCommand({"xcopy", "*.*", "..\\dst", "/E", "/F"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    for (const char* name : {"a.txt", "sub/c.txt"}) {
        const std::string line = (here / name).string() + " -> " + (here.parent_path() / "dst" / name).string() + "\n";
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
}

}  // namespace
