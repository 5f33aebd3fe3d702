// The updater as a player starts it: the built program in the folder of the update's files,
// the registry as a file of the test's own, its boxes answered and written down through the
// layer's environment hooks, the folder browser answered the same way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TextFiles.h"
#include "support/U8.h"

// Each test lays out a folder of update files and, where it needs one, a registry file. It then
// runs the built updater as a child process with a copy of this environment plus the hook
// variables. The updater's behaviour is judged only from outside: its exit code, the boxes and
// folder browsers it logged, its printed output and the files in the target. The answers are fixed
// before the start, so their order must match the order of the questions.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kCaption = "Sunpetal3 Update ver 1.01";

// Builds one expected log line: type, caption and text, parted by tabs. A newline in the text
// becomes a backslash and an n, so a box with several lines of text still takes one line of the
// log.
std::string Box(unsigned type, const std::string& text) {
    std::string t;
    for (char c : text) t += c == '\n' ? std::string("\\n") : std::string(1, c);
    return std::to_string(type) + "\t" + kCaption + "\t" + t;
}

// The path stands as it is, and the text ends in a newline after it, which the comparison
// includes.
std::string Confirmation(const std::string& path) {
    return Box(1, U8(u8"アップデートを実行します。\nアップデート先：") + path + "\n");
}

const std::string kAskFolder =
    U8(u8"インストール情報が取得できませんでした。\nOKを押してSunpetal3をインストールしたフォルダを選択して下さい。");
// Expected both when the question for a folder is refused and when the browser yields no usable
// folder. Refusing the confirmation gives kStopped instead.
const std::string kNotFound = U8(u8"インストール先が見つかりません。\nアップデートを中断します。");
const std::string kStopped = U8(u8"アップデートを中断します。");
const std::string kDone = U8(u8"アップデートが完了しました。");
const std::string kFailed = U8(u8"コマンドを実行できませんでした。\nアップデートを中断します。");

// SetUp writes no registry file, so a test that never calls Registry runs the updater without one.
// UpdateFiles is also left to the test, since an empty source_ is a case of its own.
class UpdateFolder : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after suite and test, so tests running side by side do not share
        // files. Removing it first clears what an interrupted run left.
        base_ = fs::path(SP_BINARY_DIR) / "tmp-update" / (std::string(t->test_suite_name()) + "." + t->name());
        fs::remove_all(base_);
        fs::create_directories(source_ = base_ / "update files");
        fs::create_directories(target_ = base_ / "game");
    }
    void TearDown() override {
        // With an error code these calls report a failure instead of throwing, so cleaning up
        // cannot fail the test by an exception.
        std::error_code ec;
        fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(base_, ec);
    }

    // The registry's install path as the installer writes it (raw value line text).
    void Registry(const std::string& valueLine) {
        // The line goes in unquoted and unchecked, which lets tests give another value name or a
        // value in hex form.
        WriteText(base_ / "registry", "; the current user's hive\n[Software\\Palvesk\\Sunpetal3]\n" + valueLine + "\n");
    }

    // Runs the updater in the update folder; its exit code.
    int Run(const std::string& answers, const char* folderAnswer = nullptr) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            // Hook variables inherited from the caller's shell are dropped, so only the ones set
            // below reach the updater.
            if (v.rfind("SP_", 0) == 0) continue;
            env.push_back(v);
        }
        env.push_back("SDL_VIDEODRIVER=offscreen");
        env.push_back("SP_REGISTRY_FILE=" + (base_ / "registry").string());
        env.push_back("SP_TEST_MESSAGEBOX_LOG=" + (base_ / "boxes.log").string());
        env.push_back("SP_TEST_MESSAGEBOX_ANSWERS=" + answers);
        env.push_back("SP_TEST_FOLDER_LOG=" + (base_ / "browser.log").string());
        // Never a real chooser under test: unanswered, the browser is cancelled.
        env.push_back(std::string("SP_TEST_FOLDER_ANSWER=") + (folderAnswer ? folderAnswer : ""));
        std::vector<char*> envp;
        // These pointers lead into the strings of env, so env must be complete by now: a later
        // push_back could move the strings.
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string exe = fs::path(SP_BINARY_DIR) / "update";
        std::string out = (base_ / "output.txt").string();
        char* argv[] = {exe.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The folder changes in the child only. The actions run in the order they were added, so
        // the output file is opened from within source_.
        posix_spawn_file_actions_addchdir_np(&fa, source_.c_str());
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        waitpid(pid, &status, 0);
        // Death by a signal gives 128 plus its number, for example 139 for signal 11, so a crash
        // cannot pass for exit code 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::vector<std::string> Boxes() { return Lines(ReadText(base_ / "boxes.log")); }
    std::vector<std::string> Browsers() { return Lines(ReadText(base_ / "browser.log")); }

    // The update's files: plain, hidden, nested, an empty folder.
    void UpdateFiles() {
        WriteText(source_ / "Sunpetal3", "new program");
        // The length is given because the text starts with a NUL. Without it the string would be
        // empty instead of six bytes.
        WriteText(source_ / "Data" / "GRP.ARC", std::string("\0\x01\x02new", 6));
        WriteText(source_ / "Data" / "Voice" / "v001.ogg", "voice");
        WriteText(source_ / ".hidden", "hidden");
        fs::create_directories(source_ / "Save" / "Empty");
    }
    void ExpectCopied(const fs::path& target) {
        EXPECT_EQ(ReadText(target / "Sunpetal3"), "new program");
        EXPECT_EQ(ReadText(target / "Data" / "GRP.ARC"), std::string("\0\x01\x02new", 6));
        EXPECT_EQ(ReadText(target / "Data" / "Voice" / "v001.ogg"), "voice");
        EXPECT_EQ(ReadText(target / ".hidden"), "hidden");
        EXPECT_TRUE(fs::is_directory(target / "Save" / "Empty"));
    }

    fs::path base_, source_, target_;
};

