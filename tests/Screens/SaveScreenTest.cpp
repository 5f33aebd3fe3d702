// The save and load screens: the folder and place they open on, the slot list drawn from the
// files, scrolling, choosing a save to load, deleting one and editing its comment; and saving
// into a slot of a running game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/InputManager.h"
#include "Platform/TestUser.h"
#include "Save/SaveFixture.h"
#include "ScreenFixture.h"
#include "Src/dialogs.h"
#include "Src/message.h"
#include "Src/resource.h"
#include "Src/mainwndproc.h"
#include "Src/savefile.h"
#include "Src/savescreen.h"
#include "Src/savethumbnail.h"
#include "Src/sprite.h"
#include "Src/textcanvas.h"
#include "support/TempDir.h"

namespace {

using windowfixture::Record;

// A save file's head: magic, version 3, the time of saving and the comment.
std::vector<uint8_t> SaveHead(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, const char* comment) {
    // The buffer starts as zeros, so every header byte not set below reads as zero.
    std::vector<uint8_t> b(SAVE_HEADER_SIZE, 0);
    std::memcpy(b.data(), "SAVE", 4);
    b[4] = 3;
    // Eight words in the order of a Windows SYSTEMTIME; the third (day of the week) and the last
    // (milliseconds) stay 0.
    const WORD t[8] = {year, month, 0, day, hour, minute, second, 0};
    for (int i = 0; i < 8; ++i) {
        // Low byte first, from byte 8 on: the year 2004 is 0x07D4, so byte 8 gets D4 and byte 9
        // gets 07. The last word ends at byte 23.
        b[8 + 2 * i] = uint8_t(t[i]);
        b[9 + 2 * i] = uint8_t(t[i] >> 8);
    }
    // A shorter comment is padded with zeros; one of SAVE_COMMENT_MAX bytes or more is cut there
    // and gets no terminator from this call.
    std::strncpy(reinterpret_cast<char*>(b.data()) + SAVE_COMMENT_OFFSET, comment, SAVE_COMMENT_MAX);
    return b;
}

// Writes the descriptions of both the save and the load window to disk, so that a test can open
// either screen, and gives helpers that click by the positions laid out in SetUp.
class LoadScreen : public screenfixture::Screens {
protected:
    void SetUp() override {
        Screens::SetUp();
        std::filesystem::create_directories(game_.dir.path() / "Save");
        // Both windows get the same ids and positions; only the container id and the folder
        // differ. The click helpers therefore work on either screen, but must change together with
        // these numbers.
        for (int window : {WINDOW_SAVE, WINDOW_LOAD}) {
            const std::string folder = window == WINDOW_SAVE ? "win_save" : "win_load";
            std::vector<WddRecord> r = {Record(window, WDD_CONTAINER, 0, 0, 800, 600, 0)};
            for (int i = 0; i < 9; ++i) Button(r, SAVE_FOLDER_FIRST + i, 20 + 40 * i, 60, 36, 20, window, folder);
            for (int row = 0; row < SAVE_ROWS; ++row) {
                // A row has two buttons with consecutive ids. Row 3 gets SAVE_ROW_BUTTON_FIRST + 6
                // and + 7, with its top at 124 + 210 = 334.
                Button(r, SAVE_ROW_BUTTON_FIRST + 2 * row, 389, 124 + 70 * row, 200, 67, window, folder);
                Button(r, SAVE_ROW_BUTTON_FIRST + 2 * row + 1, 590, 124 + 70 * row, 140, 67, window, folder);
            }
            Button(r, SAVE_SCROLL_UP, 760, 100, 20, 20, window, folder);
            Button(r, SAVE_SCROLL_DOWN, 760, 480, 20, 20, window, folder);
            // Four actions with consecutive ids counted from SAVE_DELETE, 80 pixels apart;
            // ClickAction computes its x from the same order.
            for (int i = 0; i < 4; ++i) Button(r, SAVE_DELETE + i, 100 + 80 * i, 540, 60, 30, window, folder);
            Bar(r, SAVE_SCROLLBAR, 775, 130, window, folder, 903, 904);
            Write(folder, r);
        }
        g_FolderNumberText.Attach(&g_BitmapFont, g_Layer4);
        g_FolderNumberText.SetArea(281, 196, 281 + 77, 196 + 29, 24, 24);
        // A global that outlives a test, so it is put back here; the scrolling test expects it
        // still 0 after closing the screen.
        g_LoadRequested = 0;
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the text was attached after the base fixture was
        // set up, so it is reset before the base is taken down.
        g_FolderNumberText.Reset();
        Screens::TearDown();
    }
    // The slot counts from 0 as in the file name: slot 3 is save03.dat, which the list labels
    // "No.04". The folder must be a single digit, since the name is built with one leading zero.
    void WriteSave(int folder, int slot, const char* comment = "comment") {
        const std::filesystem::path dir = game_.dir.path() / "Save" / ("Folder0" + std::to_string(folder));
        std::filesystem::create_directories(dir);
        char name[16];
        std::snprintf(name, sizeof name, "save%02d.dat", slot);
        WriteFile(dir / name, SaveHead(2004, 3, 3, 9, 5, 7, comment));
    }
    // The middle of a 60 x 30 button: x is 100 + 30 plus 80 for each id after SAVE_DELETE, y is
    // 540 + 15.
    void ClickAction(int id) { Click(130 + 80 * (id - SAVE_DELETE), 555); }
    // Takes the visible row, not the slot; the two agree only while the list's top is 0. The click
    // lands in the left button of the row.
    void ClickRow(int row) { Click(500, 150 + 70 * row); }
    // Built from the current directory with backslashes, because it is compared as a string with
    // the path the screen keeps; a path from game_ could name the same folder and still differ in
    // spelling.
    std::string Folder(int n) const {
        char current[MAX_PATH];
        GetCurrentDirectoryA(sizeof current, current);
        return std::string(current) + "\\Save\\Folder0" + std::to_string(n);
    }
    // A button whose look is not forced counts as BUTTON_NORMAL whatever its state, so the mouse
    // position does not matter to the checks. -1 means that the window or the button is not there.
    int Look(int window, int id) const {
        const CButtonSprite* b = GetWindowButton(window, id, 0);
        return b ? (b->IsForced() ? b->GetState() : BUTTON_NORMAL) : -1;
    }
    // The load request the main window would take, or -1.
    long TakeLoadRequest(std::string* folder) {
        // The filter takes only WM_LOADSAVE and leaves other messages in the queue. Without a
        // request the caller's folder string stays as it was.
        MSG m;
        // wParam carries a pointer to the folder's path, copied into the string here; lParam
        // carries the slot.
        if (!PeekMessageA(&m, nullptr, WM_LOADSAVE, WM_LOADSAVE, PM_REMOVE)) return -1;
        *folder = reinterpret_cast<const char*>(m.wParam);
        return long(m.lParam);
    }
    // Made anew for each test along with the fixture, so answers and recorded calls do not carry
    // over.
    plat::test::ScriptedMessageBoxes boxes_;
};

TEST_F(LoadScreen, OpensOnFolderOneAndLoadsTheChosenUsedSlot) {
    WriteSave(1, 3, "third");
    g_Config.LoadFolder = 1155;  // outside the folders: Folder01
    // 16 is one past the furthest top, 15, that the scrolling test reaches. The screen must open
    // at top 0 and row 0 instead of using this place.
    g_Config.LoadSelectTop = 16;
    g_Config.LoadSelect = 5;
    ASSERT_EQ(LoadInitialize(), 1);
    EXPECT_EQ(g_GameState.mode, MODE_LOAD);
    ExpectScenePaused();
    EXPECT_EQ(g_LoadScreen.folderId, SAVE_FOLDER_FIRST);
    EXPECT_EQ(g_LoadScreen.folderPath, Folder(1));
    EXPECT_EQ(g_LoadScreen.top, 0);
    EXPECT_EQ(g_LoadScreen.row, 0);
    // Only Folder01 was made by WriteSave; opening the screen has to create the others.
    for (int n = 1; n <= 9; ++n)
        EXPECT_TRUE(std::filesystem::is_directory(game_.dir.path() / "Save" / ("Folder0" + std::to_string(n))));
    EXPECT_EQ(Look(WINDOW_LOAD, SAVE_FOLDER_FIRST), BUTTON_SELECTED);
    EXPECT_EQ(Look(WINDOW_LOAD, SAVE_FOLDER_FIRST + 1), BUTTON_NORMAL);
    // The list lies under the text layer; layer 4 is on top.
    EXPECT_EQ(g_Layer3->GetUpper(), g_Layer5);
    EXPECT_EQ(g_Layer5->GetUpper(), g_Layer4);
    EXPECT_EQ(g_Layer4->GetUpper(), nullptr);
    EXPECT_STREQ(g_SaveSlots[3].date, "2004/03/03  09:05:07");
    EXPECT_STREQ(g_SaveSlots[3].comment, "third");
    EXPECT_STREQ(g_SaveSlots[3].label, "No.04");
    EXPECT_STREQ(g_SaveSlots[0].date, "未使用");
    EXPECT_EQ(g_FolderNumberText.GetText(), "01");
    // An empty slot cannot be loaded: its buttons are greyed and act does nothing.
    EXPECT_EQ(Look(WINDOW_LOAD, SAVE_ACT), BUTTON_GREYED);
    ClickAction(SAVE_ACT);
    EXPECT_EQ(g_GameState.mode, MODE_LOAD);
    ClickRow(3);
    EXPECT_EQ(g_LoadScreen.row, 3);
    EXPECT_EQ(Look(WINDOW_LOAD, SAVE_ROW_BUTTON_FIRST + 6), BUTTON_SELECTED);
    EXPECT_EQ(Look(WINDOW_LOAD, SAVE_ACT), BUTTON_NORMAL);
    // The screen does not load by itself: it closes, sets g_FrameInterrupt and leaves a
    // WM_LOADSAVE message naming folder and slot, here top 0 + row 3 = 3.
    ClickAction(SAVE_ACT);
    EXPECT_EQ(GetObjectWindow(WINDOW_LOAD), nullptr);
    ExpectBackToTheMessage();
    // The order of the open screen is undone: layer 5 lies above layer 4 now and ends the chain.
    EXPECT_EQ(g_Layer4->GetUpper(), g_Layer5);
    EXPECT_EQ(g_Layer5->GetUpper(), nullptr);
    EXPECT_EQ(g_FrameInterrupt, 1);
    // A global flag, cleared so that the next test does not start with it set.
    g_FrameInterrupt = 0;
    std::string folder;
    EXPECT_EQ(TakeLoadRequest(&folder), 3);
    EXPECT_EQ(folder, Folder(1));
}

TEST_F(LoadScreen, ScrollsWithinItsRangeAndAFolderChangeForgetsTheSaveFolder) {
    g_Config.SaveFolder = SAVE_FOLDER_FIRST + 4;
    ASSERT_EQ(LoadInitialize(), 1);
    Click(770, 110);  // up at the top: nothing
    EXPECT_EQ(g_LoadScreen.top, 0);
    // One step more than the range has: fifteen bring the top from 0 to 15, and the sixteenth must
    // change nothing. Each request needs its own frame to be taken.
    for (int i = 0; i < 16; ++i) {
        g_WheelRequest = -120;  // towards the player: down
        Frame();
    }
    EXPECT_EQ(g_LoadScreen.top, 15);
    EXPECT_EQ(ScrollBarGetPos(WINDOW_LOAD, SAVE_SCROLLBAR), 15);
    Click(770, 490);  // down at the end: nothing
    EXPECT_EQ(g_LoadScreen.top, 15);
    // x = 110 falls in the third folder button, which covers 100 to 135.
    Click(30 + 40 * 2, 70);  // Folder03
    EXPECT_EQ(g_LoadScreen.folderId, SAVE_FOLDER_FIRST + 2);
    EXPECT_EQ(g_LoadScreen.folderPath, Folder(3));
    EXPECT_EQ(g_LoadScreen.top, 0);
    EXPECT_EQ(Look(WINDOW_LOAD, SAVE_FOLDER_FIRST + 2), BUTTON_SELECTED);
    // 0 is no folder id, so SaveInitialize below falls back to Folder01 instead of opening the
    // fifth folder set at the start.
    EXPECT_EQ(g_Config.SaveFolder, 0);  // the save screen opens on Folder01 next
    ClickAction(SAVE_CLOSE);
    EXPECT_EQ(g_LoadRequested, 0);
    std::string folder;
    EXPECT_EQ(TakeLoadRequest(&folder), -1);
    ExpectBackToTheMessage();
    ASSERT_EQ(SaveInitialize(), 1);
    EXPECT_EQ(g_SaveScreen.folderPath, Folder(1));
    // In the save screen an empty slot takes a save: only act is allowed.
    EXPECT_EQ(Look(WINDOW_SAVE, SAVE_DELETE), BUTTON_GREYED);
    EXPECT_EQ(Look(WINDOW_SAVE, SAVE_ACT), BUTTON_NORMAL);
    RightClick();
    ExpectBackToTheMessage();
}

TEST_F(LoadScreen, DeletingKeepsTheThumbnailFileAndEditingRewritesTheComment) {
    WriteSave(1, 0, "before");
    const std::filesystem::path thumb = game_.dir.path() / "Save" / "Folder01" / "ss00.dat";
    // Written before the screen opens, because opening fills the list and makes the thumbnail
    // sprites.
    WriteFile(thumb, MakeBmp(80, 60, 24, [](int, int) { return 0xFF112233u; }));
    ASSERT_EQ(LoadInitialize(), 1);
    ASSERT_NE(g_SaveSlots[0].thumbnail, nullptr);
    EXPECT_TRUE(g_Layer5->Contains(g_SaveSlots[0].thumbnail));
    // Row 0's button starts at (389, 124), so the thumbnail sits 10 pixels to the right of and 4
    // below its corner.
    EXPECT_EQ(g_SaveSlots[0].thumbnail->GetX(), 399);
    EXPECT_EQ(g_SaveSlots[0].thumbnail->GetY(), 128);
    {
        // The dialog's template comes from the program's resources, so these must be set before
        // the click that opens it.
        plat::SetModuleResources(&ProgramResources());
        plat::test::ScriptedDialogs dialogs;
        dialogs.Answer(IDOK, reinterpret_cast<const char*>(u8"新しいコメント"));
        ClickAction(SAVE_COMMENT);
        ASSERT_EQ(dialogs.calls().size(), 1u);
        EXPECT_EQ(dialogs.calls()[0].initialEdit, "before");
    }
    SaveFileHeader h;
    // The file is read back as well as the list, since the edit must reach both.
    ASSERT_EQ(ReadSaveFileHeader((Folder(1) + "\\save00.dat").c_str(), &h), 1);
    EXPECT_STREQ(h.comment, "新しいコメント");
    EXPECT_STREQ(g_SaveSlots[0].comment, "新しいコメント");
    // No keeps the save; Yes deletes it but not its thumbnail.
    boxes_.Answer(IDNO);
    boxes_.Answer(IDYES);
    // The answers are used in the order queued: this click gets No, the next one Yes.
    ClickAction(SAVE_DELETE);
    EXPECT_EQ(g_SaveSlots[0].used, 1);
    ClickAction(SAVE_DELETE);
    ASSERT_EQ(boxes_.calls().size(), 2u);
    EXPECT_EQ(boxes_.calls()[1].text, "本当に削除してよろしいですか？");
    EXPECT_EQ(boxes_.calls()[1].caption, "削除確認");
    EXPECT_EQ(g_SaveSlots[0].used, 0);
    EXPECT_STREQ(g_SaveSlots[0].date, "未使用");
    // The list lets go of the sprite although the picture's file stays on disk.
    EXPECT_EQ(g_SaveSlots[0].thumbnail, nullptr);
    EXPECT_FALSE(std::filesystem::exists(game_.dir.path() / "Save" / "Folder01" / "save00.dat"));
    EXPECT_TRUE(std::filesystem::exists(thumb));
    RightClick();
    ExpectBackToTheMessage();
}

TEST(SaveFolders, ACurrentDirectoryTooLongForTheSlotPathsIsRefused) {
    // A save file's path is the current directory and 25 bytes ("\\Save\\Folder09\\save19.dat")
    // in 264 bytes with its NUL: 238 bytes fit, 239 do not.
    for (size_t length : {size_t(200), size_t(238), size_t(239), size_t(247), size_t(248)}) {
        SCOPED_TRACE(length);
        TempDir dir;
        std::string deep = dir.path().string();
        // Each turn of the loop adds a slash and a name, so the start must be at least two
        // characters and one more short of the wanted length.
        ASSERT_LT(deep.size() + 2, length);
        while (deep.size() < length) deep += "/" + std::string(std::min<size_t>(100, length - deep.size() - 1), 'd');
        ASSERT_EQ(deep.size(), length);
        std::filesystem::create_directories(deep + "/Save");
        std::filesystem::current_path(deep);
        const bool fits = length <= 238;
        EXPECT_EQ(CreateSaveFolders(), fits ? 1 : 0);
        // A refusal must come before the first folder is made, so that nothing is left half
        // created.
        EXPECT_EQ(std::filesystem::exists(deep + "/Save/Folder01"), fits);
        char folder[SAVE_PATH_SIZE];
        if (fits) {
            ASSERT_EQ(SetSaveFolder(-1, SAVE_FOLDER_LAST, folder), 1);
            char file[SAVE_PATH_SIZE];
            // The last folder and the last slot give the longest path: at length 238 it is 238 +
            // 25 = 263 bytes, and the NUL fills the 264th.
            EXPECT_EQ(FormatSlotPath(file, sizeof file, folder, "save", SAVE_SLOTS - 1), 1);
        }
    }
}

// Saving into a slot of a running game.
class SaveIntoSlot : public ::testing::Test, public savefixture::Game {
protected:
    void SetUp() override {
        // A save needs an open script; without one SaveToSlot returns 2 and writes no file.
        ASSERT_TRUE(OpenScript());
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "SaveSlotWindow";
        RegisterClassExA(&wc);
        hwnd_ = CreateWindowExA(0, "SaveSlotWindow", "save", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                                nullptr);
        g_hWnd = hwnd_;
        g_TextCanvas.Create(800, 600);
        std::filesystem::create_directories(dir.path() / "Save");
        ASSERT_EQ(CreateSaveFolders(), 1);
        char current[MAX_PATH];
        GetCurrentDirectoryA(sizeof current, current);
        folder_ = std::string(current) + "\\Save\\Folder02";
        // Folder02 has just been created and is empty, so the tests start with unused slots.
        FillSaveList(g_SaveSlots, folder_.c_str());
    }
    void TearDown() override {
        // The list, the thumbnail and the window handle are globals, so they are given up here
        // before the window itself is destroyed.
        ClearSaveList(g_SaveSlots);
        g_SaveThumbnail.Release();
        g_hWnd = nullptr;
        DestroyWindow(hwnd_);
    }
    std::filesystem::path File(const char* name) const { return dir.path() / "Save" / "Folder02" / name; }
    HWND hwnd_ = nullptr;
    std::string folder_;
    plat::test::ScriptedMessageBoxes boxes_;
};

// SaveToSlot returns 0 when the save was made, 1 when the player declined to overwrite and 2 when
// saving failed.
TEST_F(SaveIntoSlot, WritesTheSaveAndItsThumbnailAndAsksBeforeOverwriting) {
    // Without this picture SaveToSlot would report a failed screenshot, and the check for no
    // message boxes would not hold.
    ASSERT_EQ(g_SaveThumbnail.Create(hwnd_, SAVE_THUMBNAIL_WIDTH, SAVE_THUMBNAIL_HEIGHT, SAVE_THUMBNAIL_BPP), 1);
    // Top 5 and row 2 make slot 7, hence save07.dat, ss07.dat and the label "No.08".
    EXPECT_EQ(SaveToSlot(g_SaveSlots, WINDOW_SAVE, folder_.c_str(), 5, 2), 0);
    EXPECT_TRUE(std::filesystem::exists(File("save07.dat")));
    EXPECT_TRUE(std::filesystem::exists(File("ss07.dat")));
    EXPECT_EQ(g_SaveSlots[7].used, 1);
    EXPECT_STREQ(g_SaveSlots[7].label, "No.08");
    EXPECT_NE(std::string(g_SaveSlots[7].date), "未使用");
    EXPECT_TRUE(boxes_.calls().empty());
    // A used slot: No writes nothing.
    const auto written = std::filesystem::last_write_time(File("save07.dat"));
    boxes_.Answer(IDNO);
    EXPECT_EQ(SaveToSlot(g_SaveSlots, WINDOW_SAVE, folder_.c_str(), 5, 2), 1);
    ASSERT_EQ(boxes_.calls().size(), 1u);
    EXPECT_EQ(boxes_.calls()[0].text, "上書きしてよろしいですか？");
    // MB_DEFBUTTON2 makes No the default, so a stray Enter does not overwrite a save.
    EXPECT_EQ(boxes_.calls()[0].type, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(std::filesystem::last_write_time(File("save07.dat")), written);
}

TEST_F(SaveIntoSlot, YesToOverwritingReplacesTheSave) {
    ASSERT_EQ(g_SaveThumbnail.Create(hwnd_, SAVE_THUMBNAIL_WIDTH, SAVE_THUMBNAIL_HEIGHT, SAVE_THUMBNAIL_BPP), 1);
    g_GameState.choiceCount = 0;
    g_ScriptVars[500] = 1;
    ASSERT_EQ(SaveToSlot(g_SaveSlots, WINDOW_SAVE, folder_.c_str(), 5, 2), 0);
    const std::vector<uint8_t> first = ReadFile("Save/Folder02/save07.dat");
    g_ScriptVars[500] = 2;  // the game has gone on
    // Turns 0 into 1 or 1 into 0, so byte 88 of the second save must differ from that of the
    // first.
    g_GameState.inGame = 1 - g_GameState.inGame;
    boxes_.Answer(IDYES);
    EXPECT_EQ(SaveToSlot(g_SaveSlots, WINDOW_SAVE, folder_.c_str(), 5, 2), 0);
    ASSERT_EQ(boxes_.calls().size(), 1u);
    EXPECT_EQ(boxes_.calls()[0].text, "上書きしてよろしいですか？");
    const std::vector<uint8_t> second = ReadFile("Save/Folder02/save07.dat");
    // Makes sure that the file reaches past byte 88 before it is indexed.
    ASSERT_GT(second.size(), 92u);
    EXPECT_NE(first, second);
    EXPECT_EQ(second[88], uint8_t(g_GameState.inGame));  // the new game state is in it
    EXPECT_EQ(g_SaveSlots[7].used, 1);
    EXPECT_TRUE(std::filesystem::exists(File("ss07.dat")));
}

TEST_F(SaveIntoSlot, TheSaveScreensActSavesAndRemembersThePlaceForBothScreens) {
    // The save screen on a real top layer, so that clicks find its buttons.
    CLayer2D top;
    ASSERT_EQ(top.Create(5, 800, 600, 1), 1);
    // The fixture's own layer is kept aside; it has to be put back before the local layer goes out
    // of scope, or the global would point at a dead object.
    CLayer* fake = g_Layer5;
    g_Layer5 = &top;
    std::vector<WddRecord> r = {Record(WINDOW_SAVE, WDD_CONTAINER, 0, 0, 800, 600, 0)};
    Button("win_save\\act.bmp", 60, 30);
    r.push_back(Record(SAVE_ACT, WDD_BUTTON, 260, 540, 60, 30, WINDOW_SAVE, "win_save\\act.bmp"));
    Write("win_save\\win_save.wdd", WriteWddFile(2, r));
    g_InputManager = new CInputManager(hwnd_);
    ShowWindow(hwnd_, SW_SHOW);
    // Folder02, top 5 and row 2 select slot 7. Only the save screen's settings are given, so the
    // matching load settings checked below must come from the act.
    g_Config.SaveFolder = SAVE_FOLDER_FIRST + 1;
    g_Config.SaveSelectTop = 5;
    g_Config.SaveSelect = 2;
    ASSERT_EQ(SaveInitialize(), 1);
    EXPECT_EQ(g_GameState.mode, MODE_SAVE);
    // The middle of the act button: 260 + 30 and 540 + 15.
    ASSERT_EQ(g_InputManager->SetMousePos(290, 555), 1);
    g_InputManager->LButtonDown();
    EXPECT_EQ(g_TaskList.Run(), 1);
    EXPECT_TRUE(std::filesystem::exists(File("save07.dat")));
    EXPECT_EQ(g_GameState.mode, MODE_SAVE);  // the screen stays open
    EXPECT_EQ(g_Config.SaveFolder, SAVE_FOLDER_FIRST + 1);
    EXPECT_EQ(g_Config.LoadFolder, SAVE_FOLDER_FIRST + 1);
    EXPECT_EQ(g_Config.SaveSelectTop, 5);
    EXPECT_EQ(g_Config.LoadSelectTop, 5);
    EXPECT_EQ(g_Config.SaveSelect, 2);
    EXPECT_EQ(g_Config.LoadSelect, 2);
    // Drops the left press, so that the next run sees only the right button, which closes the
    // screen.
    g_InputManager->Clear();
    g_InputManager->RButtonDown();
    EXPECT_EQ(g_TaskList.Run(), 1);
    EXPECT_EQ(GetObjectWindow(WINDOW_SAVE), nullptr);
    g_Layer5 = fake;
    delete g_InputManager;
    g_InputManager = nullptr;
}

TEST_F(SaveIntoSlot, AMissingThumbnailStillCountsAsSavedAndAFailedSaveSaysSo) {
    // No thumbnail was made: the save is made and the failure is told.
    EXPECT_EQ(SaveToSlot(g_SaveSlots, WINDOW_SAVE, folder_.c_str(), 0, 0), 0);
    ASSERT_EQ(boxes_.calls().size(), 1u);
    EXPECT_EQ(boxes_.calls()[0].text, "スクリーンショットの保存に失敗しました。");
    EXPECT_EQ(boxes_.calls()[0].type, UINT(MB_ICONSTOP));
    EXPECT_EQ(g_SaveSlots[0].used, 1);
    // Without a script there is nothing to save: the file is not written.
    g_ScriptEngine.Close();
    // Slot 1 is still unused, so no overwrite question gets in the way; slot 0 was filled just
    // above.
    EXPECT_EQ(SaveToSlot(g_SaveSlots, WINDOW_SAVE, folder_.c_str(), 0, 1), 2);
    EXPECT_EQ(boxes_.calls().back().text, "セーブファイルの保存に失敗しました。");
    EXPECT_FALSE(std::filesystem::exists(File("save01.dat")));
    EXPECT_EQ(g_SaveSlots[1].used, 0);
}

TEST_F(SaveIntoSlot, TheCommentIsWhatTheShownTextDrewCutAfterItsFortiethByte) {
    fontfixture::RecordingLink link;
    struct Case {
        int choices;
        CTextArea* text;
    };
    // With no choices the comment comes from the message text, with two choices from the first
    // choice's text.
    const Case cases[] = {{0, &g_MessageText}, {2, &g_ChoiceTexts[0]}};
    int slot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choices);
        g_GameState.choiceCount = c.choices;
        // Both areas are emptied in each round, so that only the text under test can supply the
        // comment.
        g_MessageText.Reset();
        g_ChoiceTexts[0].Reset();
        c.text->AttachLink(nullptr, &link);
        c.text->SetArea(80, 493, 80 + 640, 493 + 101, 24, 24);
        c.text->SetText("Aあいうえおかきくけこさしすせそたちつてとな");  // 22 characters
        c.text->ShowAll();
        // Twenty-two characters give 44 bytes, so the half-width A was drawn as a two-byte
        // character too. Forty bytes are then exactly twenty characters, and the cut splits none.
        ASSERT_EQ(c.text->GetDrawnText().size(), 44u);
        EXPECT_EQ(SaveToSlot(g_SaveSlots, WINDOW_SAVE, folder_.c_str(), 0, slot), 0);
        EXPECT_EQ(std::string(g_SaveSlots[slot].comment), c.text->GetDrawnText().substr(0, 40));
        // Each case takes a slot of its own; a used one would bring up the overwrite question.
        ++slot;
    }
    // The areas are global but the link is local to this test, so they are reset before it goes
    // out of scope.
    g_MessageText.Reset();
    g_ChoiceTexts[0].Reset();
}

}  // namespace
