// The start and the shutdown of the global objects: the order, the fatal and non-fatal
// failures with their messages, the settings written at cleanup, and a cleanup that runs
// twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "Base/Archive.h"
#include "Base/InputManager.h"
#include "Base/Timing.h"
#include "Draw/DirectDraw.h"
#include "Draw/Display.h"
#include "Platform/DisplayHooks.h"
#include "Platform/TestUser.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/StartupFixture.h"
#include "Src/appinitialize.h"
#include "Src/bitmapfont.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/configscreen.h"
#include "Src/layer.h"
#include "Src/message.h"
#include "Src/messageskip.h"
#include "Src/savescreen.h"
#include "Src/setup_game.h"
#include "Src/sprite.h"
#include "Src/subgrp.h"
#include "Src/tasklist.h"
#include "MessageFixture.h"
#include "support/DisplayWindow.h"
#include "support/TempDir.h"

using startup::Contents;
using startup::GameFolder;

namespace {

// The expected box texts are compared whole, line breaks and punctuation included, so a change of
// wording in the program has to be repeated here.
const std::string kGrpMessage = std::string("グラフィックアーカイブのセットアップに失敗しました。\n『GRP.ARC』が存在しないか、破損しています。\nゲームを再インストールしてください。");
const std::string kSndMessage = std::string("サウンドアーカイブのセットアップに失敗しました。\n『SND.ARC』が存在しないか、破損しています。\nゲームを再インストールしてください。");
const std::string kFullScreenQuestion = std::string("800×600ドットの解像度ではウインドウモードが正常に動作しない可能性があります。\nフルスクリーンモードに変更しますか？");

// Counts whole-string matches. Boxes with other texts, such as a complaint about the sound device,
// do not disturb the result.
size_t Count(const std::vector<std::string>& v, const std::string& s) { return size_t(std::count(v.begin(), v.end(), s)); }

// Folder() begins a run of the program and Finish() ends it. The state under test is global and
// outlives the fixture object, so each run has to be taken down before the next one begins. A test
// that stops early at an ASSERT still gets this through TearDown().
class AppInitializeTest : public ::testing::Test {
protected:
    messagefixture::MessageState messages_;  // put back after everything below is gone
    // The folder lives until the cleanup after the test has run in it.
    GameFolder& Folder(const Contents& c = Contents()) {
        // A test may call Folder() once per case in a loop. The run before is cleaned up first,
        // while its own folder is still there to take the settings files. On the first call there
        // is no folder and Finish() returns at once.
        Finish();
        folder_ = std::make_unique<GameFolder>(c);
        // ASSERT_NE compiles only in a function that returns void. Folder() returns a reference,
        // so the check on the window sits in a helper.
        OpenMainWindow();
        return *folder_;
    }
    // The display needs the main window, as WinMain makes it before the start.
    static void OpenMainWindow() { ASSERT_NE(startup::OpenMainWindow("AppInitializeTest", DefWindowProcA), nullptr); }
    // The order matters: CleanupApp() writes settings and report lines into the folder, so the
    // folder goes last, and the window is destroyed only after the display that was made on it.
    // Many tests have already called CleanupApp() themselves, so this is often the second call and
    // relies on a repeated cleanup being harmless.
    void Finish() {
        // A set folder_ doubles as the sign that a run is open, which lets TearDown() call this
        // even when the test made no folder.
        if (!folder_) return;
        CleanupApp();
        g_ScriptEngine.Close();
        if (g_hWnd) DestroyWindow(g_hWnd);
        g_hWnd = nullptr;
        folder_.reset();
    }
    // Finish() runs first, still under the desktop the test chose. The desktop setting is not part
    // of the fixture object, so without the clearing it would reach the next test.
    void TearDown() override {
        Finish();
        plat::test::ClearDesktop();
    }
    // Records the boxes of the whole test. Tests that loop over cases put a recorder of their own
    // in the loop body, so that counts and indexes such as calls()[0] start afresh for each case.
    plat::test::ScriptedMessageBoxes boxes_;
    std::unique_ptr<GameFolder> folder_;
};

TEST_F(AppInitializeTest, AFullStartBuildsTheObjectsAndZeroesTheGameState) {
    Folder();
    // Globals start out as zeros, so a start that forgot to clear them would go unnoticed. With
    // every byte set to 0x5A beforehand, whatever is left untouched shows up in the comparison at
    // the end.
    std::memset(&g_GameState, 0x5A, sizeof g_GameState);
    ASSERT_EQ(AppInitialize(), 1);
    for (const auto& c : boxes_.calls()) {
        // A machine without a sound device may say so; nothing else is shown.
        EXPECT_EQ(c.text, std::string("サウンドドライバの初期化に失敗しました。"));
    }
    EXPECT_NE(g_hMenu, nullptr);
    ASSERT_NE(g_GrpArchive, nullptr);
    ASSERT_NE(g_SndArchive, nullptr);
    EXPECT_NE(g_InputManager, nullptr);
    EXPECT_TRUE(g_BitmapFont.IsLoaded());
    EXPECT_NE(g_ScriptEngine.GetMachine(), nullptr);
    EXPECT_EQ(g_FrameLimiter.GetFps(), 60u);
    for (CSubGrp* slot : g_SubGrps) EXPECT_NE(slot, nullptr);
    FILE* f = nullptr;
    DWORD size = 0;
    // A non-null archive pointer does not prove that the file was opened, since a failed archive
    // keeps its object too. Finding a known entry does.
    EXPECT_EQ(g_SndArchive->Find("se01.wav", &f, &size), 1);

    // The comparison covers the whole object byte by byte. A field that gets a start value other
    // than zero must therefore be set here as well, as transitionTime is.
    GameState expected{};
    expected.transitionTime = 750;
    EXPECT_EQ(std::memcmp(&g_GameState, &expected, sizeof expected), 0);
}

TEST_F(AppInitializeTest, TheReadMessagesAreLoadedAtTheStartAndSavedAtTheCleanup) {
    GameFolder& folder = Folder();
    {
        CMessageSkipData before;
        before.TestRead("main", 5, 1);
        ASSERT_EQ(before.Save(MESSAGE_SKIP_FILE), 1);
    }
    ASSERT_EQ(AppInitialize(), 1);
    EXPECT_EQ(g_MessageSkipData.TestRead("main", 5, 0), 1);
    EXPECT_EQ(g_MessageSkipData.TestRead("main", 6, 1), 0);
    CleanupApp();
    CMessageSkipData after;
    ASSERT_EQ(after.Load(MESSAGE_SKIP_FILE), 1);
    EXPECT_EQ(after.TestRead("main", 5, 0), 1);
    EXPECT_EQ(after.TestRead("main", 6, 0), 1);
    (void)folder;
}

TEST_F(AppInitializeTest, AMissingGraphicsArchiveIsFatalAndTheCleanupStillWritesTheSettings) {
    Contents c;
    c.graphics = false;
    GameFolder& folder = Folder(c);
    EXPECT_EQ(AppInitialize(), 0);
    ASSERT_EQ(boxes_.calls().size(), 1u);
    EXPECT_EQ(boxes_.calls()[0].text, kGrpMessage);
    EXPECT_EQ(boxes_.calls()[0].caption, std::string("Sunpetal3 タロウミア"));
    EXPECT_EQ(boxes_.calls()[0].type, MB_ICONERROR);
    // What was made before the failure lives until the cleanup; nothing after it was made.
    EXPECT_NE(g_hMenu, nullptr);
    // The archive object stays even though its file could not be opened, so the pointer alone does
    // not tell whether there are graphics. The sound archive, which comes next, is still null.
    EXPECT_NE(g_GrpArchive, nullptr);
    EXPECT_EQ(g_SndArchive, nullptr);
    EXPECT_EQ(g_InputManager, nullptr);
    EXPECT_EQ(g_ScriptEngine.GetMachine(), nullptr);

    CleanupApp();
    EXPECT_EQ(g_hMenu, nullptr);
    EXPECT_EQ(g_GrpArchive, nullptr);
    EXPECT_NE(folder.Read("Save/CONFIG.INI").find("NormalTextSpeed"), std::string::npos);
    EXPECT_NE(folder.Read("Save/SYSCONFIG.INI").find("DrawMode"), std::string::npos);
    // For a missing or empty file this comparison fails without an exception, as long as Read()
    // gives an empty string: substr(0, 4) is valid on one.
    EXPECT_EQ(folder.Read("Save/MSKIP.DAT").substr(0, 4), "SKIP");
    EXPECT_EQ(boxes_.calls().size(), 1u) << "the settings were saved without a complaint";
}

TEST_F(AppInitializeTest, AMissingSoundArchiveIsShownOnceAndTheStartGoesOn) {
    Contents c;
    c.sound = false;
    Folder(c);
    EXPECT_EQ(AppInitialize(), 1);
    // The archive message is counted and not looked up by position, because a machine without a
    // sound device may add a box of its own.
    const auto texts = startup::Texts(boxes_);
    EXPECT_EQ(Count(texts, kSndMessage), 1u);
    ASSERT_NE(g_SndArchive, nullptr);
    FILE* f = nullptr;
    DWORD size = 0;
    EXPECT_EQ(g_SndArchive->Find("se01.wav", &f, &size), 0) << "an archive that finds nothing";
    // Starts as a non-null dummy, so the null seen afterwards must have been written by the
    // failing call. The dummy is never dereferenced.
    void* block = reinterpret_cast<void*>(1);
    EXPECT_EQ(LoadWaveFromArchive(g_SndArchive, "se01", &block, &size), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_NE(g_ScriptEngine.GetMachine(), nullptr);
}

TEST_F(AppInitializeTest, FatalStepsAfterTheArchivesShowTheirMessage) {
    struct Case {
        const char* what;
        Contents contents;
        std::string message;
    };
    // Contents has all that is needed here by default; this case differs only through the font
    // sheet that the loop deletes from the finished folder.
    Contents noFont;
    Contents noScript;
    noScript.scripts = false;
    const Case cases[] = {
        {"no font sheets", noFont, std::string("ビットマップフォントの作成に失敗しました。")},
        {"no script archive", noScript, std::string("スクリプトドライバの初期化に失敗しました。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::ScriptedMessageBoxes boxes;
        GameFolder& folder = Folder(c.contents);
        // Has to come after Folder(), which creates the files, and before AppInitialize(), which
        // reads them.
        if (std::string(c.what) == "no font sheets") std::filesystem::remove(folder.Data(BITMAPFONT_SHEET1));
        EXPECT_EQ(AppInitialize(), 0);
        ASSERT_FALSE(boxes.calls().empty());
        // Only the last box is compared: a non-fatal complaint may come earlier, but a fatal step
        // ends the start, so its message closes the list.
        EXPECT_EQ(boxes.calls().back().text, c.message);
        CleanupApp();
    }
}

TEST_F(AppInitializeTest, TheFullScreenQuestionComesOnlyForAnExact800By600Desktop) {
    struct Case {
        int width, height;
        int screenMode;
        int answer;
        bool asked;
        int result;
    };
    // The first two rows script Yes although no question is due, so the first would end in mode 1
    // if it were asked by mistake. The last two differ only in the answer: No leaves mode 0, Yes
    // turns it into 1.
    const Case cases[] = {
        {1024, 768, 0, IDYES, false, 0},
        {800, 600, 1, IDYES, false, 1},
        {800, 600, 0, IDNO, true, 0},
        {800, 600, 0, IDYES, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mode " << c.screenMode);
        GameFolder& folder = Folder();
        plat::test::SetDesktop(c.width, c.height, 32);
        std::filesystem::create_directories(folder.Root() / "Save");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before AppInitialize() reads it.
        std::ofstream(folder.Root() / "Save" / "SYSCONFIG.INI")
            << "[SYSCONFIG]\nScreenMode=" << c.screenMode << "\nDrawMode=0\nParticle=0\n";
        plat::test::ScriptedMessageBoxes boxes;
        boxes.Answer(c.answer);
        ASSERT_EQ(AppInitialize(), 1);
        const auto texts = startup::Texts(boxes);
        EXPECT_EQ(Count(texts, kFullScreenQuestion), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes.calls()[0].type, MB_ICONASTERISK | MB_YESNO);
        }
        EXPECT_EQ(g_SysConfig.ScreenMode, c.result);
        CleanupApp();
        // The mode must also reach the file, so that the answer holds for the next start. After
        // Yes in the last row the text looked for is "ScreenMode=1", where the file began with 0.
        EXPECT_NE(folder.Read("Save/SYSCONFIG.INI").find("ScreenMode=" + std::to_string(c.result)), std::string::npos);
    }
}

const std::string k3DFailed = "3Dモードでの初期化に失敗しました。システム環境設定を確認してください。\n2Dエミュレーションモードに変更して初期化を続けますか？";
const std::string kLowVideoMemory = "3Dデバイスの初期化には成功しましたが、ビデオメモリ容量が十分ではありません。\nこのまま処理を続けた場合、テクスチャメモリを確保できず正しくゲームが実行できなくなる可能性が高いと思われます。\nシステム環境設定で2Dエミュレーションモードに設定することを推奨しますが、このまま強制的に実行しますか？";

// The machine's 3D device for one test: none at all, or one with that much video memory.
struct No3DDevice {
    // The switch belongs to the platform layer and outlasts a test. Setting it back in the
    // destructor also covers a test body left early by an ASSERT.
    No3DDevice() { plat::D3D8SetDeviceCreationFails(true); }
    ~No3DDevice() { plat::D3D8SetDeviceCreationFails(false); }
};
struct VideoMemory {
    // Takes bytes, not megabytes, and the destructor resets the value to 0. Objects of this type
    // must not overlap, since the first to end would reset the value for the other.
    explicit VideoMemory(int64_t bytes) { plat::D3D8SetVideoMemory(bytes); }
    ~VideoMemory() { plat::D3D8SetVideoMemory(0); }
};

// Replaces the whole settings file, so it has to run after Folder() and before AppInitialize(). A
// cleanup later writes the same file again from g_SysConfig.
void WriteSysConfig(const GameFolder& folder, int screenMode, int drawMode) {
    std::filesystem::create_directories(folder.Root() / "Save");
    std::ofstream(folder.Root() / "Save" / "SYSCONFIG.INI")
        << "[SYSCONFIG]\nScreenMode=" << screenMode << "\nDrawMode=" << drawMode << "\nParticle=0\n";
}

// Direct3D cannot start: Yes goes on in 2D emulation and keeps that setting, No ends the start.
TEST_F(AppInitializeTest, AFailed3DStartOffers2DEmulation) {
    struct Case {
        int answer;
        int result;
        int drawMode;
    };
    // Both cases begin with DrawMode 0. Yes lets the start succeed and changes the setting to 1;
    // No makes it fail and leaves 0.
    const Case cases[] = {{IDYES, 1, 1}, {IDNO, 0, 0}};
    No3DDevice none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        GameFolder& folder = Folder();
        WriteSysConfig(folder, 0, 0);
        plat::test::ScriptedMessageBoxes boxes;
        boxes.Answer(c.answer);
        EXPECT_EQ(AppInitialize(), c.result);
        ASSERT_FALSE(boxes.calls().empty());
        EXPECT_EQ(boxes.calls()[0].text, k3DFailed);
        // MB_DEFBUTTON2 makes No the preselected button, so pressing Enter without reading does
        // not change the mode.
        EXPECT_EQ(boxes.calls()[0].type, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        // dynamic_cast of a null pointer gives null, so the same check serves the refused start,
        // with or without a display object.
        EXPECT_EQ(dynamic_cast<CDirectDraw*>(g_Display) != nullptr, c.result == 1);
        EXPECT_EQ(g_SysConfig.DrawMode, c.drawMode);
        CleanupApp();
        // The settings are written after a refused start too, and there they must still say
        // "DrawMode=0".
        EXPECT_NE(folder.Read("Save/SYSCONFIG.INI").find("DrawMode=" + std::to_string(c.drawMode)), std::string::npos);
    }
}

// A 3D device with 16 MB of texture memory or less asks before it is used; No ends the start.
TEST_F(AppInitializeTest, LittleTextureMemoryAsksWhetherToGoOnIn3D) {
    struct Case {
        int megabytes;
        int answer;
        bool asked;
        int result;
    };
    // The limit itself still asks: 16 MB brings the question, 17 MB does not. The 17 MB row
    // scripts No, so a question asked by mistake would make the start return 0 and fail the test.
    const Case cases[] = {{17, IDNO, false, 1}, {16, IDYES, true, 1}, {16, IDNO, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.megabytes << " MB, answer " << c.answer);
        GameFolder& folder = Folder();
        WriteSysConfig(folder, 0, 0);
        // Shifting by 20 turns megabytes into bytes: 16 becomes 16777216. The object lives to the
        // end of the pass, so the start and the cleanup see the same device.
        VideoMemory memory(int64_t(c.megabytes) << 20);
        plat::test::ScriptedMessageBoxes boxes;
        boxes.Answer(c.answer);
        EXPECT_EQ(AppInitialize(), c.result);
        const auto texts = startup::Texts(boxes);
        EXPECT_EQ(Count(texts, kLowVideoMemory), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes.calls()[0].type, UINT(MB_YESNO | MB_ICONASTERISK | MB_DEFBUTTON2));
        }
        // This is null for a 3D display and also when no display was made, so it holds in all
        // three rows.
        EXPECT_EQ(dynamic_cast<CDirectDraw*>(g_Display), nullptr) << "no switch to 2D";
        EXPECT_EQ(g_SysConfig.DrawMode, 0);
        CleanupApp();
    }
}

// 2D emulation that cannot start (a desktop depth it cannot take in full screen) is fatal.
TEST_F(AppInitializeTest, A2DEmulationThatCannotStartIsFatal) {
    GameFolder& folder = Folder();
    WriteSysConfig(folder, 1, 1);
    plat::test::SetDesktop(1024, 768, 8);
    plat::test::ScriptedMessageBoxes boxes;
    EXPECT_EQ(AppInitialize(), 0);
    // Exactly one box: the failure of 2D emulation is reported and no other mode is offered.
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, std::string("2Dエミュレーションモードでの初期化に失敗しました。"));
    EXPECT_EQ(boxes.calls()[0].type, UINT(MB_ICONERROR));
    EXPECT_EQ(g_Display, nullptr);
}

TEST_F(AppInitializeTest, CleanupTwiceLogsTwiceAndFreesNothingTwice) {
    GameFolder& folder = Folder();
    ASSERT_EQ(AppInitialize(), 1);
    CleanupApp();
    EXPECT_EQ(g_hMenu, nullptr);
    EXPECT_EQ(g_GrpArchive, nullptr);
    EXPECT_EQ(g_SndArchive, nullptr);
    EXPECT_EQ(g_InputManager, nullptr);
    for (CSubGrp* slot : g_SubGrps) EXPECT_EQ(slot, nullptr);
    // Reads the report anew at each call and keeps the lines of the two cleanup functions, so
    // lines by other writers do not change the counts.
    auto shellLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& l : startup::ReportLines(folder))
            if (l.find("[CleanupApp]") != std::string::npos || l.find("[GameCleanup]") != std::string::npos)
                lines.push_back(l);
        return lines;
    };
    const auto once = shellLines();
    // 21 steps of CleanupApp(), 10 lines from GameCleanup(), and the one line saying that
    // GameCleanup() is done: 32 in all.
    ASSERT_EQ(once.size(), 21u + 10u + 1u);
    CleanupApp();  // under the sanitizers a second free would end the test here
    const auto twice = shellLines();
    ASSERT_EQ(twice.size(), 2 * once.size());
    EXPECT_TRUE(std::equal(once.begin(), once.end(), twice.begin() + std::ptrdiff_t(once.size())));
    // The sound device and the codec driver start again after a cleanup.
    EXPECT_EQ(VorbisAcmInitialize(), 1);
    EXPECT_EQ(VorbisAcmInitialize(), 0) << "already loaded";
    // The first call unloads the driver, the second finds nothing loaded and must cope with that.
    VorbisAcmCleanup();
    VorbisAcmCleanup();
}