TEST_F(UpdateFolder, RegisteredFolderIsConfirmedAndUpdated) {
    UpdateFiles();
    WriteText(target_ / "Sunpetal3", "old program");
    WriteText(target_ / "Data" / "GRP.ARC", "old archive, read-only");
    // The old archive can't be opened for writing by its owner, yet the update has to replace it.
    fs::permissions(target_ / "Data" / "GRP.ARC", fs::perms::owner_read | fs::perms::group_read,
                    fs::perm_options::replace);
    WriteText(target_ / "SYSCONFIG.INI", "kept");
    Registry("path=" + target_.string());
    EXPECT_EQ(Run("1"), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Confirmation(target_.string()), Box(0, kDone)}));
    EXPECT_TRUE(Browsers().empty());  // no question and no browser
    ExpectCopied(target_);
    EXPECT_EQ(ReadText(target_ / "SYSCONFIG.INI"), "kept");
    // The list of what was copied, as the command shows it.
    std::string out = ReadText(base_ / "output.txt");
    EXPECT_NE(out.find("v001.ogg -> "), std::string::npos) << out;
    // With the full names of both, whichever folder the updater was started from.
    const std::string line = (fs::canonical(source_) / "Data" / "Voice" / "v001.ogg").string() + " -> " +
                             (target_ / "Data" / "Voice" / "v001.ogg").string() + "\n";
    EXPECT_NE(out.find(line), std::string::npos) << out;
}

// A registered folder is still offered for confirmation when it is missing. The copy then fails
// without creating it, and the exit code stays 0.
TEST_F(UpdateFolder, RegisteredFolderThatIsGoneIsNotUpdated) {
    UpdateFiles();
    const fs::path gone = base_ / "uninstalled";
    Registry("path=" + gone.string());
    EXPECT_EQ(Run("1"), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Confirmation(gone.string()), Box(0, kFailed)}));
    EXPECT_FALSE(fs::exists(gone));
}

TEST_F(UpdateFolder, MissingRegistryAndCancelStops) {
    UpdateFiles();
    EXPECT_EQ(Run("2"), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(1, kAskFolder), Box(0, kNotFound)}));
    EXPECT_TRUE(Browsers().empty());
    EXPECT_TRUE(fs::is_empty(target_));
}

TEST_F(UpdateFolder, MissingValueAskedAndBrowserCancelled) {
    UpdateFiles();
    Registry("other=" + target_.string());  // the key without the value
    EXPECT_EQ(Run("1", ""), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(1, kAskFolder), Box(0, kNotFound)}));
    EXPECT_EQ(Browsers(), (std::vector<std::string>{"1\t" + U8(u8"Sunpetal3をインストールしたフォルダを選択して下さい。")}));
    EXPECT_TRUE(fs::is_empty(target_));
}

TEST_F(UpdateFolder, ChosenFolderIsUpdated) {
    UpdateFiles();
    // The first answer accepts the question for a folder, the second the confirmation of the
    // chosen one.
    EXPECT_EQ(Run("1,1", target_.c_str()), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(1, kAskFolder), Confirmation(target_.string()), Box(0, kDone)}));
    ExpectCopied(target_);
}

