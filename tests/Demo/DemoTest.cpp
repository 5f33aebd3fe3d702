// The demo game end to end: the program plays build/<config>/demo from its first line to its
// clean end in both drawing modes, headless, with clicks injected through the layer. The
// program runs as a child process in a copy of the demo folder (the program's folder is
// where it keeps REPORT.log and Save), started from this test program itself so that the
// child can drive the game from inside its message loop on a clock of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Base/Timing.h"
#include "Draw/Display.h"
#include "Platform/DisplayHooks.h"
#include "Platform/Encoding.h"
#include "Platform/TestClock.h"
#include "Platform/TestUser.h"
#include "Platform/Win32.h"
#include "Src/GameState.h"
#include "Src/messageskip.h"
#include "Src/savefile.h"
#include "Src/savescreen.h"
#include "Src/winmain.h"
#include "support/TextFiles.h"
#include "support/U8.h"

#if __has_include("Src/appinitialize.h") && __has_include("Src/message.h")
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/ScriptEngine.h"
#include "Src/character.h"
#include "Src/config.h"
#include "Src/configscreen.h"
#include "Src/logscreen.h"
#include "Src/message.h"
#include "Src/objectwindow.h"
#include "Src/popup.h"
#include "Src/sprite.h"
#include "Src/subgrp.h"
#include "Sound/Sound.h"
#define SP_DEMO_PLAYABLE 1
#else
#define SP_DEMO_PLAYABLE 0
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The message window's part of the screen, which the golden image holds.
constexpr int kAreaTop = 430, kAreaHeight = 170, kWidth = 800;
// The message text area (80, 493), 640 x 101.
constexpr int kTextLeft = 80, kTextTop = 493, kTextRight = 720, kTextBottom = 594;

const fs::path kDemo = fs::path(SP_BINARY_DIR) / "demo";
const fs::path kGolden = fs::path(SP_TEST_DATA_DIR) / "demo" / "first-page.png";

// ---- the child: the game itself, driven from its message loop -------------------------------

// The ids of the demo's own windows and buttons (demo/scenario/main.yxs, tools/demoart).
constexpr int kTitle = 1201, kNewGame = 1211, kLoadGame = 1212, kConfigButton = 1213, kGalleryButton = 1214, kQuitButton = 1215;
constexpr int kGallery = 1202, kGalleryMovie = 1298, kGalleryBack = 1299;
// The save made on the way: folder 2, the third slot (No.03); the second save goes below it.
constexpr int kSaveFolder = 1147, kSaveRow = 2;

// What a save must bring back, as the game holds it.
struct SceneState {
    std::string pictures[SUBGRP_COUNT];
    int pictureY[SUBGRP_COUNT] = {};
    std::string characters[CHARACTER_COUNT];
    int characterX[CHARACTER_COUNT] = {};
    std::string animation;
    std::string bgm;
    int bgmPlaying = 0;
    std::string name, message;

    static SceneState Take() {
        SceneState s;
        for (int i = 0; i < SUBGRP_COUNT; ++i)
            if (g_SubGrps[i] && g_SubGrps[i]->attached) {
                s.pictures[i] = g_SubGrps[i]->name;
                s.pictureY[i] = i == 1 ? 0 : g_SubGrps[i]->y;  // slot 1 is moved by the animation
            }
        for (int i = 0; i < CHARACTER_COUNT; ++i)
            if (g_Characters[i] && g_Characters[i]->attached) {
                s.characters[i] = g_Characters[i]->name;
                s.characterX[i] = g_Characters[i]->x;
            }
        s.animation = g_GameState.subGrpAnimName;
        for (int c = 0; c < 8; ++c)
            if (bgmbuf_IsPlaying(c)) {
                s.bgmPlaying = 1;
                s.bgm = g_BgmBuffer[c].name;
            }
        s.name = g_NameText.GetDrawnText();
        s.message = g_MessageText.GetDrawnText();
        return s;
    }
    // The differences to another state, one a line.
    std::string Diff(const SceneState& o) const {
        std::string d;
        for (int i = 0; i < SUBGRP_COUNT; ++i)
            if (pictures[i] != o.pictures[i] || pictureY[i] != o.pictureY[i])
                d += "picture slot " + std::to_string(i) + ": " + pictures[i] + " / " + o.pictures[i] + "\n";
        for (int i = 0; i < CHARACTER_COUNT; ++i)
            if (characters[i] != o.characters[i] || characterX[i] != o.characterX[i])
                d += "character slot " + std::to_string(i) + "\n";
        if (animation != o.animation) d += "background animation: " + animation + " / " + o.animation + "\n";
        if (bgm != o.bgm || bgmPlaying != o.bgmPlaying) d += "music: " + bgm + " / " + o.bgm + "\n";
        if (name != o.name || message != o.message) d += "message page\n";
        return d;
    }
};

struct Driver {
    int run = 1;       // 1 the whole play, 2 the restart (title, gallery, quit), 0 only the quit
    int answer = 1;    // the choice to click
    fs::path out;      // where the frames kept and the findings go
    fs::path capture;  // the first page, raw
    DWORD pause = 2;   // frames from one action to the next: a player's pace when looking
    bool looking = false;

    // The action under way: a move, then a press `pause` frames later, a release two frames
    // after it.
    struct Action {
        int kind = 0;  // 0 none, 1 mouse button, 2 key
        int button = 1, x = 0, y = 0, vk = 0;
        int phase = 0;
        DWORD at = 0;
    } action;
    DWORD frame = 0, idleFrom = 0;
    int step = 0, count = 0;
    DWORD since = 0;  // the frame the step's condition was first seen, 0 not yet
    bool captured = false, inStop = false;
    int pages = 0, answered = 0;
    SceneState saved;
    int cloudX = 0;
    // The movies: how many began and ended, how many showed a picture; the next one is ended
    // by a click once it shows one.
    bool inMovie = false, skipNext = false, clicked = false, pictured = false;
    int moviesStarted = 0, moviesEnded = 0, moviesPictured = 0, moviesClicked = 0;
    void Movie();
    std::vector<std::string> findings;

