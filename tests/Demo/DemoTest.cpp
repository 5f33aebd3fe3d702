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
#include "Src/winmain.h"
#include "support/U8.h"

#if __has_include("Src/appinitialize.h") && __has_include("Src/message.h")
#include "Src/message.h"
#include "Src/sprite.h"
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

[[maybe_unused]] std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the child: the game itself, driven from its message loop -------------------------------

struct Driver {
    DWORD lastClick = 0;
    bool down = false;
    bool captured = false;
    fs::path capture;
    bool inStop = false;
    int pages = 0;     // page stops reached
    int shotPage = 0;  // the page stop whose frame becomes the README's picture; 0 none
    int answer = 1;    // the choice to click
    int answered = 0;  // choices answered
    DWORD choiceSeen = 0;  // the frame a choice list was first seen waiting; 0 none
    fs::path frames;   // where to keep the frames to look at; empty: none
    DWORD pause = 3;   // frames from one click to the next press: a player's pace when looking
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

// A frame to look at, as a PNG.
[[maybe_unused]] void KeepFrame(const Driver& d, const char* what, unsigned number) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (d.frames.empty() || !g_Display || !plat::ReadPresentedFrame(g_hWnd, &px, &w, &h)) return;
    char name[64];
    std::snprintf(name, sizeof name, "%s-%04u.png", what, number);
    WritePng(d.frames / name, px, w, h);
}