TEST_F(UpdateFolder, CancelledConfirmationCopiesNothing) {
    UpdateFiles();
    Registry("path=" + target_.string());
    EXPECT_EQ(Run("2"), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Confirmation(target_.string()), Box(0, kStopped)}));
    EXPECT_TRUE(fs::is_empty(target_));
}

// UpdateFiles is not called, so source_ is empty while the target exists.
TEST_F(UpdateFolder, NothingToCopyIsAFailure) {
    Registry("path=" + target_.string());
    EXPECT_EQ(Run("1"), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Confirmation(target_.string()), Box(0, kFailed)}));
}

// A folder whose path has exactly `length` bytes.
fs::path Padded(const fs::path& base, size_t length) {
    std::string d = (base / "t").string();
    while (d.size() < length) {
        // One byte is kept for the slash. Names are at most 100 bytes, well below the usual limit
        // for a single name.
        size_t room = length - d.size() - 1;
        size_t part = std::min<size_t>(room, 100);
        // With one byte left there is no room for a slash and a name, so the last name grows by a
        // letter. From 157 bytes to 259: a slash and 100 letters make 258, then the q completes
        // it.
        if (part == 0) {
            d += "q";
            continue;
        }
        d += "/" + std::string(part, 'p');
    }
    return d;
}

TEST_F(UpdateFolder, LongestPathGivesTheFullConfirmation) {
    UpdateFiles();
    // 259 bytes and the closing NUL fill a buffer of 260 exactly.
    fs::path target = Padded(base_, 259);
    // Padded returns a longer path if the base alone exceeds the length, so the size is checked
    // first.
    ASSERT_EQ(target.string().size(), 259u);
    fs::create_directories(target);
    Registry("path=" + target.string());
    EXPECT_EQ(Run("1"), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Confirmation(target.string()), Box(0, kDone)}));
    ExpectCopied(target);
}

TEST_F(UpdateFolder, ChosenFolderTooLongForAPathIsNoChoice) {
    UpdateFiles();
    for (size_t length : {260u, 400u}) {
        SCOPED_TRACE(length);
        fs::path chosen = Padded(base_, length);
        // The folder exists, so its length is the only reason to turn it down.
        fs::create_directories(chosen);
        fs::remove(base_ / "boxes.log");
        EXPECT_EQ(Run("1,1,1", chosen.c_str()), 0);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(1, kAskFolder), Box(0, kNotFound)}));
        EXPECT_TRUE(fs::is_empty(chosen));
    }
}

// A string that does not fit counts as no value at all: the updater asks for the folder instead of
// using a shortened path.
TEST_F(UpdateFolder, StringTooLongForTheBufferIsNotRead) {
    Registry("path=" + Padded(base_, 260).string());  // 261 bytes with the NUL
    EXPECT_EQ(Run("2"), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(1, kAskFolder), Box(0, kNotFound)}));
}

TEST_F(UpdateFolder, ValueFillingTheBufferIsCutToEndInNul) {
    // 260 bytes of another type, no NUL: read as they are, the last one gives way to the end.
    std::string path = Padded(base_, 260).string();
    std::string hex = "hex:";
    for (unsigned char c : path) {
        char b[4];
        // Two digits, a comma and the NUL fill b exactly: p becomes "70,". The unsigned type keeps
        // bytes from 0x80 up at two digits.
        std::snprintf(b, sizeof b, "%02x,", c);
        hex += b;
    }
    Registry("path=" + hex);
    EXPECT_EQ(Run("2"), 0);
    // The 260th byte is lost to the NUL, so 259 remain. Cancelling here means the folder need not
    // exist.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Confirmation(path.substr(0, 259)), Box(0, kStopped)}));
}

TEST_F(UpdateFolder, BlanksQuotesAndShellCharactersStayOnePath) {
    UpdateFiles();
    // The slash before the E is a folder separator too, so this name makes two nested folders.
    for (std::string name : {std::string("my games/Sun petal 3"), std::string("quo\"te\" /E & x"),
                             std::string("semi; $(touch pwned) `x` 'y'")}) {
        SCOPED_TRACE(name);
        fs::path target = base_ / name;
        fs::create_directories(target);
        Registry("path=" + target.string());
        fs::remove(base_ / "boxes.log");
        EXPECT_EQ(Run("1"), 0);
        EXPECT_EQ(Boxes(), (std::vector<std::string>{Confirmation(target.string()), Box(0, kDone)}));
        ExpectCopied(target);
    }
    // Had a shell expanded the name, touch would have left this file in the updater's working
    // folder, which is source_.
    EXPECT_FALSE(fs::exists(source_ / "pwned"));
    EXPECT_FALSE(fs::exists(base_ / "pwned"));
}

}  // namespace