    void Fail(const std::string& what) { findings.push_back("step " + std::to_string(step) + ": " + what); }
    bool trace = false;
    void Next() {
        if (trace) std::fprintf(stderr, "demo: run %d step %d done at frame %lu\n", run, step, (unsigned long)frame);
        ++step;
        count = 0;
        since = 0;
    }
    bool Idle() const { return action.kind == 0 && frame >= idleFrom; }
    // True once cond has held for a few frames, so that what it shows has been presented.
    bool Settled(bool cond) {
        if (!cond) {
            since = 0;
            return false;
        }
        if (!since) since = frame;
        return frame >= since + 2;
    }
    void Click(int x, int y, int button = 1) {
        action = Action{1, button, x, y, 0, 0, frame};
        plat::test::InjectMove(g_hWnd, x, y);
    }
    // A click on the middle of a sprite; a finding when there is none.
    bool ClickSprite(const CSprite* sprite, const std::string& what) {
        if (!sprite) {
            Fail(what + " is missing");
            return false;
        }
        const RECT r = sprite->GetRect();
        Click(int(r.left + r.right) / 2, int(r.top + r.bottom) / 2);
        return true;
    }
    bool ClickElement(int window, int id) {
        return ClickSprite(GetWindowSprite(window, id, 0), "element " + std::to_string(id) + " of window " + std::to_string(window));
    }
    // One of the two end buttons of a scroll bar (the config screen's step buttons).
    bool ClickBarButton(int window, int bar, bool second) {
        CObjectWindow* root = GetObjectWindow(window);
        auto* sb = root ? dynamic_cast<CScrollBarWindow*>(root->FindChild(bar)) : nullptr;
        return ClickSprite(sb ? (second ? sb->GetButton2() : sb->GetButton1()) : nullptr,
                           "scroll bar " + std::to_string(bar) + " of window " + std::to_string(window));
    }
    void Key(int vk) { action = Action{2, 0, 0, 0, vk, 0, frame}; }

    // Carries the action under way one frame on.
    void Pump() {
        if (action.kind == 0) return;
        if (action.phase == 0 && frame >= action.at + pause) {
            if (action.kind == 1) plat::test::InjectButton(g_hWnd, action.button, true, action.x, action.y);
            else plat::test::InjectKey(g_hWnd, action.vk, true);
            action.phase = 1;
            action.at = frame;
        } else if (action.phase == 1 && frame >= action.at + 2) {
            if (action.kind == 1) plat::test::InjectButton(g_hWnd, action.button, false, action.x, action.y);
            else plat::test::InjectKey(g_hWnd, action.vk, false);
            action.kind = 0;
            idleFrom = frame + pause;
        }
    }

    void Keep(const char* what) const;
    static bool PageStop() { return g_GameState.mode == MODE_MESSAGE && g_MessageText.IsHeld(); }
    static bool TitleWaiting() {
        CObjectWindow* w = GetObjectWindow(kTitle);
        return w && w->IsShown() && g_ScriptEngine.runFlag == 0 &&
               (g_GameState.mode == MODE_NONE || g_GameState.mode == MODE_OBJECT) &&
               !GetObjectWindow(kGallery);
    }
    // Plays on: the page stops are clicked through, the choice answered.
    void Advance() {
        if (PageStop()) {
            Click(400, 240);
        } else if (g_GameState.mode == MODE_CHOICE && g_GameState.choiceCount >= answer) {
            if (Settled(true)) {
                const RECT r = g_ChoiceSprites[answer - 1]->GetRect();
                Keep("choice");
                Click(int(r.left + r.right) / 2, int(r.top + r.bottom) / 2);
                ++answered;
                since = 0;
            }
        }
    }
    void CheckGallery();
    void Plan();
    bool keepLibraries = false;  // a run that looks for leaks: see KeepLoadedLibraries
};

// The run that looks for leaks keeps every library that is loaded (the GL driver's above all,
// which the window system unloads at its end) until the process is gone, so that what they
// still hold at exit is known as theirs and the suppressions, which name only system
// libraries, can let it go.
void KeepLoadedLibraries() {
    static int kept = 0;
    int loaded = 0;
    dl_iterate_phdr([](dl_phdr_info*, size_t, void* n) { return ++*static_cast<int*>(n), 0; }, &loaded);
    if (loaded == kept) return;  // nothing new since the last time
    kept = loaded;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

[[maybe_unused]] void WriteFrame(const fs::path& path) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!g_Display) return;  // the parent reports that no display was made
    const bool got = plat::ReadPresentedFrame(g_hWnd, &px, &w, &h);
    if (!got || w != kWidth || h != 600) return;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size() * 4));
}

[[maybe_unused]] bool WritePng(const fs::path& path, const std::vector<uint32_t>& px, int w, int h);

// A frame of a screen, raw, for the parent to hold against its golden frame.
void Driver::Keep(const char* what) const {
    WriteFrame(out / (std::string(what) + ".rgba"));
}

// While a movie plays no frame runs: the window only shows the movie's pictures.
void Driver::Movie() {
    if (!inMovie) {
        inMovie = true;
        clicked = pictured = false;
        ++moviesStarted;
    }
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!pictured && plat::ReadPresentedFrame(g_hWnd, &px, &w, &h) && w == kWidth && h == 600) {
        const uint32_t p = px[size_t(300) * kWidth + 400];
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 60) {
            pictured = true;
            ++moviesPictured;
        }
    }
    if (skipNext && pictured && !clicked) {
        plat::test::InjectButton(g_hWnd, 1, true, 400, 300);
        plat::test::InjectButton(g_hWnd, 1, false, 400, 300);
        clicked = true;
        skipNext = false;
        ++moviesClicked;
    }
}

// The gallery shows a thumbnail for exactly the pictures this answer's way shows (the
// morning, the dusk and the answer's own picture) and the locked place for the other.
void Driver::CheckGallery() {
    for (int n = 1; n <= 4; ++n) {
        const bool seen = n <= 2 || n == 2 + answer;
        if ((GetWindowSprite(kGallery, n, 0) != nullptr) != seen)
            Fail("gallery picture " + std::to_string(n) + (seen ? " is not shown" : " is shown though never seen"));
        if ((GetWindowSprite(kGallery, 10 + n, 0) != nullptr) == seen)
            Fail("gallery picture " + std::to_string(n) + (seen ? " is shown locked" : " is not shown locked"));
    }
}

