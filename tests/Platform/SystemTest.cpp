#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "Platform/Random.h"
#include "Platform/src/system/NamedMutex.h"
#include "Platform/Win32.h"
#include "support/TempDir.h"
#include "support/U8.h"

extern char** environ;
namespace fs = std::filesystem;

TEST(FileHandles, CreateReadWriteSeekSize) {
    TempDir t;
    HANDLE h = CreateFileA(".\\Save\\a.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);  // the folder is missing
    // The folder is made in lower case while the calls say Save and SAVE, so on a case-sensitive
    // file system the opens below need a lookup that ignores case and takes both separators.
    fs::create_directory(t.path() / "save");
    h = CreateFileA(".\\Save\\a.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    EXPECT_FALSE(ReadFile(h, nullptr, 0, &n, nullptr));  // opened for writing only
    EXPECT_TRUE(CloseHandle(h));

    h = CreateFileA("SAVE/A.DAT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Starts at 99 so that the 0 expected below must have been written by GetFileSize.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(h, &high), 10u);
    EXPECT_EQ(high, 0u);
    // Three back from the end of ten bytes is offset 7. The read then asks for 8 bytes and gets
    // "789"; the zeroed buffer supplies the terminator for the string comparison.
    EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
    char buf[8] = {};
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 3u);  // short read at the end is a success
    EXPECT_STREQ(buf, "789");
    EXPECT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_CURRENT), 3u);
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    EXPECT_TRUE(CloseHandle(h));
    // The handle is already closed here: its old value must give an error result, not a size.
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);

    EXPECT_EQ(CreateFileA("save\\a.dat", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(CreateFileA("save\\none.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(CreateFileA("save", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST(Drives, LocalFileSystemsAreFixed) {
    TempDir t;
    EXPECT_EQ(GetDriveTypeA(nullptr), UINT(DRIVE_FIXED));
    EXPECT_EQ(GetDriveTypeA("C:\\"), UINT(DRIVE_FIXED));
    EXPECT_EQ(GetDriveTypeA("\\"), UINT(DRIVE_FIXED));
    EXPECT_EQ(GetDriveTypeA(".\\nowhere\\at\\all"), UINT(DRIVE_FIXED));
    // The first three characters of the current directory, as code for drive roots cuts them.
    const std::string cut = t.path().string().substr(0, 3);
    // A directory such as /tmp/abc is cut to "/tm", which need not exist, so the answer must not
    // depend on the path being found.
    EXPECT_EQ(GetDriveTypeA(cut.c_str()), UINT(DRIVE_FIXED));
}

// The second process of NamedMutex.SecondProcessSeesIt: it opens the mutex named in the
// environment and exits with 10 when it already existed and its owner is its parent.
TEST(NamedMutex, ProbeFromChild) {
    const char* name = std::getenv("SP_MUTEX_PROBE");
    if (!name) GTEST_SKIP() << "only run by NamedMutex.SecondProcessSeesIt";
    HANDLE h = CreateMutexA(nullptr, FALSE, name);
    // The error code is read straight after the create call, before another call can replace it;
    // it alone tells an opened mutex from a new one, since both return a handle.
    const bool existed = h && GetLastError() == ERROR_ALREADY_EXISTS;
    // The parent is still blocked in waitpid, so getppid names the process that created the mutex.
    const bool owner = plat::NamedMutexOwnerPid(name) == ::getppid();
    // _Exit ends the child without the test framework's own exit code. 10 means found with the
    // right owner, 11 found with another owner, 12 not found or not created.
    std::_Exit(existed && owner ? 10 : existed ? 11 : 12);
}

namespace {
// Returns the child's exit code, or -1 when it could not be started or was ended by a signal.
int RunProbe(const std::string& name) {
    char exe[4096];
    // readlink adds no terminator, so one byte is held back for it; a failed call leaves an empty
    // path.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    std::string filter = "--gtest_filter=NamedMutex.ProbeFromChild";
    // The argument and environment arrays hold pointers into the local strings, which must stay
    // alive and unchanged until posix_spawn returns.
    char* argv[] = {exe, filter.data(), nullptr};
    std::string env = "SP_MUTEX_PROBE=" + name;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(env.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(NamedMutex, SecondProcessSeesIt) {
    // The process id in the name keeps test runs going on at the same time from meeting in one
    // mutex.
    const std::string name = "SpTestMutex" + std::to_string(::getpid());
    HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(plat::NamedMutexOwnerPid(name.c_str()), ::getpid());

    // The lock file is private to the user and no link is followed to it.
    const std::string path = plat::NamedMutexLockPath(name.c_str());
    // lstat describes the entry itself, so a symbolic link would fail the regular-file check
    // instead of passing through its target.
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Opened again in this process: the same mutex, and it already existed.
    HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(h));  // one mutex behind both handles

    EXPECT_EQ(RunProbe(name), 10);
    CloseHandle(again);
    CloseHandle(h);
    // Two handles were open on the mutex, so the owner may read as 0 only after both are closed.
    EXPECT_EQ(plat::NamedMutexOwnerPid(name.c_str()), 0);
    EXPECT_EQ(RunProbe(name), 12);  // gone with the last handle
    ::unlink(path.c_str());
}

TEST(NamedMutex, LinkInPlaceOfTheLockFileIsRefused) {
    const std::string name = "SpTestLink" + std::to_string(::getpid());
    const std::string path = plat::NamedMutexLockPath(name.c_str());
    ASSERT_FALSE(path.empty());
    const std::string target = path + ".target";
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, name.c_str()), nullptr);
    // The link points at a name that does not exist; a create call that followed it would have
    // made that file.
    EXPECT_FALSE(fs::exists(target));
    ::unlink(path.c_str());
}

TEST(Format, WindowsRules) {
    struct Case {
        const char* expect;
        int (*run)(char*);
    };
    // In the fifth case %hd keeps the low 16 bits of 0xFFFF, which read as signed give -1. In the
    // third, %.1s cuts "ab" to one character.
    const Case cases[] = {
        {"a 12 -5 4294967295", [](char* b) { return wsprintfA(b, "a %d %i %u", 12, -5, 0xFFFFFFFFu); }},
        {"ff FF 0xff 00ff", [](char* b) { return wsprintfA(b, "%x %X %#x %04x", 255, 255, 255, 255); }},
        {"[  ab][ab  ][a]", [](char* b) { return wsprintfA(b, "[%4s][%-4s][%.1s]", "ab", "ab", "ab"); }},
        {"100% x", [](char* b) { return wsprintfA(b, "100%% %c", 'x'); }},
        {"-7 -1", [](char* b) { return wsprintfA(b, "%ld %hd", LONG(-7), 0xFFFF); }},
        {"f", [](char* b) { return wsprintfA(b, "%f", 1.5); }},  // no floating point
        {"(null) 00042", [](char* b) { return wsprintfA(b, "%s %05d", (const char*)nullptr, 42); }},
        {"-9000000000", [](char* b) { return wsprintfA(b, "%I64d", int64_t(-9000000000LL)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        char buf[1024];
        int n = c.run(buf);
        EXPECT_STREQ(buf, c.expect);
        EXPECT_EQ(n, int(std::strlen(c.expect)));
    }
}

TEST(Format, OutputIsBoundedTo1024Characters) {
    std::string big(3000, 'x');
    char buf[1100];
    // The buffer is 76 bytes longer than the bound and filled with a marker, so a write past index
    // 1023 shows up.
    std::memset(buf, '#', sizeof buf);
    int n = wsprintfA(buf, "%s%s", big.c_str(), "tail");
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(buf[1023], 0);
    EXPECT_EQ(buf[1024], '#');  // nothing beyond the bound is touched
}

TEST(Random, ValuesStayBelow32768AndTheSeedRepeatsTheSequence) {
    srand(1234);
    int first[16];
    bool high = false;
    for (int& v : first) {
        v = rand();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 32767);
    }
    // The long run checks the upper limit, and that values above 30000 do occur, so a generator
    // with a narrower range fails as well.
    for (int i = 0; i < 100000; ++i) {
        int v = std::rand();
        ASSERT_LE(v, RAND_MAX);
        high |= v > 30000;
    }
    EXPECT_TRUE(high);
    EXPECT_EQ(RAND_MAX, 32767);
    srand(1234);
    for (int v : first) EXPECT_EQ(rand(), v);

    // While the override is set, the argument of srand must have no effect. It is cleared at the
    // end because it would otherwise hold for later tests in the process.
    plat::SetRandomSeedOverride(1234);
    srand(unsigned(time(nullptr)));  // the game seeds from the time; the test seed wins
    for (int v : first) EXPECT_EQ(rand(), v);
    plat::ClearRandomSeedOverride();
}

TEST(SplitPath, SplitAndJoin) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    };
    // The extension starts at the last dot of the file name, so the dot in "a.b\\c" belongs to the
    // folder. The folder part keeps its closing separator.
    const Case cases[] = {
        {"C:\\Game\\game.exe", "C:", "\\Game\\", "game", ".exe"},
        {"./Data/GRP.ARC", "", "./Data/", "GRP", ".ARC"},
        {"a.b\\c", "", "a.b\\", "c", ""},
        {"plain", "", "", "plain", ""},
        {"dir\\.hidden.x.png", "", "dir\\", ".hidden.x", ".png"},
        // "ソ" is 83 5C: its second byte is no separator.
        {"\x83\x5C\\\x83\x5C.wav", "", "\x83\x5C\\", "\x83\x5C", ".wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(drive, c.drive);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(fname, c.fname);
        EXPECT_STREQ(ext, c.ext);
    }
    char out[_MAX_PATH];
    _splitpath("C:\\Game\\game.exe", nullptr, nullptr, nullptr, nullptr);  // every part optional
    char drive[_MAX_DRIVE], dir[_MAX_DIR];
    _splitpath("C:\\Game\\game.exe", drive, dir, nullptr, nullptr);
    _makepath(out, drive, dir, nullptr, nullptr);
    EXPECT_STREQ(out, "C:\\Game\\");
    // The colon, the separator and the dot are missing from the parts and must be added by the
    // join.
    _makepath(out, "D", "x", "y", "txt");
    EXPECT_STREQ(out, "D:x\\y.txt");
    _makepath(out, nullptr, "\x83\x5C", "a", ".b");  // ends in a character, not a separator
    EXPECT_STREQ(out, "\x83\x5C\\a.b");
}

TEST(Processor, MmxIsReported) {
    EXPECT_TRUE(IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE));
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    // Neither the 386 nor the 486 had MMX, so such a type would contradict the feature reported
    // above.
    EXPECT_NE(si.dwProcessorType, DWORD(PROCESSOR_INTEL_386));
    EXPECT_NE(si.dwProcessorType, DWORD(PROCESSOR_INTEL_486));
    EXPECT_GE(si.dwNumberOfProcessors, 1u);
}

// The case-blind comparisons of names, by characters of the code page: single-byte letters
// fold, a two-byte character compares whole (its second byte may lie in 'A'-'Z' or 'a'-'z'),
// half-width kana are single bytes that never fold.
TEST(NameComparison, FoldsSingleByteLettersAndKeepsTwoByteCharactersWhole) {
    struct Case {
        const char* a;
        const char* b;
        size_t count;  // for _strnicmp
        bool equal;    // over the whole strings
        bool equalN;   // over count bytes
    };
    const Case cases[] = {
        {"bg01.png", "BG01.PNG", 8, true, true},
        {"bg01.png", "bg02.png", 4, false, false},
        {"a[", "A{", 2, false, false},                          // only letters fold
        {"\x83\x41.bmp", "\x83\x61.bmp", 5, false, false},      // katakana a and di
        {"\x83\x5A", "\x83\x7A", 2, false, false},              // ze and mu
        {"\x82\xA0\x83\x41", "\x82\xA0\x83\x61", 4, false, false},
        {"\x83\x41" "a.bmp", "\x83\x41" "A.BMP", 7, true, true}, // letters after a kana fold
        {"sys\\\x83\x41", "SYS\\\x83\x41", 6, true, true},
        {"\xB1" "a", "\xB1" "A", 2, true, true},                  // half-width a, then a letter
        {"\xB1", "\xB2", 1, false, false},
        {"\xC1" "a", "\xE1" "a", 2, false, false},              // not letters: no fold
        {"\x83\x41x", "\x83\x61y", 1, false, true},             // count ends inside the character
        {"\x83", "\x83", 5, true, true},                        // a lone lead byte at the end
        {"\x83", "\x83" "A", 5, false, false},
        {"", "", 3, true, true},
        {"ab", "abc", 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" / \"" << c.b << '"');
        EXPECT_EQ(_stricmp(c.a, c.b) == 0, c.equal);
        EXPECT_EQ(_stricmp(c.b, c.a) == 0, c.equal);
        EXPECT_EQ(lstrcmpiA(c.a, c.b) == 0, c.equal);
        EXPECT_EQ(_strnicmp(c.a, c.b, c.count) == 0, c.equalN);
        EXPECT_EQ(_strnicmp(c.b, c.a, c.count) == 0, c.equalN);
        // The order is that of the folded bytes, the same either way round.
        EXPECT_EQ(_stricmp(c.a, c.b) < 0, _stricmp(c.b, c.a) > 0);
    }
    EXPECT_EQ(lstrcmpiA("a", "B"), -1);
    EXPECT_EQ(lstrcmpiA("C", "b"), 1);
    EXPECT_EQ(lstrcmpiA(nullptr, nullptr), 0);
}
