/*
 * Checks module loading and program starting through their Win32 names, with real files and a real
 * child process. The module tests go from LoadLibraryA over GetProcAddress to FreeLibrary, once
 * with a function table registered by the test and once with a copied shared object. The shell
 * tests try the command line splitter alone, then let ShellExecuteA start a script that writes
 * down what it was given.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>

#include "Platform/Win32.h"
#include "Platform/src/system/Modules.h"
#include "Platform/src/system/Shell.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {
int Answer() { return 42; }
}  // namespace

TEST(Modules, BuiltinModulesComeFirstAndCountReferences) {
    // A module of the test's own: the layer's real "DSOUND.DLL" stays registered for the
    // tests after this one.
    static const plat::BuiltinExport exports[] = {{"AnswerCreate", reinterpret_cast<FARPROC>(&Answer)}};
    // A module loaded before a later registration stays whole.
    HMODULE sound = LoadLibraryA("DSOUND.DLL");
    ASSERT_NE(sound, nullptr);
    plat::RegisterBuiltinModule({"ANSWER.DLL", exports, 1});
    EXPECT_NE(GetProcAddress(sound, "DirectSoundCreate"), nullptr);
    EXPECT_TRUE(FreeLibrary(sound));
    HMODULE a = LoadLibraryA("answer.dll");
    // Folder and case do not matter for a built-in module: both loads give the same handle and
    // together hold two references.
    HMODULE b = LoadLibraryA("C:\\WINDOWS\\system32\\ANSWER.DLL");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    FARPROC p = GetProcAddress(a, "AnswerCreate");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(p)(), 42);
    // Names must match whole; one that merely begins with an exported name finds nothing.
    EXPECT_EQ(GetProcAddress(a, "AnswerCreate8"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_NE(GetProcAddress(a, "AnswerCreate"), nullptr);  // one reference left
    EXPECT_TRUE(FreeLibrary(b));
    // Two loads allow two releases, so the third fails.
    EXPECT_FALSE(FreeLibrary(b));
}

TEST(Modules, SharedObjectsOnSystemPaths) {
    TempDir t;
    Dl_info info{};
    // The cast picks the double version among the overloads of cos. dladdr then names the file
    // that holds it, so the test needs no fixed library path.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &info), 0);
    fs::copy_file(info.dli_fname, t.path() / "Math.acm");
    EXPECT_EQ(LoadLibraryA("nothing.acm"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    HMODULE m = LoadLibraryA("math.ACM");  // found case-blind in the current directory
    ASSERT_NE(m, nullptr);
    auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(m, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(FreeLibrary(m));
}

TEST(Shell, CommandLineSplitting) {
    struct Case {
        const char* in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"sysconfig.exe -RUN", {"sysconfig.exe", "-RUN"}},
        {"  a   \"b c\"  d ", {"a", "b c", "d"}},
        {"\"a\\\"b\" c\\\\\"d e\"", {"a\"b", "c\\d e"}},
        {"x\\y \"\"", {"x\\y", ""}},
        {"; rm -rf / | $(x)", {";", "rm", "-rf", "/", "|", "$(x)"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(plat::SplitCommandLine(c.in), c.out);
    }
}

TEST(Shell, StartsTheProgramWithAnArgumentVectorAndNoShell) {
    TempDir t;
    fs::create_directory(t.path() / "game");
    // The program records its working directory and its arguments, one a line.
    t.Write("game/sysconfig",
            "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > out.tmp\nmv out.tmp out.txt\n");
    fs::permissions(t.path() / "game" / "sysconfig", fs::perms::owner_all);
    // The file is called sysconfig, so it must be found without the .exe. The parameters are
    // passed on whole: their first word arrives as the script's first argument, and the last one,
    // which a shell would run as a command, stays plain text.
    HINSTANCE r = ShellExecuteA(nullptr, "open", "sysconfig.exe", "sysconfig.exe \"a b\" ;touch$IFS/tmp/x",
                                "game", 1);
    // ShellExecuteA reports failure by values up to 32.
    EXPECT_GT(reinterpret_cast<intptr_t>(r), 32);
    // Wait for the program to finish (it writes its output last, by rename).
    for (int i = 0; i < 1000 && !fs::exists(t.path() / "game" / "out.txt"); ++i) Sleep(10);
    EXPECT_EQ(t.Read("game/out.txt"),
              fs::canonical(t.path() / "game").string() + "\n[sysconfig.exe]\n[a b]\n[;touch$IFS/tmp/x]\n");

    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", "missing.exe", nullptr, "game", 1)),
              SE_ERR_FNF);
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "print", "sysconfig.exe", nullptr, "game", 1)),
              SE_ERR_NOASSOC);
    // Unlike missing.exe this file exists, so the result is a refusal and not "file not found".
    t.Write("game/data.txt", "not a program");
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", "data.txt", nullptr, "game", 1)),
              SE_ERR_ACCESSDENIED);
}