// The text areas are static and outlive the layer they draw on: after the cleanup they
// draw on nothing (under the sanitizers a freed layer would end the test here).
TEST_F(AppInitializeTest, TheTextAreasLetGoOfTheLayerThatTheCleanupDestroys) {
    Folder();
    ASSERT_EQ(AppInitialize(), 1);
    CleanupApp();
    std::vector<CTextArea*> texts = {&g_MessageText, &g_NameText, &g_FolderNumberText};
    for (CTextArea& t : g_ChoiceTexts) texts.push_back(&t);
    // There is nothing to compare: the test passes when each Clear() returns without touching the
    // destroyed layer.
    for (CTextArea* t : texts) t->Clear();
}

// A message line after the cleanup finds its voice in no freed archive (under the
// sanitizers a freed sound archive would end the test here); its voice entry is only in
// SND.ARC.
TEST_F(AppInitializeTest, AMessageLineAfterTheCleanupLooksInNoFreedSoundArchive) {
    Folder();
    ASSERT_EQ(AppInitialize(), 1);
    CleanupApp();
    ASSERT_EQ(g_SndArchive, nullptr);
    // "se01" is an entry that the sound archive does hold during a run, so an empty voice name
    // afterwards shows that the archive was not consulted. The line itself must still be accepted,
    // which is what a result other than -1 stands for.
    ASSERT_NE(MsgPutVoiceText("se01", "", "", "x"), -1);
    EXPECT_STREQ(g_MsgVoiceName, "");
    g_TaskList.Clear();
}

