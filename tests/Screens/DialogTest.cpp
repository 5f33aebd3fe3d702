// The comment and version dialogs on the window area's modal dialogs: scripted answers, and
// the real loop fed with desktop events (typed Japanese text, keys) over a shown window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Encoding.h"
#include "Platform/Resource.h"
#include "Platform/TestUser.h"
#include "Platform/Win32.h"
#include "Platform/src/user/WindowInternal.h"
#include "Src/dialogs.h"
#include "Src/resource.h"
#include "support/FreshProcess.h"


namespace {

HWND MakeOwner() {
    plat::SetModuleResources(&ProgramResources());
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DialogOwner";
    RegisterClassExA(&wc);
    RECT r{0, 0, 800, 600};
    AdjustWindowRect(&r, WS_CAPTION | WS_SYSMENU, FALSE);
    return CreateWindowExA(0, "DialogOwner", "owner", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 40, 30,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

INT_PTR Comment(HWND owner) {
    return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_COMMENT), owner, SaveCommentDlgProc, 0);
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(CommentDialog, OkWritesTheTypedJapaneseTextBackCentredOverTheOwner) {
    HWND owner = MakeOwner();
    ASSERT_NE(owner, nullptr);
    char buffer[COMMENT_BUFFER_SIZE] = {};
    std::strcpy(buffer, std::string("古いコメント").c_str());
    g_CommentBuffer = buffer;
    plat::test::ScriptedDialogs dialogs;
    dialogs.Answer(IDOK, reinterpret_cast<const char*>(u8"新しい　コメントＡ1"));
    EXPECT_EQ(Comment(owner), IDOK);
    EXPECT_EQ(std::string(buffer), std::string("新しい　コメントＡ1"));
    ASSERT_EQ(dialogs.calls().size(), 1u);
    const plat::test::DialogCall& call = dialogs.calls()[0];
    EXPECT_EQ(call.templateId, UINT(IDD_COMMENT));
    EXPECT_EQ(call.caption, std::string("コメントを入力してください（全角20文字まで）"));
    EXPECT_EQ(call.initialEdit, std::string("古いコメント"));
    // Centred over the 800 x 600 client area: the same margin left and right, top and bottom.
    RECT client{};
    GetClientRect(owner, &client);
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    const RECT& w = call.windowRect;
    EXPECT_GT(w.right - w.left, 165);  // dialog units are larger than pixels
    EXPECT_LE(std::abs((w.left - origin.x) - (origin.x + 800 - w.right)), 1);
    EXPECT_LE(std::abs((w.top - origin.y) - (origin.y + 600 - w.bottom)), 1);
    DestroyWindow(owner);
    g_CommentBuffer = nullptr;
}

TEST(CommentDialog, TheLimitKeepsWholeCharactersOfFortyBytes) {
    struct Case {
        std::string typed;
        std::string kept;
    };
    const std::string zen = reinterpret_cast<const char*>(u8"あ");
    const Case cases[] = {
        {Repeat(zen, 21), Repeat(std::string("あ"), 20)},
        {"a" + Repeat(zen, 20), "a" + Repeat(std::string("あ"), 19)},  // the 20th would need byte 41
        {Repeat("x", 45), Repeat("x", 40)},
        {reinterpret_cast<const char*>(u8"改\t行\n😀ﾃｽﾄ"), std::string("改行ﾃｽﾄ")},  // controls, no code-page form
    };
    plat::SetModuleResources(&ProgramResources());
    char buffer[COMMENT_BUFFER_SIZE] = {};
    g_CommentBuffer = buffer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        plat::test::ScriptedDialogs dialogs;
        dialogs.Answer(IDOK, c.typed);
        EXPECT_EQ(Comment(nullptr), IDOK);
        EXPECT_EQ(std::string(buffer), c.kept);
    }
    g_CommentBuffer = nullptr;
}

TEST(CommentDialog, CancelLeavesTheCommentAndAnAnswerlessDialogTakesTheDefault) {
    plat::SetModuleResources(&ProgramResources());
    char buffer[COMMENT_BUFFER_SIZE] = "keep";
    g_CommentBuffer = buffer;
    {
        plat::test::ScriptedDialogs dialogs;
        dialogs.Answer(IDCANCEL, "typed but cancelled");
        EXPECT_EQ(Comment(nullptr), IDCANCEL);
        EXPECT_STREQ(buffer, "keep");
        EXPECT_EQ(dialogs.calls().at(0).finalEdit, "typed but cancelled");
        // No answer left: OK, the default button, with the text as it was.
        EXPECT_EQ(Comment(nullptr), IDOK);
        EXPECT_STREQ(buffer, "keep");
    }
    // The version dialog ends on Esc's IDCANCEL; an unknown template cannot be made.
    plat::test::ScriptedDialogs dialogs;
    dialogs.Answer(IDCANCEL);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_VERSION), nullptr, VersionDlgProc, 0), IDCANCEL);
    EXPECT_EQ(dialogs.calls().at(0).caption, std::string("バージョン情報"));
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, VersionDlgProc, 0), -1);
    g_CommentBuffer = nullptr;
}

