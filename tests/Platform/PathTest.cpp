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
        char tmpl[] = "/tmp/sp-path-XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~TempDir() {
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

TEST(Path, ConversionsServeStaticObjectsToTheEnd) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    std::string filter = "--gtest_filter=Path.ConvertsFromAStaticDestructor";
    char* argv[] = {exe, filter.data(), nullptr};
    std::string flag = "SP_CONVERT_AT_EXIT=1";
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(flag.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 20) << "21: a conversion at the end gave a wrong text";
}

TEST(Path, SafeRelativePaths) {
    struct Case { const char* p; bool safe; };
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
    EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1);
}

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary files left beside a file.
size_t Leftovers(const fs::path& folder, const std::string& name) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        n += e.path().filename().string().rfind(name + ".tmp", 0) == 0 ? 1 : 0;
    return n;
}

TEST(Path, AReplacedFileKeepsItsModeAndAReadOnlyOneIsNotReplaced) {
    TempDir t;
    const struct {
        mode_t mode;
        bool replaced;
    } kCases[] = {{0600, true}, {0640, true}, {0666, true}, {0444, false}, {0400, false}, {0044, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        std::ofstream("a.dat") << "old";
        ASSERT_EQ(chmod("a.dat", c.mode), 0);
        EXPECT_EQ(plat::ReplaceFileContents("a.dat", "new", 3), c.replaced);
        EXPECT_EQ(Contents("a.dat"), c.replaced ? "new" : "old");
        struct stat st {};
        ASSERT_EQ(stat("a.dat", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(Leftovers(".", "a.dat"), 0u);
        fs::remove("a.dat");
    }
    // A new file is made as before.
    ASSERT_TRUE(plat::ReplaceFileContents("b.dat", "b", 1));
    struct stat st {};
    ASSERT_EQ(stat("b.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0644));
}

// Set in the child that is killed while it writes: the file it replaces.
constexpr char kKilledWriter[] = "SP_TEST_KILLED_WRITER";

TEST(Path, TheLeftoversOfAKilledReplacementGoWithTheNextOne) {
    if (const char* target = std::getenv(kKilledWriter)) {
        // The child: the temporary file may grow to 4096 bytes; the write past that is
        // where the process is killed.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, [](int) { raise(SIGKILL); });
        const std::string big(65536, 'n');
        plat::ReplaceFileContents(target, big.data(), big.size());
        std::_Exit(3);  // never comes here
    }
    TempDir t;
    const fs::path target = fs::absolute("save00.dat");
    std::ofstream(target) << "saved";
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string mark = std::string(kKilledWriter) + "=" + target.string();
    for (int child = 0; child < 2; ++child) {
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        env.push_back(mark.data());
        env.push_back(nullptr);
        char exe[] = "/proc/self/exe";
        char* argv[] = {exe, filter.data(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, exe, nullptr, nullptr, argv, env.data()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // The killed write left its temporary file (the one before it went with this
        // replacement); the old contents are whole.
        EXPECT_EQ(Leftovers(".", "save00.dat"), 1u);
        EXPECT_EQ(Contents(target), "saved");
    }
    ASSERT_TRUE(plat::ReplaceFileContents("save00.dat", "again", 5));
    EXPECT_EQ(Contents(target), "again");
    EXPECT_EQ(Leftovers(".", "save00.dat"), 0u);
    // The leftovers of another file stay for its own next replacement.
    std::ofstream("save01.dat.tmpAbC123") << "x";
    ASSERT_TRUE(plat::ReplaceFileContents("save00.dat", "third", 5));
    EXPECT_EQ(Leftovers(".", "save01.dat"), 1u);
}