// The play, one step at a time; each waits for what the game shows, then acts as a player.
void Driver::Plan() {
    const int saveRow = (SAVE_ROW_RECTS[kSaveRow].top + SAVE_ROW_RECTS[kSaveRow].bottom) / 2;
    const int nextRow = (SAVE_ROW_RECTS[kSaveRow + 1].top + SAVE_ROW_RECTS[kSaveRow + 1].bottom) / 2;
    const int rowX = (SAVE_ROW_RECTS[0].left + SAVE_ROW_RECTS[0].right) / 2;
    const fs::path folder = fs::path("Save") / "Folder02";
    if (run == 0) {  // to the title and out by its quit button
        if (step == 0 && Settled(TitleWaiting())) {
            ClickElement(kTitle, kQuitButton);
            Next();
        }
        return;
    }
    if (run == 2) {
        switch (step) {
        case 0:  // the settings of the first run are in use, the unlocked pictures remembered
            if (!Settled(TitleWaiting())) return;
            if (g_Config.NormalTextSpeed != 1) Fail("the text speed set in the first run is not in use");
            if (g_Config.VolumeBGM != 84) Fail("the music volume set in the first run is not in use");
            ClickElement(kTitle, kGalleryButton);
            return Next();
        case 1:
            if (!Settled(GetObjectWindow(kGallery) && g_ScriptEngine.runFlag == 0)) return;
            CheckGallery();
            ClickElement(kGallery, kGalleryBack);
            return Next();
        case 2:  // quit from the title: the script's end closes the program
            if (!Settled(TitleWaiting())) return;
            ClickElement(kTitle, kQuitButton);
            return Next();
        default:
            return;
        }
    }
    switch (step) {
    case 0:  // the title
        if (!Settled(TitleWaiting())) return;
        Keep("title");
        ClickElement(kTitle, kNewGame);
        return Next();
    case 1:  // on to the first page after the choice, and the popup there
        if (answered == 0 || !PageStop()) return Advance();
        if (!Settled(true)) return;
        Keep("scene");
        saved = SceneState::Take();
        Click(400, 240, 2);
        return Next();
    case 2:
        if (!Settled(g_GameState.mode == MODE_POPUP)) return;
        Keep("popup");
        ClickElement(WINDOW_POPUP, 1106);
        return Next();
    case 3:  // the save screen: folder 2, the third slot, save, then a comment of our own
        if (!Settled(g_GameState.mode == MODE_SAVE)) return;
        ClickElement(WINDOW_SAVE, kSaveFolder);
        return Next();
    case 4:
        if (!Settled(g_SaveScreen.folderId == kSaveFolder)) return;
        Click(rowX, saveRow);
        return Next();
    case 5:
        if (!Settled(g_SaveScreen.row == kSaveRow)) return;
        ClickElement(WINDOW_SAVE, 1170);
        return Next();
    case 6:
        if (!Settled(fs::exists(folder / "save02.dat") && fs::exists(folder / "ss02.dat"))) return;
        ClickElement(WINDOW_SAVE, 1169);
        return Next();
    case 7:
        if (!Settled(g_GameState.mode == MODE_SAVE)) return;
        Keep("save");
        Click(400, 240, 2);
        return Next();
    case 8:  // a few pages on, then back to the title from the menu (answered Yes)
        if (!Settled(PageStop())) return;
        if (count++ < 3) return Click(400, 240);
        PostMessageA(g_hWnd, WM_COMMAND, 40009, 0);
        return Next();
    case 9:  // the title again: load the slot
        if (!Settled(TitleWaiting())) return;
        ClickElement(kTitle, kLoadGame);
        return Next();
    case 10:
        if (!Settled(g_GameState.mode == MODE_LOAD)) return;
        if (g_LoadScreen.folderId != kSaveFolder || g_LoadScreen.row != kSaveRow)
            Fail("the load screen does not open where the save was made");
        Keep("load");
        Click(rowX, saveRow);
        return Next();
    case 11:
        ClickElement(WINDOW_LOAD, 1170);
        return Next();
    case 12: {  // the saved scene is back
        if (!Settled(PageStop() && !GetObjectWindow(kTitle))) return;
        Keep("loaded");
        const std::string diff = saved.Diff(SceneState::Take());
        if (!diff.empty()) Fail("the loaded scene differs from the saved one:\n" + diff);
        cloudX = g_SubGrps[1] ? g_SubGrps[1]->x : 0;
        Click(400, 240, 2);
        return Next();
    }
    case 13:  // a second save of the loaded game, in the slot below
        if (!Settled(g_GameState.mode == MODE_POPUP)) return;
        if (!g_SubGrps[1] || g_SubGrps[1]->x == cloudX) Fail("the background animation does not run after the load");
        ClickElement(WINDOW_POPUP, 1106);
        return Next();
    case 14:
        if (!Settled(g_GameState.mode == MODE_SAVE)) return;
        Click(rowX, nextRow);
        return Next();
    case 15:
        if (!Settled(g_SaveScreen.row == kSaveRow + 1)) return;
        ClickElement(WINDOW_SAVE, 1170);
        return Next();
    case 16:
        if (!Settled(fs::exists(folder / "save03.dat"))) return;
        Click(400, 240, 2);
        return Next();
    case 17:  // the message log, from the wheel
        if (!Settled(PageStop())) return;
        plat::test::InjectWheel(g_hWnd, 1);
        idleFrom = frame + pause;
        return Next();
    case 18:
        if (!Settled(g_GameState.mode == MODE_LOG)) return;
        Keep("log");
        ClickElement(WINDOW_LOG, 1112);
        return Next();
    case 19:  // back through the log until a voice replays
        if (!Settled(g_GameState.mode == MODE_LOG)) return;
        if (sndVoiceIsPlaying()) return Next();
        if (count >= 12) {
            Fail("no voice of the message log replays");
            return Next();
        }
        if (count % 4 == 3) ClickElement(WINDOW_LOG, 1112);
        else ClickElement(WINDOW_LOG, 1109 + count % 4);
        ++count;
        since = 0;
        return;
    case 20:
        Click(400, 240, 2);
        return Next();
    case 21:  // hide the window and show it again
        if (!Settled(PageStop())) return;
        Key(VK_SPACE);
        return Next();
    case 22:
        if (!Settled(g_GameState.mode == MODE_HIDE)) return;
        Keep("hide");
        Click(400, 240);
        return Next();
    case 23:  // to the end of the day, and the title; the config screen from there: the text
              // speed one step up, the music one step louder
        if (!TitleWaiting()) return Advance();
        if (!Settled(true)) return;
        ClickElement(kTitle, kConfigButton);
        return Next();
    case 24:
        if (!Settled(g_GameState.mode == MODE_CONFIG)) return;
        Keep("config");
        ClickBarButton(WINDOW_CONFIG, 106, true);  // 1118: the text speed one step up
        return Next();
    case 25:
        ClickBarButton(WINDOW_CONFIG, 115, true);  // 1140: the music one step louder
        return Next();
    case 26:
        ClickElement(WINDOW_CONFIG, 1145);
        return Next();
    case 27:
        if (!Settled(TitleWaiting())) return;
        if (g_Config.NormalTextSpeed != 1 || g_Config.VolumeBGM != 84)
            Fail("the config screen did not set the text speed and the music volume");
        if (moviesStarted != 1 || moviesEnded != 1 || moviesPictured != 1)
            Fail("the ending movie did not play to its end with its pictures");
        ClickElement(kTitle, kGalleryButton);
        return Next();
    case 28:  // the gallery, and the movie once more from there, ended by a click
        if (!Settled(GetObjectWindow(kGallery) && g_ScriptEngine.runFlag == 0)) return;
        Keep("gallery");
        CheckGallery();
        skipNext = true;
        ClickElement(kGallery, kGalleryMovie);
        return Next();
    case 29:
        if (!Settled(moviesEnded == 2 && GetObjectWindow(kGallery) && g_ScriptEngine.runFlag == 0)) return;
        if (moviesPictured != 2 || moviesClicked != 1) Fail("the movie from the gallery was not shown and ended by a click");
        ClickElement(kGallery, kGalleryBack);
        return Next();
    case 30:  // quit with Esc, answered Yes
        if (!Settled(TitleWaiting())) return;
        Key(VK_ESCAPE);
        return Next();
    default:
        return;
    }
}