// At every message retrieval: record the first page as it is shown, click (one press and
// release a few frames apart) whenever a page of the message waits for the player, and
// click the chosen plate when a choice list waits.
void Drive(void* ctx) {
#if SP_DEMO_PLAYABLE
    Driver& d = *static_cast<Driver*>(ctx);
    if (d.keepLibraries) KeepLoadedLibraries();
    if (!g_hWnd || !IsWindow(g_hWnd)) return;
    const DWORD frame = g_FrameLimiter.GetFrameCount();
    const bool pageStop = g_GameState.mode == MODE_MESSAGE && g_MessageText.IsHeld();
    const bool choice = g_GameState.mode == MODE_CHOICE && g_GameState.choiceCount >= d.answer;
    if (g_GameState.screenState >= 2 && frame % 8 == 0) KeepFrame(d, "effect", frame);
    if (pageStop && !d.inStop) KeepFrame(d, "page", unsigned(d.pages + 1));
    if (pageStop && !d.captured) {
        // The frame that reached the stop has been presented by now.
        if (!g_Display) {
            std::ofstream status(d.capture.string() + ".nodisplay");
        }
        WriteFrame(d.capture);
        d.captured = true;
    }
    if (pageStop && !d.inStop && ++d.pages == d.shotPage) WriteFrame(d.capture.string() + ".shot");
    d.inStop = pageStop;
    // A choice: the cursor goes onto the plate first, so that the layer knows the plate
    // under it when the press comes a few frames later.
    CButtonSprite* plate = choice ? g_ChoiceSprites[d.answer - 1] : nullptr;
    if (!choice) d.choiceSeen = 0;
    if (plate && !d.down && d.choiceSeen == 0) {
        KeepFrame(d, "choice", unsigned(d.answered + 1));
        const RECT r = plate->GetRect();
        plat::test::InjectMove(g_hWnd, int(r.left + r.right) / 2, int(r.top + r.bottom) / 2);
        d.choiceSeen = frame;
    } else if (plate && !d.down && frame >= d.choiceSeen + d.pause) {
        const RECT r = plate->GetRect();
        plat::test::InjectButton(g_hWnd, 1, true, int(r.left + r.right) / 2, int(r.top + r.bottom) / 2);
        d.down = true;
        d.lastClick = frame;
        ++d.answered;
    }
    if (d.down && frame >= d.lastClick + 2) {
        plat::test::InjectButton(g_hWnd, 1, false, 400, 240);
        d.down = false;
        d.lastClick = frame;
    } else if (!d.down && frame >= d.lastClick + d.pause && pageStop) {
        plat::test::InjectMove(g_hWnd, 400, 240);
        plat::test::InjectButton(g_hWnd, 1, true, 400, 240);
        d.down = true;
        d.lastClick = frame;
    }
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
        for (const char* sub : {"Data", "BGM", "SE", "Voice"})
            fs::copy(kDemo / sub, dir_ / sub, fs::copy_options::recursive);
        fs::copy_file(kDemo / "vorbis.acm", dir_ / "vorbis.acm");
        fs::create_directories(dir_ / "Save");
        std::ofstream ini(dir_ / "Save" / "SYSCONFIG.INI", std::ios::binary);
        ini << "[SYSCONFIG]\r\nScreenMode=0\r\nDrawMode=" << drawMode << "\r\nParticle=0\r\n";
        ini.close();
        // The player's settings as defaults, except that each page is shown at once, so that
        // the whole scene plays in a few hundred frames.
        std::ofstream config(dir_ / "Save" / "CONFIG.INI", std::ios::binary);
        config << "[CONFIG]\r\nNormalTextSpeed=0\r\nNormalEffectSpeed=2\r\nAutoTextSpeed=2\r\nAutoEffectSpeed=2\r\n"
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
    int Play(int seconds, int answer) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            if (v.rfind("SP_", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("SDL_", 0) == 0) continue;
            env.push_back(v);
        }
        env.push_back("SDL_VIDEODRIVER=offscreen");
        env.push_back("SDL_AUDIODRIVER=dummy");
        env.push_back("XDG_RUNTIME_DIR=" + (base_ / "run").string());
        env.push_back("SP_TEST_DESKTOP=1280x1024x32");
        // A 3D device with little texture memory asks whether to go on: yes.
        env.push_back("SP_TEST_MESSAGEBOX_ANSWERS=6");
        env.push_back("SP_TEST_MESSAGEBOX_LOG=" + (base_ / "boxes.log").string());
        env.push_back("SP_DEMO_CAPTURE=" + (base_ / "first-page.rgba").string());
        if (const char* shot = std::getenv("SP_DEMO_SCREENSHOT"); shot && *shot) env.push_back("SP_DEMO_SHOT_PAGE=6");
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
        if (const char* frames = std::getenv("SP_DEMO_FRAMES"); frames && *frames) {
            const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
            env.push_back("SP_DEMO_FRAMES_DIR=" + (fs::absolute(frames) / t->name()).string());
        }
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

[[maybe_unused]] std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The message window's rows of a captured frame, as 0xAARRGGBB.
[[maybe_unused]] std::vector<uint32_t> MessageRows(const std::vector<uint32_t>& frame) {
    return std::vector<uint32_t>(frame.begin() + kAreaTop * kWidth, frame.begin() + (kAreaTop + kAreaHeight) * kWidth);
}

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
    if (const char* n = std::getenv("SP_DEMO_SHOT_PAGE")) driver.shotPage = std::atoi(n);
    if (const char* n = std::getenv("SP_DEMO_ANSWER")) driver.answer = std::max(1, std::atoi(n));
    driver.keepLibraries = std::getenv("SP_DEMO_KEEP_LIBRARIES") != nullptr;
    if (const char* dir = std::getenv("SP_DEMO_FRAMES_DIR"); dir && *dir) {
        driver.frames = dir;
        driver.pause = 45;
        fs::create_directories(driver.frames);
    }
    plat::test::SetRetrievalHook(&Drive, &driver);
    static int instance;
    char cmd[] = "";
    const int code = WinMain(reinterpret_cast<HINSTANCE>(&instance), nullptr, cmd, SW_SHOWNORMAL);
    plat::test::SetRetrievalHook(nullptr, nullptr);
    std::fprintf(stderr, "demo: %lu frames, first page %s, %d pages, %d choices answered, exit code %d\n",
                 (unsigned long)g_FrameLimiter.GetFrameCount(), driver.captured ? "reached" : "never reached",
                 driver.pages, driver.answered, code);
    if (std::ofstream answered{driver.capture.string() + ".answered"}) answered << driver.answered;
    if (!driver.captured) {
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
    const int answer = drawMode == 1 ? 1 : 2;
    // Keeping frames to look at plays at a player's pace, which takes its time.
    const char* frames = std::getenv("SP_DEMO_FRAMES");
    const bool looking = frames && *frames;
    EXPECT_EQ(folder.Play(looking ? 280 : 50, answer), 0);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    if (!looking) EXPECT_LT(took.count(), 40) << "the demo took too long";

    // No box told the player of a failure.
    for (const std::string& line : Lines(ReadText(folder.base() / "boxes.log")))
        ADD_FAILURE() << "message box: " << line;

    // The shutdown, step by step in its order, and the main loop's last line at the end.
    const std::string report = plat::Cp932ToUtf8(ReadText(folder.dir() / "REPORT.log"));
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
    std::ifstream raw(capture, std::ios::binary);
    std::vector<uint32_t> frame(size_t(kWidth) * 600);
    raw.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size() * 4));
    ASSERT_TRUE(raw) << "no frame was captured at the first page";
    if (const char* shot = std::getenv("SP_DEMO_SCREENSHOT"); shot && *shot && drawMode == 1) {
        // The README's picture: a later page, at half size.
        std::ifstream in(capture.string() + ".shot", std::ios::binary);
        std::vector<uint32_t> full(size_t(kWidth) * 600), half(size_t(kWidth / 2) * 300);
        in.read(reinterpret_cast<char*>(full.data()), std::streamsize(full.size() * 4));
        ASSERT_TRUE(in) << "no frame was captured for the screenshot";
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < kWidth / 2; ++x) {
                uint32_t out = 0xFF000000u;
                for (int sh : {0, 8, 16}) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            sum += Channel(full[size_t(2 * y + dy) * kWidth + size_t(2 * x + dx)], sh);
                    out |= uint32_t((sum + 2) / 4) << sh;
                }
                half[size_t(y) * (kWidth / 2) + size_t(x)] = out;
            }
        EXPECT_TRUE(WritePng(shot, half, kWidth / 2, 300)) << shot;
    }
    int textPixels = 0;
    for (int y = kTextTop; y < kTextBottom; ++y)
        for (int x = kTextLeft; x < kTextRight; ++x) {
            const uint32_t p = frame[size_t(y) * kWidth + size_t(x)];
            if (Channel(p, 16) > 200 && Channel(p, 8) > 200 && Channel(p, 0) > 200) ++textPixels;
        }
    EXPECT_GT(textPixels, 300) << "the message area shows no text";

    const std::vector<uint32_t> rows = MessageRows(frame);
    const fs::path actual = folder.base().parent_path() / (std::string("first-page-") + std::to_string(drawMode) + ".png");
    WritePng(actual, rows, kWidth, kAreaHeight);
    if (std::getenv("SP_UPDATE_GOLDEN") && drawMode == 1) {
        fs::create_directories(kGolden.parent_path());
        ASSERT_TRUE(WritePng(kGolden, rows, kWidth, kAreaHeight));
    }
    std::vector<uint32_t> golden;
    int gw = 0, gh = 0;
    if (!ReadPng(kGolden, golden, gw, gh)) {
        missing.push_back("no golden image " + kGolden.string() + " yet; the frame is in " + actual.string() +
                          " (SP_UPDATE_GOLDEN=1 writes it from the 2D run)");
        GTEST_SKIP() << "not checked yet: " << testing::PrintToString(missing);
    }
    ASSERT_EQ(gw, kWidth);
    ASSERT_EQ(gh, kAreaHeight);
    int differ = 0;
    double total = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        int worst = 0;
        for (int s : {0, 8, 16}) {
            const int d = std::abs(Channel(rows[i], s) - Channel(golden[i], s));
            worst = std::max(worst, d);
            total += d;
        }
        if (worst > (drawMode == 1 ? 0 : 24)) ++differ;
    }
    if (drawMode == 1) {
        EXPECT_EQ(differ, 0) << "the 2D frame differs from " << kGolden << "; it is in " << actual;
    } else {
        EXPECT_LT(differ, int(rows.size() / 50)) << "the 3D frame is far from " << kGolden << "; it is in " << actual;
        EXPECT_LT(total / double(rows.size() * 3), 4.0) << "the 3D frame is far from " << kGolden;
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
    EXPECT_EQ(folder.Play(50, 1), 0);
    const std::vector<std::string> lines = Lines(plat::Cp932ToUtf8(ReadText(folder.dir() / "REPORT.log")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), U8(u8"システムは正常に終了しました。"));
#endif
}

INSTANTIATE_TEST_SUITE_P(DrawModes, Demo, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& p) { return p.param == 0 ? "Direct3D" : "Emulation2D"; });