// A program started by a test takes the answers of its environment in order over its whole
// run, so the program is a fresh run of this test program.
TEST(CommentDialog, TheEnvironmentAnswersAndLogsForAProgramStartedByATest) {
    ExpectInAFreshProcess([] {
        const std::filesystem::path log = std::filesystem::temp_directory_path() / "sp_dialog_log.txt";
        std::filesystem::remove(log);
        setenv("SP_TEST_DIALOG_LOG", log.c_str(), 1);
        setenv("SP_TEST_DIALOG_ANSWERS", reinterpret_cast<const char*>(u8"2:捨てる;1:保存する"), 1);
        plat::SetModuleResources(&ProgramResources());
        char buffer[COMMENT_BUFFER_SIZE] = "old";
        g_CommentBuffer = buffer;
        EXPECT_EQ(Comment(nullptr), IDCANCEL);
        EXPECT_STREQ(buffer, "old");
        EXPECT_EQ(Comment(nullptr), IDOK);
        EXPECT_EQ(std::string(buffer), std::string("保存する"));
        std::ifstream in(log);
        std::string first, second;
        std::getline(in, first);
        std::getline(in, second);
        EXPECT_EQ(first, reinterpret_cast<const char*>(u8"115\tコメントを入力してください（全角20文字まで）\t2\t捨てる"));
        EXPECT_EQ(second, reinterpret_cast<const char*>(u8"115\tコメントを入力してください（全角20文字まで）\t1\t保存する"));
        unsetenv("SP_TEST_DIALOG_LOG");
        unsetenv("SP_TEST_DIALOG_ANSWERS");
        std::filesystem::remove(log);
        g_CommentBuffer = nullptr;
    });
}

namespace {

// Counts the presentations while the dialog is open and what the overlay drew then.
struct Watch {
    int presents = 0;
    int dialogPixels = 0;
};

void Presenter(HWND hwnd, void* ctx) {
    Watch* w = static_cast<Watch*>(ctx);
    ++w->presents;
    const plat::WindowLayout l = plat::GetWindowLayout(hwnd);
    std::vector<uint32_t> frame(size_t(l.pixelWidth) * l.pixelHeight, 0u);
    if (plat::DrawOverlay(hwnd, frame.data(), l.pixelWidth * 4, l.pixelWidth, l.pixelHeight)) {
        int n = 0;
        for (uint32_t p : frame) n += p == 0xFF2B579Au;  // the dialog's caption
        w->dialogPixels = std::max(w->dialogPixels, n);
    }
}

}  // namespace

TEST(CommentDialog, TheRealLoopTakesTypedTextKeysAndDrawsOverTheOwner) {
    HWND owner = MakeOwner();
    ASSERT_NE(owner, nullptr);
    Watch watch;
    plat::SetPresenter(owner, Presenter, &watch);
    char buffer[COMMENT_BUFFER_SIZE] = "replaced";
    g_CommentBuffer = buffer;
    // The initial focus selects the whole comment: typing replaces it. Backspace takes back
    // a whole two-byte character; Enter presses the default button.
    plat::test::InjectText(owner, reinterpret_cast<const char*>(u8"日本語"));
    plat::test::InjectText(owner, reinterpret_cast<const char*>(u8"ｶﾅ"));
    plat::test::InjectKey(owner, VK_BACK, true);
    plat::test::InjectKey(owner, VK_HOME, true);
    plat::test::InjectText(owner, "A");
    plat::test::InjectKey(owner, VK_RETURN, true);
    EXPECT_EQ(Comment(owner), IDOK);
    EXPECT_EQ(std::string(buffer), std::string("A日本語ｶ"));
    EXPECT_GT(watch.presents, 0);
    EXPECT_GT(watch.dialogPixels, 200 * 15);  // the caption of a dialog 165 units wide

    // Tab moves the focus to OK, then to Cancel; Space presses it. Esc cancels the version
    // dialog, which has no Cancel button.
    plat::test::InjectText(owner, "typed");
    plat::test::InjectKey(owner, VK_TAB, true);
    plat::test::InjectKey(owner, VK_TAB, true);
    plat::test::InjectKey(owner, VK_SPACE, true);
    EXPECT_EQ(Comment(owner), IDCANCEL);
    EXPECT_EQ(std::string(buffer), std::string("A日本語ｶ"));
    plat::test::InjectKey(owner, VK_ESCAPE, true);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_VERSION), owner, VersionDlgProc, 0), IDCANCEL);
    // A long text arrives in several events; the limit keeps twenty full-width characters.
    plat::test::InjectText(owner, Repeat(reinterpret_cast<const char*>(u8"あ"), 25).c_str());
    plat::test::InjectKey(owner, VK_RETURN, true);
    EXPECT_EQ(Comment(owner), IDOK);
    EXPECT_EQ(std::string(buffer), Repeat("あ", 20));
    plat::SetPresenter(owner, nullptr, nullptr);
    DestroyWindow(owner);
    g_CommentBuffer = nullptr;
}