// Closing the program while the config screen or a save or load screen is open frees the
// sprites they showed on layer 5.
TEST_F(AppInitializeTest, CleanupFreesTheSpritesOfAnOpenConfigOrSaveScreen) {
    Folder();
    ASSERT_EQ(AppInitialize(), 1);
    // The test stands in for the open screens and never deletes these sprites: the cleanup has to
    // free them and clear the global pointers.
    g_ConfigSampleSprite = new CSprite;
    g_Layer5->AddObject(nullptr, g_ConfigSampleSprite);
    // Two slots that are not neighbours, so a cleanup that stops at the first used or first empty
    // slot is caught by the loop over all slots below.
    for (int slot : {0, 4}) {
        g_SaveSlots[slot].used = 1;
        g_SaveSlots[slot].thumbnail = new CSprite;
        g_Layer5->AddObject(nullptr, g_SaveSlots[slot].thumbnail);
    }
    CleanupApp();
    EXPECT_EQ(g_ConfigSampleSprite, nullptr);
    for (const SaveSlotEntry& e : g_SaveSlots) {
        EXPECT_EQ(e.thumbnail, nullptr);
        EXPECT_EQ(e.used, 0);
    }
}

TEST_F(AppInitializeTest, TheCleanupLinesComeInTheirOrderWithTheGameCleanupInside) {
    GameFolder& folder = Folder();
    ASSERT_EQ(AppInitialize(), 1);
    CleanupApp();
    const char* const kCleanup[] = {
        "コンフィグウインドウで作成されている可能性があるオブジェクトを破棄しています。",
        "パーティクルを破棄しています。",
        "ウェブブラウザを破棄しています。",
        "背景アニメーションフレームデータを破棄しています。",
        "セーブファイルリストを破棄しています。",
        "メッセージスキップデータを保存しています。",
        "コンフィグデータを保存しています。",
        "システム環境設定データを保存しています。",
        "<GameCleanup>を開始します。",
        "ムービー管理のインスタンスを破棄しています。",
        "入力管理のインスタンスを破棄しています。",
        "サウンドの解放中です。",
        "オブジェクトウインドウを破棄しています。",
        "選択肢を破棄しています。",
        "レイヤー構造を破棄しています。",
        "グラフィックのアーカイブファイルを解放しています。",
        "サウンドのアーカイブファイルを解放しています。",
        "サーフェス管理のインスタンスを破棄しています。",
        "描画関係のインスタンスを破棄しています。",
        "メニューを破棄しています。",
        "VORBIS.ACMを破棄しています。",
    };
    const char* const kGame[] = {
        "背景バッファを解放しています。", "背景バッファを解放しました。",
        "キャラクタバッファを解放しています。", "キャラクタバッファを解放しました。",
        "ボイスバッファを解放しています。", "ボイスバッファを解放しました。",
        "ＳＥバッファを解放しています。", "ＳＥバッファを解放しました。",
        "ＢＧＭバッファを解放しています。", "ＢＧＭバッファを解放しました。",
    };
    std::vector<std::string> expected;
    // Weaves the two lists together. Only the ninth step contains "<GameCleanup>"; after it come
    // the ten inner lines and then the line saying it is done, before the tenth step.
    for (const char* t : kCleanup) {
        expected.push_back(std::string("[CleanupApp]: ") + t);
        if (std::strstr(t, "<GameCleanup>")) {
            for (const char* g : kGame) expected.push_back(std::string("[GameCleanup]: ") + g);
            expected.push_back("[CleanupApp]: " + std::string("<GameCleanup>は完了しました。"));
        }
    }
    // Every line: "<source path>(<line>)" then the step and its text. Lines of other
    // writers (the sound library's own) may come between them.
    std::vector<std::string> shell;
    for (const std::string& line : startup::ReportLines(folder)) {
        // In "Src/a.cpp(12)[CleanupApp]: text" this finds the bracket after 12, and the tag starts
        // one character later. The lengths 12 and 13 used below are those of the two tags with
        // their square brackets.
        const size_t paren = line.find(")[");
        if (paren == std::string::npos) continue;
        if (line.compare(paren + 1, 12, "[CleanupApp]") != 0 && line.compare(paren + 1, 13, "[GameCleanup]") != 0)
            continue;  // the channel tables' own lines
        // Searches backwards from the closing bracket, so an earlier bracket in the path would not
        // be taken for the one before the line number.
        const size_t open = line.rfind('(', paren);
        ASSERT_NE(open, std::string::npos) << line;
        EXPECT_NE(line.substr(0, open).find(".cpp"), std::string::npos) << line;
        EXPECT_GT(std::atoi(line.c_str() + open + 1), 0) << line;
        // The source position is dropped here because it changes with every edit of the sources;
        // what remains is the tag and the text.
        shell.push_back(line.substr(paren + 1));
    }
    // Comparing the whole vectors checks the order, the wording and the number of lines at once.
    EXPECT_EQ(shell, expected);
}

