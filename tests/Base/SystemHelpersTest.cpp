/*
 * Checks the path, folder, rectangle, processor and single-instance helpers against fixed expected
 * results. The path tests work on plain strings, while the folder test uses names relative to a
 * TempDir and compares the helpers' answers with what std::filesystem finds there. The
 * single-instance check needs two processes: a test takes the name first, then starts this same
 * executable again with a filter that selects only the probe test. The name travels to the probe
 * in an environment variable, and the answer comes back as the exit code.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/SystemHelpers.h"
#include "Platform/Win32.h"
#include "support/TempDir.h"

// POSIX leaves this declaration to the program. The environment handed to the probe process is
// built from it.
extern char** environ;
namespace fs = std::filesystem;

TEST(FileNames, PartsOfAPath) {
    struct Case {
        const char* path;
        // Index of the last dot in the whole string, folder names included, or -1 without a dot:
        // "a.b\c" is cut at 1 and leaves "a".
        int cut;              // CutExtension's result
        const char* afterCut;
        const char* name;     // GetFileNamePart
        const char* ext;      // GetExtensionPart
        // Stays 1 when the path has no separator; the buffer is then left as it was.
        int dirResult;        // GetDirectoryPart with a large buffer
        const char* dir;
    };
    const Case cases[] = {
        {"a.b\\c", 1, "a", "c", "", 1, "a.b"},
        {"dir\\file.png", 8, "dir\\file", "file.png", "png", 1, "dir"},
        {"plain", -1, "plain", "plain", "", 1, "(unchanged)"},
        {"x\\y\\z.tar.gz", 9, "x\\y\\z.tar", "z.tar.gz", "gz", 1, "x\\y"},
        {".\\Data\\", 0, "", "", "", 1, ".\\Data"},
        {"name.", 4, "name", "name.", "", 1, "(unchanged)"},
        // "ソ" (83 5C) ends in the byte of '\' and is no separator.
        {"\x83\x5C\\\x83\x5C.wav", 5, "\x83\x5C\\\x83\x5C", "\x83\x5C.wav", "wav", 1, "\x83\x5C"},
        {"\x83\x5C.bmp", 2, "\x83\x5C", "\x83\x5C.bmp", "bmp", 1, "(unchanged)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(GetFileNamePart(c.path), c.name);
        EXPECT_STREQ(GetExtensionPart(c.path), c.ext);
        char dir[64] = "(unchanged)";
        EXPECT_EQ(GetDirectoryPart(c.path, dir, sizeof dir), c.dirResult);
        EXPECT_STREQ(dir, c.dir);
        // CutExtension ends the string in place at the dot, so it needs a writable copy.
        std::string copy = c.path;
        EXPECT_EQ(CutExtension(copy.data()), c.cut);
        EXPECT_STREQ(copy.c_str(), c.afterCut);
    }
}

TEST(FileNames, DirectoryPartNeedsRoomForTheSeparator) {
    // Six bytes would hold "abcde" and its terminator, yet that call is refused and must leave
    // this text alone.
    char out[8] = "keep";
    EXPECT_EQ(GetDirectoryPart("abcde\\f", out, 6), 0);  // length 5 needs 7
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(GetDirectoryPart("abcde\\f", out, 7), 1);
    EXPECT_STREQ(out, "abcde");
}

// GetPathFolder keeps the trailing separator, which GetDirectoryPart drops, and takes '/' as well
// as '\'. A null path leaves the earlier result in the buffer.
TEST(FileNames, PathFolder) {
    char out[MAX_PATH] = "x";
    GetPathFolder("C:\\Game\\game.exe", out);
    EXPECT_STREQ(out, "C:\\Game\\");
    GetPathFolder("/home/player/game/Sunpetal3", out);
    EXPECT_STREQ(out, "/home/player/game/");
    GetPathFolder(nullptr, out);
    EXPECT_STREQ(out, "/home/player/game/");
}

TEST(Folders, ExistsAndMakeDirectory) {
    TempDir t;
    t.Write("Save/a.dat", "x");
    EXPECT_EQ(FileExists(".\\Save\\a.dat"), 1);
    // A folder counts as existing too, and the name matches without regard to case.
    EXPECT_EQ(FileExists(".\\save"), 1);
    EXPECT_EQ(FileExists(".\\Save\\b.dat"), 0);
    EXPECT_EQ(DirectoryExists(".\\SAVE"), 1);
    EXPECT_EQ(DirectoryExists(".\\Save\\a.dat"), 0);

    // Making an entry inside Save would move this time, so an equal value shows that nothing was
    // added.
    const auto before = fs::last_write_time(t.path() / "Save");
    EXPECT_EQ(MakeDirectory(".\\Save"), 1);  // exists: nothing made
    EXPECT_EQ(fs::last_write_time(t.path() / "Save"), before);
    EXPECT_EQ(MakeDirectory(".\\New"), 1);
    EXPECT_TRUE(fs::is_directory(t.path() / "New"));
    EXPECT_EQ(MakeDirectory(".\\Missing\\Child"), 0);  // only the last level is made
    EXPECT_FALSE(fs::exists(t.path() / "Missing"));
    EXPECT_EQ(MakeDirectory(".\\Save\\a.dat"), 0);      // a file in the way
}

TEST(Rects, MoveRectTo) {
    // The size is 100 by 50 and must survive the move: right becomes -5 + 100 = 95, bottom 3 + 50
    // = 53.
    RECT r{10, 20, 110, 70};
    EXPECT_EQ(MoveRectTo(&r, -5, 3), 1);
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(r.top, 3);
    EXPECT_EQ(r.right, 95);
    EXPECT_EQ(r.bottom, 53);
    EXPECT_EQ(MoveRectTo(nullptr, 0, 0), 0);
}

TEST(Processor, MmxSupported) { EXPECT_EQ(IsMMXSupported(), 1); }

// The second process of SingleInstance.SecondProcessIsTold.
TEST(SingleInstance, Probe) {
    const char* name = std::getenv("SP_INSTANCE_PROBE");
    if (!name) GTEST_SKIP() << "only run by SingleInstance.SecondProcessIsTold";
    HANDLE h = nullptr;
    int running = IsAlreadyRunning(&h, name);
    // The exit code carries both results: 20 plus the answer when a handle came back, 30 without
    // one. _Exit ends the process here, so gtest cannot replace the code with its own.
    std::_Exit(h ? 20 + running : 30);
}

TEST(SingleInstance, SecondProcessIsTold) {
    // The process id keeps test runs that overlap from sharing a name.
    const std::string name = "SpTestInstance" + std::to_string(::getpid());
    HANDLE first = nullptr;
    EXPECT_EQ(IsAlreadyRunning(&first, name.c_str()), 0);
    ASSERT_NE(first, nullptr);

    char exe[4096];
    // readlink writes no terminator, hence the byte held back and the zero stored at n. A failure
    // leaves an empty path.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    std::string filter = "--gtest_filter=SingleInstance.Probe";
    char* argv[] = {exe, filter.data(), nullptr};
    std::string env = "SP_INSTANCE_PROBE=" + name;
    // Holds pointers only, so env must stay alive until the last run. The null entry ends the
    // list.
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(env.data());
    envp.push_back(nullptr);
    // Starts the probe, waits for it and returns its exit code, or -1 if it could not be started
    // or did not exit normally.
    auto run = [&] {
        pid_t pid;
        if (posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run(), 21);  // while the first holds its handle
    CloseHandle(first);
    EXPECT_EQ(run(), 20);  // and free again once it is gone
}
