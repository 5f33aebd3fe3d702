// The program as a player starts it: the built executable in a game folder of its own,
// under the headless video driver, its message boxes answered and written down through the
// layer's environment hooks, its window found and closed from here like another instance.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Win32.h"
#include "Src/StartupFixture.h"
#include "support/TextFiles.h"
#include "support/U8.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* kClass = "Sunpetal3Tallowmere";
const char* kTitle = "Sunpetal3 タロウミア";  // the system's code page, as the program holds it
const char8_t* kQuitQuestion = u8"本当に終了しますか？";

class GameFolder {
public:
    // A fresh folder (under the build tree, so that the program can be hard-linked into it),
    // optionally padded so that the folder's path has exactly `length` characters with its
    // trailing separator.
    explicit GameFolder(size_t length = 0) {
        const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
        base_ = fs::path(SP_BINARY_DIR) / "tmp-program" / (std::string(t->test_suite_name()) + "." + t->name());
        fs::remove_all(base_);
        fs::create_directories(base_ / "run");
        fs::permissions(base_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        dir_ = base_ / "game";
        if (length) {
            std::string d = dir_.string();
            size_t want = length - 1;  // without the trailing separator
            EXPECT_LT(d.size() + 2, want);
            while (d.size() < want) {
                size_t room = want - d.size() - 1;  // for the separator
                size_t part = std::min<size_t>(room, 200);
                if (room - part == 1) part -= 1;  // never leave room for only a separator
                d += "/" + std::string(part, 'p');
            }
            dir_ = d;
            EXPECT_EQ(dir_.string().size() + 1, length);
        }
        fs::create_directories(dir_);
        startup::WriteGameData(dir_);  // what the start reads
        std::error_code ec;
        fs::create_hard_link(fs::path(SP_BINARY_DIR) / "Sunpetal3", dir_ / "Sunpetal3", ec);
        if (ec) fs::copy_file(fs::path(SP_BINARY_DIR) / "Sunpetal3", dir_ / "Sunpetal3");
        // This process finds the program's window within the same session.
        setenv("XDG_RUNTIME_DIR", (base_ / "run").c_str(), 1);
    }
    ~GameFolder() {
        for (pid_t p : running_) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    const fs::path& dir() const { return dir_; }

    // Starts the program with the answers for its boxes (ids, comma-separated).
    pid_t Start(const std::string& answers = "", const std::string& desktop = "") {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            if (v.rfind("SP_TEST_", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("SDL_VIDEODRIVER=", 0) == 0)
                continue;
            env.push_back(v);
        }
        env.push_back("SDL_VIDEODRIVER=offscreen");
        env.push_back("XDG_RUNTIME_DIR=" + (base_ / "run").string());
        env.push_back("SP_TEST_MESSAGEBOX_LOG=" + (base_ / "boxes.log").string());
        // The player who closes the window means it: the question to quit is answered Yes.
        env.push_back("SP_TEST_MESSAGEBOX_ANSWERS=" + answers + "," + std::to_string(IDYES) + "@" + U8(kQuitQuestion));
        if (!desktop.empty()) env.push_back("SP_TEST_DESKTOP=" + desktop);
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string exe = (dir_ / "Sunpetal3").string();
        char* argv[] = {exe.data(), nullptr};
        // Started in the game folder, as a player's shortcut starts it.
        pid_t pid = 0;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
        EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        running_.push_back(pid);
        return pid;
    }

    // The exit code, or -1 when it did not end within the time.
    int Wait(pid_t pid, int seconds = 60) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                std::erase(running_, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    bool Alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

    // The program's window, seen from here as another instance sees it.
    HWND FindGameWindow(pid_t pid, int seconds = 60) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until && Alive(pid)) {
            if (HWND h = FindWindowA(kClass, kTitle)) return h;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return nullptr;
    }

    // Closes the window as the player does: the window does not listen during its first
    // second, so the request is repeated until the program has ended. The exit code, or -1.
    int Close(pid_t pid, HWND h, int seconds = 60) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            PostMessageA(h, WM_CLOSE, 0, 0);  // fails quietly once the window is gone
            int code = Wait(pid, 1);
            if (code != -1) return code;
        }
        return -1;
    }

    // Runs the program until its window is there, closes it, and returns the exit code.
    int RunAndClose(const std::string& answers = "", const std::string& desktop = "") {
        pid_t pid = Start(answers, desktop);
        HWND h = FindGameWindow(pid);
        EXPECT_NE(h, nullptr) << "no window";
        if (!h) return Wait(pid);
        return Close(pid, h);
    }

    // The boxes shown, without the notice of a machine that has no sound device (the game
    // starts without sound then) and without the question to quit that each close asks.
    std::string Boxes() const {
        std::string boxes = ReadText(base_ / "boxes.log");
        const std::string caption = "\t" + U8(u8"Sunpetal3 タロウミア") + "\t";
        for (const std::string& line :
             {"16" + caption + U8(u8"サウンドドライバの初期化に失敗しました。") + "\n",
              std::to_string(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) + caption + U8(kQuitQuestion) + "\n"})
            for (size_t at; (at = boxes.find(line)) != std::string::npos;) boxes.erase(at, line.size());
        return boxes;
    }
    std::string Read(const char* name) const { return ReadText(dir_ / name); }

private:
    fs::path base_, dir_;
    std::vector<pid_t> running_;
};

const std::string kNormalEnd = "システムは正常に終了しました。\n";  // Shift-JIS, as the log holds it

std::string Box(UINT type, const std::u8string& text) {
    std::string t = U8(text.c_str()), out;
    for (char c : t) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return std::to_string(type) + "\t" + U8(u8"Sunpetal3 タロウミア") + "\t" + out + "\n";
}

}  // namespace