// Each line names its file from the source tree's root and the line of its own logging
// statement: no two lines of one cleanup share a number.
TEST_F(AppInitializeTest, TheCleanupLinesNameTheSourceFileFromTheTreeAndTheirOwnLine) {
    GameFolder& folder = Folder();
    ASSERT_EQ(AppInitialize(), 1);
    CleanupApp();
    struct Writer {
        const char* tag;
        const char* file;
        size_t lines;
    };
    // The 22 are the 21 steps plus the line after GameCleanup(). A new logging statement in either
    // function changes these counts and the lists of the test above.
    const Writer writers[] = {
        {"[CleanupApp]: ", "Src/appinitialize.cpp", 22},
        {"[GameCleanup]: ", "Src/setup_game.cpp", 10},
    };
    const std::vector<std::string> report = startup::ReportLines(folder);
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.tag);
        // A set drops repeated values, so it reaches the size of the line count only when each
        // line has a number of its own.
        std::set<int> numbers;
        size_t count = 0;
        for (const std::string& line : report) {
            const size_t tag = line.find(w.tag);
            if (tag == std::string::npos) continue;
            ++count;
            const std::string head = std::string(w.file) + "(";
            // The match has to begin at position 0, so an absolute path or one starting with "./"
            // fails.
            ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
            numbers.insert(std::atoi(line.c_str() + head.size()));
        }
        EXPECT_EQ(count, w.lines);
        EXPECT_EQ(numbers.size(), w.lines);
    }
    // The display's lines the same way, with the lines that the report has always named.
    EXPECT_NE(std::find(report.begin(), report.end(), "Draw/kvlCDirect3D.cpp(151)/CDirect3D::Cleanup:バックバッファの解放"),
              report.end());
}