// At every message retrieval: the first page is recorded as it is shown, and the plan goes on
// once per frame.
void Drive(void* ctx) {
#if SP_DEMO_PLAYABLE
    Driver& d = *static_cast<Driver*>(ctx);
    if (d.keepLibraries) KeepLoadedLibraries();
    if (!g_hWnd || !IsWindow(g_hWnd)) return;
    if (g_GameState.mode == MODE_MOVIE) return d.Movie();
    if (d.inMovie) {
        d.inMovie = false;
        ++d.moviesEnded;
    }
    const DWORD frame = g_FrameLimiter.GetFrameCount();
    if (frame == d.frame && d.frame != 0) return;
    d.frame = frame;
    const bool pageStop = Driver::PageStop();
    if (pageStop && !d.captured && d.run == 1) {
        // The frame that reached the stop has been presented by now.
        if (!g_Display) {
            std::ofstream status(d.capture.string() + ".nodisplay");
        }
        WriteFrame(d.capture);
        d.captured = true;
    }
    if (pageStop && !d.inStop) ++d.pages;
    d.inStop = pageStop;
    d.Pump();
    if (d.Idle()) d.Plan();
#else
    (void)ctx;
#endif
}

// ---- the parent -----------------------------------------------------------------------------

// A game folder made of the demo's data and this test program in the place of the game's;
// name is the game folder's own name (UTF-8).
class DemoFolder {
public:
    explicit DemoFolder(int drawMode, const std::string& name = "game") {
        const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
        base_ = fs::path(SP_BINARY_DIR) / "tmp-demo" / (std::string(t->test_suite_name()) + "." + t->name());
        fs::remove_all(base_);
        dir_ = base_ / name;
        fs::create_directories(dir_);
        fs::create_directories(base_ / "run");
        fs::permissions(base_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        for (const char* sub : {"Data", "BGM", "SE", "Voice", "Movie"})
            fs::copy(kDemo / sub, dir_ / sub, fs::copy_options::recursive);
        fs::copy_file(kDemo / "vorbis.acm", dir_ / "vorbis.acm");
        fs::create_directories(dir_ / "Save");
        std::ofstream ini(dir_ / "Save" / "SYSCONFIG.INI", std::ios::binary);
        ini << "[SYSCONFIG]\r\nScreenMode=0\r\nDrawMode=" << drawMode << "\r\nParticle=0\r\n";
        ini.close();
        // The player's settings as defaults, except that each page is shown at once and the
        // effects run at twice their speed, so that the whole play takes few frames.
        std::ofstream config(dir_ / "Save" / "CONFIG.INI", std::ios::binary);
        config << "[CONFIG]\r\nNormalTextSpeed=0\r\nNormalEffectSpeed=1\r\nAutoTextSpeed=2\r\nAutoEffectSpeed=2\r\n"
                  "AutoChangeSpeed=2000\r\nRgbTextLook=10053171\r\nSkipNoLook=FALSE\r\nSkipSelectAfter=FALSE\r\n"
                  "VolumeVOICE=70\r\nVolumeSE=70\r\nVolumeBGM=70\r\nLimitter=FALSE\r\nSaveFolder=1146\r\n"
                  "SaveSelect=0\r\nSaveSelectTop=0\r\nLoadFolder=1146\r\nLoadSelect=0\r\nLoadSelectTop=0\r\n";
        config.close();
        // This test program is the game here (see DemoChild below); linked when it can be.
        const fs::path self = fs::read_symlink("/proc/self/exe");
        std::error_code ec;
        fs::create_hard_link(self, dir_ / "Sunpetal3", ec);
        if (ec) fs::copy_file(self, dir_ / "Sunpetal3");
    }
    ~DemoFolder() {
        if (!testing::Test::HasFailure()) {
            std::error_code ec;
            fs::remove_all(base_, ec);
        }
    }
    const fs::path& dir() const { return dir_; }
    const fs::path& base() const { return base_; }

    // Runs the game to its end, answering the choice with answer; the exit code, or -1 when
    // it did not end in time.
    int Play(int seconds, int answer, int run) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            if ((v.rfind("SP_", 0) == 0 && v.rfind("SP_DEMO_TRACE=", 0) != 0) || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("SDL_", 0) == 0) continue;
            env.push_back(v);
        }
        env.push_back("SDL_VIDEODRIVER=offscreen");
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("XDG_RUNTIME_DIR=" + (base_ / "run").string());
        env.push_back("SP_TEST_DESKTOP=1280x1024x32");
        // A 3D device with little texture memory asks whether to go on: yes.
        env.push_back(U8(u8"SP_TEST_MESSAGEBOX_ANSWERS=6@本当によろしいですか,6@本当に終了しますか,6"));
        env.push_back("SP_TEST_MESSAGEBOX_LOG=" + (base_ / "boxes.log").string());
        env.push_back("SP_DEMO_CAPTURE=" + (base_ / "first-page.rgba").string());
        env.push_back("SP_DEMO_ANSWER=" + std::to_string(answer));
        // The game looks for leaks of its own at its end (the other tests leave that off, as
        // the window system unloads the GL driver before the end): a leak fails the run.
        std::string asan = "detect_leaks=1";
        for (std::string& v : env) {
            if (v.rfind("ASAN_OPTIONS=", 0) != 0) continue;
            std::string rest = v.substr(13);
            for (size_t at; (at = rest.find("detect_leaks=")) != std::string::npos;) {
                const size_t end = rest.find(':', at);
                rest.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
            }
            asan = rest + (rest.empty() || rest.back() == ':' ? "" : ":") + asan;
            v.clear();
        }
        std::erase_if(env, [](const std::string& v) { return v.empty() || v.rfind("LSAN_OPTIONS=", 0) == 0; });
        env.push_back("ASAN_OPTIONS=" + asan);
        env.push_back("LSAN_OPTIONS=suppressions=" + (fs::path(SP_SOURCE_DIR) / "tests/Demo/system-leaks.supp").string());
        env.push_back("SP_DEMO_KEEP_LIBRARIES=1");
        env.push_back("SP_DEMO_RUN=" + std::to_string(run));
        env.push_back("SP_DEMO_OUT=" + base_.string());
        if (const char* frames = std::getenv("SP_DEMO_FRAMES"); frames && *frames) env.push_back("SP_DEMO_LOOKING=1");
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string exe = (dir_ / "Sunpetal3").string();
        std::string filter = "--gtest_filter=DemoChild.PlaysTheGame";
        std::string child = "--sp-demo-child";
        char* argv[] = {exe.data(), filter.data(), child.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (spawned != 0) return -2;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }

private:
    fs::path base_, dir_;
};

