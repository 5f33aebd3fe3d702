#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Platform/Encoding.h"
#include "Platform/FileUtil.h"
#include "Platform/Path.h"
#include "Platform/Win32.h"
#include "support/U8.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder that becomes the current directory for one test.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable
        // array.
        char tmpl[] = "/tmp/sp-path-XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~TempDir() {
        // Leave the folder before deleting it, or the process would be left with a current
        // directory that no longer exists.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_, old_;
};

void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << "x";
}

}  // namespace

TEST(Path, BackslashesAndCaseFoldedComponents) {
    TempDir t;
    Touch(t.path() / "Data" / "GRP.ARC");
    Touch(t.path() / "Save" / "config.ini");
    struct Case { const char* in; const char* out; };
    // Matching goes component by component: in DATA\Grp.Arc each part takes the spelling found on
    // disk. Doubled separators collapse to one, and a leading ./ stays.
    const Case cases[] = {
        {".\\Data\\GRP.ARC", "./Data/GRP.ARC"},
        {"./data/grp.arc", "./Data/GRP.ARC"},
        {"DATA\\Grp.Arc", "Data/GRP.ARC"},
        {".\\Save\\CONFIG.INI", "./Save/config.ini"},
        {".\\Save\\NEW\\x.dat", "./Save/NEW/x.dat"},  // missing parts kept as written
        {"Data\\\\GRP.ARC", "Data/GRP.ARC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(plat::ResolvePath(c.in), c.out);
    }
    // The path is passed unresolved, so fopen has to apply the same mapping itself.
    FILE* f = fopen(".\\data\\grp.arc", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'x');
    std::fclose(f);
}

TEST(Path, ShiftJisNamesBecomeUtf8) {
    TempDir t;
    // "ボイス" in CP932 (the second byte of ボ is not special, ソ carries 0x5C).
    const std::string sjis = "\x83\x7B\x83\x43\x83\x58\\\x83\x5C.wav";
    ASSERT_EQ(plat::Cp932ToUtf8("\x83\x5C"), U8(u8"ソ"));
    Touch(t.path() / U8(u8"ボイス") / U8(u8"ソ.wav"));
    EXPECT_EQ(plat::ResolvePath(sjis.c_str()), U8(u8"ボイス/ソ.wav"));
    EXPECT_EQ(plat::Utf8ToCp932(U8(u8"ボイス")), "\x83\x7B\x83\x43\x83\x58");
}

extern char** environ;

namespace {

// A static object made before main that converts a Japanese name in its destructor, as the
// game's static objects do with the game folder's path when they save at the very end.
struct ConvertsAtTheEnd {
    bool armed = false;
    ~ConvertsAtTheEnd() {
        if (!armed) return;
        const bool right = plat::Utf8ToCp932(U8(u8"デモ")) == "\x83\x66\x83\x82" &&
                           plat::Cp932ToUtf8("\x83\x66\x83\x82") == U8(u8"デモ");
        std::_Exit(right ? 20 : 21);
    }
} g_convertsAtTheEnd;

}  // namespace

// The second process of Path.ConversionsServeStaticObjectsToTheEnd.
TEST(Path, ConvertsFromAStaticDestructor) {
    if (!std::getenv("SP_CONVERT_AT_EXIT")) GTEST_SKIP() << "only run by Path.ConversionsServeStaticObjectsToTheEnd";
    // The converters are first used here, inside main, after the static object was made.
    EXPECT_EQ(plat::Utf8ToCp932(U8(u8"ボイス")), "\x83\x7B\x83\x43\x83\x58");
    EXPECT_EQ(plat::Cp932ToUtf8("\x83\x5C"), U8(u8"ソ"));
    g_convertsAtTheEnd.armed = true;
    std::exit(0);  // static objects go as at a program's end
}

// Runs one test of this program in a second process, with one more environment variable
// ("NAME=value"), in the current directory; the wait status, or -1 when it could not run.
int RunTestInChild(const char* test, const char* flag) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    std::string filter = std::string("--gtest_filter=") + test;
    char* argv[] = {exe, filter.data(), nullptr};
    std::string extra = flag;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(extra.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    return waitpid(pid, &status, 0) == pid ? status : -1;
}

TEST(Path, ConversionsServeStaticObjectsToTheEnd) {
    const int status = RunTestInChild("Path.ConvertsFromAStaticDestructor", "SP_CONVERT_AT_EXIT=1");
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 20) << "21: a conversion at the end gave a wrong text";
}