TEST(LoadWaveFromArchive, ReadsTheEntryWithTheExtension) {
    GameFolder folder;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> wave(5000, 0x42);
    // The second entry makes sure that the right one is picked by name and not merely the only one
    // there.
    ASSERT_TRUE(BuildChunkedArchive({{"voice01.wav", wave}, {"other.wav", {1}}}, bytes));
    startup::WriteBytes(folder.Data("V.ARC"), bytes);
    CArchive archive;
    ASSERT_EQ(archive.Open("./Data/V.ARC"), 1);
    void* block = nullptr;
    DWORD size = 0;
    // The name is given without its extension, which the function adds. On success the caller owns
    // the block and releases it with std::free().
    ASSERT_EQ(LoadWaveFromArchive(&archive, "voice01", &block, &size), 1);
    ASSERT_EQ(size, wave.size());
    EXPECT_EQ(std::memcmp(block, wave.data(), size), 0);
    std::free(block);
    // Both outputs still hold the values of the successful call, the pointer now to freed memory.
    // A failing call has to reset them, or a caller could free the block again.
    EXPECT_EQ(LoadWaveFromArchive(&archive, "missing", &block, &size), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
    // A name of 400 characters must be refused like a missing entry. The null archive in the next
    // call is what callers pass once the cleanup has cleared g_SndArchive.
    EXPECT_EQ(LoadWaveFromArchive(&archive, std::string(400, 'a').c_str(), &block, &size), 0);
    EXPECT_EQ(LoadWaveFromArchive(nullptr, "voice01", &block, &size), 0);
}

}  // namespace