[[maybe_unused]] bool ReadPng(const fs::path& path, std::vector<uint32_t>& px, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in little-endian words
    w = int(image.width);
    h = int(image.height);
    px.assign(size_t(w) * size_t(h), 0);
    return png_image_finish_read(&image, nullptr, px.data(), 0, nullptr) != 0;
}

[[maybe_unused]] bool WritePng(const fs::path& path, const std::vector<uint32_t>& px, int w, int h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> opaque(px);
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    return png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

[[maybe_unused]] int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

// A frame kept by the child (800 x 600, 0xAARRGGBB); false when there is none.
[[maybe_unused]] bool ReadFrame(const fs::path& path, std::vector<uint32_t>& px) {
    std::ifstream in(path, std::ios::binary);
    px.assign(size_t(kWidth) * 600, 0);
    in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size() * 4));
    return bool(in);
}

// A part of a frame, made smaller by a whole factor (the mean of each square), opaque.
[[maybe_unused]] std::vector<uint32_t> Shrink(const std::vector<uint32_t>& full, const RECT& part, int scale, int* w, int* h) {
    *w = int(part.right - part.left) / scale;
    *h = int(part.bottom - part.top) / scale;
    std::vector<uint32_t> out(size_t(*w) * size_t(*h));
    const int n = scale * scale;
    for (int y = 0; y < *h; ++y)
        for (int x = 0; x < *w; ++x) {
            uint32_t p = 0xFF000000u;
            for (int sh : {0, 8, 16}) {
                int sum = 0;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        sum += Channel(full[size_t(part.top + y * scale + dy) * kWidth + size_t(part.left + x * scale + dx)], sh);
                p |= uint32_t((sum + n / 2) / n) << sh;
            }
            out[size_t(y) * size_t(*w) + size_t(x)] = p;
        }
    return out;
}

}  // namespace

// The child's part: runs only when the parent below starts this program as the game.
TEST(DemoChild, PlaysTheGame) {
    bool child = false;
    for (size_t i = 1; i < testing::internal::GetArgvs().size(); ++i)
        if (testing::internal::GetArgvs()[i] == "--sp-demo-child") child = true;
    if (!child) GTEST_SKIP() << "runs only as the game started by Demo.PlaysToTheEnd";
    plat::TestClock clock;
    Driver driver;
    if (const char* c = std::getenv("SP_DEMO_CAPTURE")) driver.capture = c;
    if (const char* n = std::getenv("SP_DEMO_ANSWER")) driver.answer = std::max(1, std::atoi(n));
    if (const char* n = std::getenv("SP_DEMO_RUN")) driver.run = std::atoi(n);
    if (const char* dir = std::getenv("SP_DEMO_OUT")) driver.out = dir;
    driver.trace = std::getenv("SP_DEMO_TRACE") != nullptr;
    if (const char* looking = std::getenv("SP_DEMO_LOOKING"); looking && *looking) driver.pause = 45;
    // The save's comment, typed into the comment dialog.
    plat::test::ScriptedDialogs dialogs;
    dialogs.Answer(IDOK, U8(u8"丘の上で、ふたりで"));
    driver.keepLibraries = std::getenv("SP_DEMO_KEEP_LIBRARIES") != nullptr;
    plat::test::SetRetrievalHook(&Drive, &driver);
    static int instance;
    char cmd[] = "";
    const int code = WinMain(reinterpret_cast<HINSTANCE>(&instance), nullptr, cmd, SW_SHOWNORMAL);
    plat::test::SetRetrievalHook(nullptr, nullptr);
    std::fprintf(stderr, "demo: %lu frames, first page %s, %d pages, %d choices answered, exit code %d\n",
                 (unsigned long)g_FrameLimiter.GetFrameCount(), driver.captured ? "reached" : "never reached",
                 driver.pages, driver.answered, code);
    if (driver.run == 1)
        if (std::ofstream answered{driver.capture.string() + ".answered"}) answered << driver.answered;
    if (std::ofstream findings{driver.out / ("findings-" + std::to_string(driver.run) + ".txt")}) {
        for (const std::string& f : driver.findings) findings << f << "\n";
        findings << "reached step " << driver.step << "\n";
    }
    if (!driver.captured && driver.run == 1) {
        std::ofstream status(driver.capture.string() + ".none");
    }
    // The program's exit code, after the static objects have gone as at a program's end.
    std::fflush(nullptr);
    std::exit(code);
}