TEST(Program, RunsItsWindowAndEndsCleanlyOnClose) {
    GameFolder game;
    std::ofstream(game.dir() / "ERRORLOG.TXT") << "old\n";
    EXPECT_EQ(game.RunAndClose(), 0);
    EXPECT_EQ(game.Boxes(), "");
    std::string report = game.Read("REPORT.log");
    ASSERT_GE(report.size(), kNormalEnd.size());
    EXPECT_EQ(report.substr(report.size() - kNormalEnd.size()), kNormalEnd);
    EXPECT_FALSE(fs::exists(game.dir() / "ERRORLOG.TXT"));
    EXPECT_TRUE(fs::is_directory(game.dir() / "Save"));
    EXPECT_FALSE(fs::exists(game.dir() / "Save" / "SP2ADMINTEST.DAT"));
}

TEST(Program, ASecondStartBringsTheFirstForwardAndEndsWithoutAWord) {
    GameFolder game;
    pid_t first = game.Start();
    HWND h = game.FindGameWindow(first);
    ASSERT_NE(h, nullptr);
    pid_t second = game.Start();
    EXPECT_EQ(game.Wait(second), 0);
    EXPECT_EQ(game.Boxes(), "");
    EXPECT_TRUE(game.Alive(first));
    EXPECT_EQ(game.Close(first, h), 0);
}

TEST(Program, AFolderPathOf216CharactersPassesAnd217Fails) {
    {
        GameFolder game(216);
        EXPECT_EQ(game.RunAndClose(), 0);
        EXPECT_EQ(game.Boxes(), "");
    }
    {
        GameFolder game(217);
        pid_t pid = game.Start();
        EXPECT_EQ(game.Wait(pid), 0);
        EXPECT_EQ(game.Boxes(),
                  Box(MB_ICONERROR, u8"ファイルまでのパスが長すぎるため実行できません。\nあまりにも長いフォルダ名や、フォルダの階層が深すぎることが考えられます。\nインストール場所を変更してください。"));
        EXPECT_FALSE(fs::exists(game.dir() / "Save"));
    }
}

TEST(Program, TheDesktopMustHaveColoursAndRoom) {
    struct Case {
        const char* desktop;
        const char8_t* text;  // null: the game starts
    };
    const Case cases[] = {
        {"1024x768x8", u8"256色モードでは実行できません。\n画面の色数を16ビット以上に設定してください。"},
        {"799x600x32", u8"800×600ドット未満の解像度ではゲームを起動することができません。"},
        {"800x599x16", u8"800×600ドット未満の解像度ではゲームを起動することができません。"},
        {"800x600x16", nullptr},
    };
    // A desktop of exactly the window's size is offered full screen (the default, Yes).
    const std::string fullScreen =
        Box(MB_ICONASTERISK | MB_YESNO, u8"800×600ドットの解像度ではウインドウモードが正常に動作しない可能性があります。\nフルスクリーンモードに変更しますか？");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        GameFolder game;
        if (c.text) {
            pid_t pid = game.Start("", c.desktop);
            EXPECT_EQ(game.Wait(pid), 0);
            EXPECT_EQ(game.Boxes(), Box(MB_ICONERROR, c.text));
        } else {
            EXPECT_EQ(game.RunAndClose("", c.desktop), 0);
            EXPECT_EQ(game.Boxes(), fullScreen);
            EXPECT_NE(game.Read("Save/SYSCONFIG.INI").find("ScreenMode=1"), std::string::npos);
        }
    }
}

TEST(Program, ASaveFolderThatCannotBeWrittenAsksWhetherToGoOn) {
    const std::u8string writeText =
        u8"ファイルの書き込みができません。\nWindows2000/XPをお使いの場合は管理者権限でログインしていない可能性があります。\nこのまま続けた場合はファイルのセーブが行えなくなりますが続けますか？";
    const std::u8string createText =
        u8"セーブフォルダを作成できません。\nWindows2000/XPをお使いの場合は管理者権限でログインしていない可能性があります。\nこのまま続けた場合はファイルのセーブが行えなくなりますが続けますか？";
    const UINT question = MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2;
    // The test file cannot be opened (a folder stands in its place): even the superuser fails.
    {
        GameFolder game;
        fs::create_directories(game.dir() / "Save" / "SP2ADMINTEST.DAT");
        pid_t pid = game.Start(std::to_string(IDNO));
        EXPECT_EQ(game.Wait(pid), 0);
        EXPECT_EQ(game.Boxes(), Box(question, writeText));
        EXPECT_EQ(game.Read("REPORT.log"), "");  // no window, no main loop
    }
    // A link stands under the test file's name: it is not followed (the file it points at
    // keeps its bytes), the test fails, and Yes starts the game.
    {
        GameFolder game;
        fs::create_directories(game.dir() / "Save");
        std::ofstream(game.dir() / "player.dat") << "the player's";
        fs::create_symlink(game.dir() / "player.dat", game.dir() / "Save" / "SP2ADMINTEST.DAT");
        EXPECT_EQ(game.RunAndClose(std::to_string(IDYES)), 0);
        EXPECT_EQ(game.Boxes(), Box(question, writeText));
        EXPECT_EQ(game.Read("player.dat"), "the player's");
        std::string report = game.Read("REPORT.log");
        EXPECT_GE(report.size(), kNormalEnd.size());
    }
    // The folder cannot be made (a file holds its name).
    {
        GameFolder game;
        std::ofstream(game.dir() / "Save") << "x";
        pid_t pid = game.Start();  // no answer: the default button, No
        EXPECT_EQ(game.Wait(pid), 0);
        EXPECT_EQ(game.Boxes(), Box(question, createText));
    }
}