namespace {

TEST(CreateDisplay, MakesTheDeviceOfTheDrawModeOrNone) {
    TempDir dir;  // the display's report lines go here
    HMENU menu = nullptr;
    HWND window = MakeDisplayWindow(&menu);
    ASSERT_NE(window, nullptr);
    // Both modes use the same window one after the other, which also shows that a deleted display
    // leaves it usable.
    for (int drawMode : {1, 0}) {
        SCOPED_TRACE(drawMode);
        ASSERT_EQ(CreateDisplay(window, nullptr, menu, drawMode, 0), 1);
        ASSERT_NE(g_Display, nullptr);
        EXPECT_EQ(g_Display->IsCreated(), 1);
        EXPECT_EQ(g_Display->IsWindowed(), 1);
        EXPECT_EQ(g_Display->GetWidth(), 800);
        EXPECT_EQ(g_Display->GetHeight(), 600);
        EXPECT_EQ(dynamic_cast<CDirectDraw*>(g_Display) != nullptr, drawMode == 1);
        // CreateDisplay() hands over its result through the global, and no fixture cleans up here,
        // so the test deletes the object itself. The null matters for the last check, which would
        // otherwise see the old pointer.
        delete g_Display;
        g_Display = nullptr;
    }
    // A display that cannot start on its window leaves none behind.
    EXPECT_EQ(CreateDisplay(nullptr, nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(g_Display, nullptr);
    // Comes last, after both displays made on the window are gone.
    DestroyWindow(window);
}

}  // namespace