class Demo : public testing::TestWithParam<int> {};

TEST_P(Demo, PlaysToTheEnd) {
#if !SP_DEMO_PLAYABLE
    GTEST_SKIP() << "the program's start-up (Src/appinitialize.h) or message path (Src/message.h) is not built yet";
#else
    ASSERT_TRUE(fs::exists(kDemo / "Data" / "SCR.ARC")) << "the demo folder is not built: " << kDemo;
    const int drawMode = GetParam();
    DemoFolder folder(drawMode);
    // What the program does not do yet, so that its part could not be checked.
    std::vector<std::string> missing;
    const auto started = std::chrono::steady_clock::now();
    // Each mode takes its own answer of the choice; SP_DEMO_ANSWER chooses one for both (to
    // write the golden frames of the other answer from the 2D run).
    int answer = drawMode == 1 ? 1 : 2;
    if (const char* a = std::getenv("SP_DEMO_ANSWER"); a && (std::atoi(a) == 1 || std::atoi(a) == 2)) answer = std::atoi(a);
    // Keeping frames to look at plays at a player's pace, which takes its time.
    const char* frames = std::getenv("SP_DEMO_FRAMES");
    const bool looking = frames && *frames;
    // The limits only stop a game that hangs; a busy machine plays slowly.
    EXPECT_EQ(folder.Play(looking ? 400 : 400, answer, 1), 0);
    const std::string firstReport = ReadText(folder.dir() / "REPORT.log");
    // The restart: the settings and the unlocked pictures of the first run are kept.
    EXPECT_EQ(folder.Play(looking ? 200 : 120, answer, 2), 0);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    if (!looking) {
        EXPECT_LT(took.count(), 520) << "the demo took too long";
    }

    // What the player saw on the way, as the game found it.
    for (int run : {1, 2}) {
        const std::vector<std::string> findings = Lines(ReadText(folder.base() / ("findings-" + std::to_string(run) + ".txt")));
        EXPECT_FALSE(findings.empty()) << "run " << run << " left no findings file";
        for (size_t i = 0; i + 1 < findings.size(); ++i) ADD_FAILURE() << "run " << run << ": " << findings[i];
        if (!findings.empty()) {
            const std::string last = findings.back();
            EXPECT_EQ(last, run == 1 ? "reached step 31" : "reached step 3") << "run " << run << " stopped early";
        }
    }

    // No box told the player of a failure; the questions were the return to the title and
    // the quit, each answered Yes.
    for (const std::string& line : Lines(ReadText(folder.base() / "boxes.log")))
        if ((std::atoi(line.c_str()) & 0xF0) != MB_ICONQUESTION) ADD_FAILURE() << "message box: " << line;

    // The settings changed in the config screen are in CONFIG.INI.
    const std::string config = ReadText(folder.dir() / "Save" / "CONFIG.INI");
    EXPECT_NE(config.find("NormalTextSpeed=1\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("VolumeBGM=84\r\n"), std::string::npos) << config;

    // The save made from the loaded game holds what the first one held, record for record;
    // only the time and the comment differ.
    const std::string first = ReadText(folder.dir() / "Save" / "Folder02" / "save02.dat");
    const std::string second = ReadText(folder.dir() / "Save" / "Folder02" / "save03.dat");
    ASSERT_GT(first.size(), SAVE_SCRIPT_OFFSET);
    ASSERT_GT(second.size(), SAVE_SCRIPT_OFFSET);
    SaveFileHeader header{};
    ASSERT_EQ(ReadSaveFileHeader((folder.dir() / "Save" / "Folder02" / "save02.dat").c_str(), &header), 1);
    EXPECT_EQ(plat::Cp932ToUtf8(header.comment), U8(u8"丘の上で、ふたりで"));
    // The fields that may differ, each for its reason: the time and the comment; the cloud's
    // place (the animation runs on); the voice, which a load leaves silent (only its volume
    // and pan come back); the sound effects' play flags (they are not played again); the
    // particles' mode, wind and run-time part (a load starts them at once); variable 701, the
    // reason the script started.
    ASSERT_EQ(first.size(), second.size()) << "the two saves differ in size";
    std::vector<bool> free(first.size(), false);
    auto skip = [&](size_t offset, size_t size) {
        for (size_t i = offset; i < offset + size && i < free.size(); ++i) free[i] = true;
    };
    skip(0, SAVE_HEADER_SIZE);
    skip(3516 + 288 + 264, 8);
    skip(4668 + 8, sizeof(SoundChannel) - 8);
    for (int c = 0; c < 8; ++c) skip(4952 + size_t(c) * sizeof(SoundChannel) + 8, 4);
    for (int e = 0; e < 2; ++e) {
        skip(9496 + size_t(e) * 360 + 8, 16);  // the mode and the wind's angle of the moment
        skip(9496 + size_t(e) * 360 + 80, 280);
    }
    skip(SAVE_SCRIPT_OFFSET + 580 + 2 * 701, 2);
    struct Part {
        const char* name;
        size_t end;
    };
    const Part parts[] = {{"game state", 816},        {"character order", 852},     {"character slots", 3516},
                          {"picture slots", 4668},    {"voice channel", 4952},      {"sound effect channels", 7224},
                          {"music channels", 9496},   {"particles", 10216},         {"script state", 10220 + 20580},
                          {"message log", first.size()}};
    size_t pos = 0;
    for (const Part& part : parts) {
        for (; pos < part.end && pos < first.size(); ++pos)
            if (!free[pos] && first[pos] != second[pos]) {
                ADD_FAILURE() << "the second save differs in its " << part.name << " at byte " << pos;
                break;
            }
        pos = part.end;
    }

    // The shutdown, step by step in its order, and the main loop's last line at the end.
    const std::string report = plat::Cp932ToUtf8(firstReport);
    const char8_t* steps[] = {
        u8"[CleanupApp]: コンフィグウインドウで作成されている可能性があるオブジェクトを破棄しています。",
        u8"[CleanupApp]: パーティクルを破棄しています。",
        u8"[CleanupApp]: ウェブブラウザを破棄しています。",
        u8"[CleanupApp]: 背景アニメーションフレームデータを破棄しています。",
        u8"[CleanupApp]: セーブファイルリストを破棄しています。",
        u8"[CleanupApp]: メッセージスキップデータを保存しています。",
        u8"[CleanupApp]: コンフィグデータを保存しています。",
        u8"[CleanupApp]: システム環境設定データを保存しています。",
        u8"[CleanupApp]: <GameCleanup>を開始します。",
        u8"[GameCleanup]: 背景バッファを解放しています。",
        u8"[GameCleanup]: ＢＧＭバッファを解放しました。",
        u8"[CleanupApp]: <GameCleanup>は完了しました。",
        u8"[CleanupApp]: ムービー管理のインスタンスを破棄しています。",
        u8"[CleanupApp]: 入力管理のインスタンスを破棄しています。",
        u8"[CleanupApp]: サウンドの解放中です。",
        u8"[CleanupApp]: オブジェクトウインドウを破棄しています。",
        u8"[CleanupApp]: 選択肢を破棄しています。",
        u8"[CleanupApp]: レイヤー構造を破棄しています。",
        u8"[CleanupApp]: グラフィックのアーカイブファイルを解放しています。",
        u8"[CleanupApp]: サウンドのアーカイブファイルを解放しています。",
        u8"[CleanupApp]: サーフェス管理のインスタンスを破棄しています。",
        u8"[CleanupApp]: 描画関係のインスタンスを破棄しています。",
        u8"[CleanupApp]: メニューを破棄しています。",
        u8"[CleanupApp]: VORBIS.ACMを破棄しています。",
    };
    const std::vector<std::string> lines = Lines(report);
    size_t at = 0;
    for (const char8_t* step : steps) {
        const std::string want = U8(step);
        while (at < lines.size() && lines[at].find(want) == std::string::npos) ++at;
        EXPECT_LT(at, lines.size()) << "REPORT.log lacks, in its place: " << want;
        if (at == lines.size()) break;
        ++at;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), U8(u8"システムは正常に終了しました。"));

    // The choice was answered once.
    EXPECT_EQ(ReadText(folder.base() / "first-page.rgba.answered"), "1") << "choices answered";

    // Every message of the scenario on the way of this answer was read and is remembered,
    // each once; and every message of the text event script, under its own name.
    const fs::path scenario = fs::path(SP_SOURCE_DIR) / "demo" / "scenario";
    size_t messages = 0;
    for (const std::string& line : Lines(ReadText(scenario / "main.yxs"))) {
        const size_t tag = line.find("; answer ");
        if (tag != std::string::npos && line.compare(tag, std::string::npos, "; answer " + std::to_string(answer)) != 0)
            continue;
        if (line.find("sys MsgPut") != std::string::npos) ++messages;
    }
    size_t eventMessages = 0;
    const std::set<std::string> commandWords = {"call", "jmp", "set", "wait", "define", "select", "fade", "scroll",
                                                "quake", "anim", "efx", "soundfade", "set_particle", "reg_particle",
                                                "particle_fade"};
    for (const std::string& line : Lines(ReadText(scenario / "yuhi.txt"))) {
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        const size_t c1 = line.find(','), c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
        if (c2 == std::string::npos || c2 + 1 >= line.size()) continue;  // no text column
        if (!commandWords.count(line.substr(c1 + 1, c2 - c1 - 1))) ++eventMessages;
    }
    if (!fs::exists(folder.dir() / "Save" / "MSKIP.DAT")) {
        missing.push_back("the shutdown writes no Save/MSKIP.DAT (the read-message data is not saved)");
    } else {
        const fs::path cwd = fs::current_path();
        fs::current_path(folder.dir());
        CMessageSkipData read;
        EXPECT_EQ(read.Load("MSKIP.DAT"), 1);
        fs::current_path(cwd);
        MessageSkipBlock* block = read.FindBlock("main");
        EXPECT_NE(block, nullptr) << "MSKIP.DAT holds nothing for the script main";
        if (block) {
            EXPECT_EQ(block->ids.size(), messages);
        }
        MessageSkipBlock* event = read.FindBlock("yuhi.txt");
        EXPECT_NE(event, nullptr) << "MSKIP.DAT holds nothing for the text event script yuhi.txt";
        if (event) {
            EXPECT_EQ(event->ids.size(), eventMessages);
        }
    }

    // The first page as it was presented: text in the message area, and the message window
    // as the golden image shows it (exactly in 2D emulation, closely in Direct3D).
    const fs::path capture = folder.base() / "first-page.rgba";
    ASSERT_FALSE(fs::exists(capture.string() + ".none")) << "the game never stopped at a page";
    if (fs::exists(capture.string() + ".nodisplay")) {
        missing.push_back("the start-up makes no display, so no frame is presented");
        GTEST_SKIP() << "not checked yet: " << testing::PrintToString(missing);
    }
    std::vector<uint32_t> frame;
    ASSERT_TRUE(ReadFrame(capture, frame)) << "no frame was captured at the first page";
    if (const char* shot = std::getenv("SP_DEMO_SCREENSHOT"); shot && *shot && drawMode == 1) {
        // The README's gallery: the screens at half size.
        const std::pair<const char*, const char*> shots[] = {
            {"title", "demo-title.png"}, {"scene", "demo.png"},       {"save", "demo-save.png"},
            {"config", "demo-config.png"}, {"log", "demo-log.png"},
        };
        for (const auto& [screen, file] : shots) {
            std::vector<uint32_t> full;
            ASSERT_TRUE(ReadFrame(folder.base() / (std::string(screen) + ".rgba"), full)) << "no frame of " << screen;
            int w = 0, h = 0;
            const std::vector<uint32_t> half = Shrink(full, RECT{0, 0, kWidth, 600}, 2, &w, &h);
            EXPECT_TRUE(WritePng(fs::path(shot) / file, half, w, h)) << shot;
        }
    }
    int textPixels = 0;
    for (int y = kTextTop; y < kTextBottom; ++y)
        for (int x = kTextLeft; x < kTextRight; ++x) {
            const uint32_t p = frame[size_t(y) * kWidth + size_t(x)];
            if (Channel(p, 16) > 200 && Channel(p, 8) > 200 && Channel(p, 0) > 200) ++textPixels;
        }
    EXPECT_GT(textPixels, 300) << "the message area shows no text";

    // The first page's message window, and each screen the play passed through, as its golden
    // frame shows it: the part of the screen that only the game's drawing decides (no time of
    // day, no blink, no drifting cloud), at half size but for the first page.
    // The screens after the choice show that answer's picture: their golden frames are the
    // answer's own ("scene-2" for the second).
    struct Screen {
        const char* name;
        const char* golden;  // the golden frame it is held against
        RECT part;
        int scale;
        bool byAnswer = false;
    };
    const Screen screens[] = {
        {"first-page", "first-page", {0, kAreaTop, kWidth, 600}, 1},
        {"title", "title", {0, 0, 800, 600}, 2},
        {"scene", "scene", {0, kAreaTop, kWidth, 600}, 2, true},
        // The loaded game shows the saved page again, now in the colour of a page read before.
        {"loaded", "loaded", {0, kAreaTop, kWidth, 600}, 2, true},
        {"popup", "popup", {400, 240, 600, 416}, 2},
        {"save", "save", {10, 10, 380, 590}, 2},
        {"load", "load", {10, 10, 380, 590}, 2},
        {"log", "log", {10, 10, 790, 590}, 2, true},
        {"hide", "hide", {0, kAreaTop, kWidth, 600}, 2, true},
        {"config", "config", {10, 10, 790, 590}, 2},
        {"gallery", "gallery", {10, 10, 790, 590}, 2, true},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        const fs::path raw = std::string(screen.name) == "first-page" ? capture : folder.base() / (std::string(screen.name) + ".rgba");
        std::vector<uint32_t> full;
        if (!ReadFrame(raw, full)) {
            ADD_FAILURE() << "no frame was kept of the " << screen.name << " screen";
            continue;
        }
        int w = 0, h = 0;
        const std::vector<uint32_t> part = Shrink(full, screen.part, screen.scale, &w, &h);
        const std::string goldenName = std::string(screen.golden) + (screen.byAnswer && answer == 2 ? "-2" : "");
        const fs::path golden = kGolden.parent_path() / (goldenName + ".png");
        const fs::path actual = folder.base().parent_path() / (std::string(screen.name) + "-" + std::to_string(drawMode) + ".png");
        WritePng(actual, part, w, h);
        if (std::getenv("SP_UPDATE_GOLDEN") && drawMode == 1 && std::string(screen.name) == screen.golden) {
            fs::create_directories(golden.parent_path());
            ASSERT_TRUE(WritePng(golden, part, w, h));
        }
        std::vector<uint32_t> want;
        int gw = 0, gh = 0;
        if (!ReadPng(golden, want, gw, gh)) {
            missing.push_back("no golden image " + golden.string() + " yet; the frame is in " + actual.string() +
                              " (SP_UPDATE_GOLDEN=1 writes it from the 2D run)");
            continue;
        }
        ASSERT_EQ(gw, w);
        ASSERT_EQ(gh, h);
        int differ = 0;
        double total = 0;
        for (size_t i = 0; i < part.size(); ++i) {
            int worst = 0;
            for (int sh : {0, 8, 16}) {
                const int d = std::abs(Channel(part[i], sh) - Channel(want[i], sh));
                worst = std::max(worst, d);
                total += d;
            }
            if (worst > (drawMode == 1 ? 0 : 24)) ++differ;
        }
        if (drawMode == 1) {
            EXPECT_EQ(differ, 0) << "the 2D frame differs from " << golden << "; it is in " << actual;
        } else {
            EXPECT_LT(differ, int(part.size() / 50)) << "the 3D frame is far from " << golden << "; it is in " << actual;
            EXPECT_LT(total / double(part.size() * 3), 4.0) << "the 3D frame is far from " << golden;
        }
    }
    if (!missing.empty()) GTEST_SKIP() << "not checked yet: " << testing::PrintToString(missing);
#endif
}

// Players keep games in folders with Japanese names: the program converts the folder's path
// up to its very end, when the script engine writes the unlock flags after WinMain.
TEST(DemoFolderName, PlaysFromAFolderWithAJapaneseName) {
#if !SP_DEMO_PLAYABLE
    GTEST_SKIP() << "the program's start-up or message path is not built yet";
#else
    ASSERT_TRUE(fs::exists(kDemo / "Data" / "SCR.ARC")) << "the demo folder is not built: " << kDemo;
    DemoFolder folder(1, U8(u8"デモ"));
    EXPECT_EQ(folder.Play(60, 1, 0), 0);
    const std::vector<std::string> lines = Lines(plat::Cp932ToUtf8(ReadText(folder.dir() / "REPORT.log")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), U8(u8"システムは正常に終了しました。"));
#endif
}

INSTANTIATE_TEST_SUITE_P(DrawModes, Demo, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& p) { return p.param == 0 ? "Direct3D" : "Emulation2D"; });