TEST(Path, SafeRelativePaths) {
    struct Case { const char* p; bool safe; };
    // Two dots are refused only as a whole component, so a..b passes.
    const Case cases[] = {
        {"Movie\\op.mpg", true}, {".\\Voice\\a.wav", true}, {"a..b\\c", true},
        {"..\\x", false}, {"Data\\..\\..\\etc", false}, {"\\etc\\passwd", false},
        {"/etc/passwd", false}, {"C:\\x", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(plat::IsSafeRelativePath(c.p), c.safe);
    }
}

TEST(Path, ReplaceFileContentsKeepsOldFileOnFailure) {
    TempDir t;
    ASSERT_TRUE(plat::ReplaceFileContents("a.dat", "one", 3));
    ASSERT_TRUE(plat::ReplaceFileContents("A.DAT", "second", 6));
    EXPECT_EQ(fs::file_size(t.path() / "a.dat"), 6u);
    EXPECT_FALSE(plat::ReplaceFileContents("missing\\a.dat", "x", 1));
    // A single directory entry shows that A.DAT replaced a.dat instead of joining it, and that no
    // temporary file remains, even after the failed call.
    EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1);
}

namespace {

unsigned ModeOf(const char* name) {
    struct stat st;
    return ::stat(name, &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

std::string Contents(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

TEST(Path, ReplaceFileContentsKeepsTheModeAndRefusesReadOnlyFiles) {
    // The mode bits decide, also for root, who may write anything.
    struct Case { unsigned mode; bool replaced; };
    const Case cases[] = {
        {0640, true}, {0600, true}, {0755, true}, {0666, true},
        {0444, false}, {0400, false}, {0464, false}, {0000, false},
    };
    TempDir t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::ofstream("m.dat", std::ios::binary) << "old";
        fs::permissions("m.dat", fs::perms(c.mode), fs::perm_options::replace);
        EXPECT_EQ(plat::ReplaceFileContents("m.dat", "new", 3), c.replaced);
        EXPECT_EQ(Contents("m.dat"), c.replaced ? "new" : "old");
        EXPECT_EQ(ModeOf("m.dat"), c.mode);
        EXPECT_EQ(Names(t.path()), std::set<std::string>{"m.dat"});
        fs::permissions("m.dat", fs::perms::owner_all, fs::perm_options::add);
        fs::remove("m.dat");
    }
    ASSERT_TRUE(plat::ReplaceFileContents("n.dat", "new", 3));
    EXPECT_EQ(ModeOf("n.dat"), 0644u);
}

// Run only by the test below, in its folder: writing more than the file size limit lets
// the process kill itself in the middle of writing the temporary file.
TEST(Path, ReplaceFileContentsWriterKilledMidWrite) {
    if (!std::getenv("SP_REPLACE_KILLED_WRITER")) GTEST_SKIP() << "only run by Path.ReplaceFileContentsClearsLeftoversOfKilledWriters";
    struct sigaction sa = {};
    sa.sa_handler = [](int) { ::kill(::getpid(), SIGKILL); };
    ::sigaction(SIGXFSZ, &sa, nullptr);
    const rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string data(1 << 16, 'n');
    plat::ReplaceFileContents("save01.dat", data.data(), data.size());
    std::exit(3);  // never reached: the write past the limit ends the process
}

TEST(Path, ReplaceFileContentsClearsLeftoversOfKilledWriters) {
    TempDir t;
    std::ofstream("save01.dat", std::ios::binary) << "old";
    std::ofstream("save02.dat.tmpAb12Cd", std::ios::binary) << "another file's";
    std::ofstream("save01.dat.tmp", std::ios::binary) << "not one of ours";
    const int status = RunTestInChild("Path.ReplaceFileContentsWriterKilledMidWrite", "SP_REPLACE_KILLED_WRITER=1");
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    // The killed writer left its partly written temporary file; the old file is whole.
    EXPECT_EQ(Contents("save01.dat"), "old");
    std::set<std::string> names = Names(t.path());
    ASSERT_EQ(names.size(), 4u);
    for (const std::string& name : names) {
        if (name.size() != 20 || name.rfind("save01.dat.tmp", 0) != 0) continue;
        EXPECT_EQ(fs::file_size(name), 4096u) << name;
    }

    ASSERT_TRUE(plat::ReplaceFileContents("save01.dat", "new", 3));
    EXPECT_EQ(Contents("save01.dat"), "new");
    EXPECT_EQ(Names(t.path()), (std::set<std::string>{"save01.dat", "save01.dat.tmp", "save02.dat.tmpAb12Cd"}));
}
