// The movie command over the main window procedure: the game's mode, the sound device, the
// menu entry and the display around a movie, its end by the graph's notification or by the
// player, and the failures written to ERRORLOG.TXT.
#include <gtest/gtest.h>

#include <memory>

#include "Base/Log.h"
#include "Base/MoviePlayer.h"
#include "Base/WindowHelpers.h"
#include "Draw/DirectDraw.h"
#include "Movie/MovieFixture.h"
#include "Platform/NullAudio.h"
#include "Platform/TestClock.h"
#include "Sound/Sound.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/StartupFixture.h"
#include "Src/appinitialize.h"
#include "Src/config.h"
#include "Src/mainwndproc.h"
#include "Src/message.h"
#include "Src/movie.h"
#include "Src/setup_game.h"
#include "Src/winmain.h"

using namespace moviefixture;

namespace {

// The tests and the code under test meet in the program's globals: SetUp fills them, a test drives
// MoviePlay or sends window messages, and TearDown clears them so that the next test starts fresh.
class MovieCommand : public ::testing::Test {
protected:
    void SetUp() override {
        startup::Contents contents;
        contents.graphics = false;
        folder_ = std::make_unique<startup::GameFolder>(contents);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = MainWndProc;
        wc.lpszClassName = "MovieCommandTest";
        // The result is ignored because the class outlives a test: from the second test on,
        // registration fails and the class already registered, with the same procedure, is used.
        RegisterClassExA(&wc);
        g_hMenu = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_MENU));
        ASSERT_NE(g_hMenu, nullptr);
        RECT r{0, 0, 800, 600};
        // TRUE counts the menu bar in, so the client area is 800 x 600 and the point (400, 300)
        // that the tests sample is its centre.
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, TRUE);
        g_hWnd = CreateWindowExA(0, "MovieCommandTest", g_Title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30,
                                 r.right - r.left, r.bottom - r.top, nullptr, g_hMenu, nullptr, nullptr);
        ASSERT_NE(g_hWnd, nullptr);
        g_MoviePlayer = new CMoviePlayer;
        ResetGameState(&g_GameState);
        ConfigDefault();
        // Set after ConfigDefault, which would otherwise overwrite it. 127 is the full-volume end
        // of the player's scale.
        g_Config.VolumeBGM = 127;
        // 0 goes with Direct3D and 1 with the 2D display. No display exists yet, so a test that
        // wants one creates it and, for 2D, sets this to 1 as well.
        g_SysConfig.DrawMode = 0;
        g_AppActive = 1;
        ASSERT_EQ(SoundInitialize(g_hWnd), 1);
    }
    // GoogleTest calls this even when an ASSERT in SetUp has failed, hence the window check. The
    // player and the display go before the window they were using, and their globals are null by
    // the time DestroyWindow sends its messages to MainWndProc.
    void TearDown() override {
        delete g_MoviePlayer;
        g_MoviePlayer = nullptr;
        SoundCleanup();
        delete g_Display;
        g_Display = nullptr;
        if (g_hWnd && IsWindow(g_hWnd)) DestroyWindow(g_hWnd);
        g_hWnd = nullptr;
        folder_.reset();
    }
    // Looks at the first item of the second popup menu. GetMenuState answers -1 for an item that
    // does not exist, which has the grey bit set, so a missing item reads as disabled.
    bool ScreenModeItemEnabled() const {
        return (GetMenuState(GetSubMenu(g_hMenu, 1), 0, MF_BYPOSITION) & MF_GRAYED) == 0;
    }
    std::string ErrorLog() const { return folder_->Read(ERROR_LOG_NAME); }

    // As members, the silent audio device and the clock are in place before SetUp opens the sound
    // and are still there when TearDown closes it.
    plat::NullAudio audio_;
    plat::TestClock clock_;
    std::unique_ptr<startup::GameFolder> folder_;
};

}  // namespace

TEST_F(MovieCommand, AMissingMovieGivesEverythingBackAndLogsItsName) {
    // Starting from a mode other than MODE_NONE shows that the failed call went through the mode
    // change; a refused name leaves MODE_MESSAGE standing.
    g_GameState.mode = MODE_MESSAGE;
    EXPECT_EQ(MoviePlay("opening"), 0);
    EXPECT_EQ(g_GameState.mode, MODE_NONE);
    EXPECT_NE(g_SoundDevice, 0);  // the sound device is open again
    EXPECT_TRUE(ScreenModeItemEnabled());
    EXPECT_EQ(ErrorLog(), "ムービー：opening の再生に失敗しました。\n");
}

TEST_F(MovieCommand, ANameLeavingTheMovieFolderIsRefusedUntouched) {
    // The file really exists where Movie\..\secret.mpg would lead, so the failure below comes from
    // the name and not from a missing file.
    WriteMovie("secret.mpg", {kRed});
    g_GameState.mode = MODE_MESSAGE;
    // The value is kept, not just tested against 0, so that closing and reopening the device could
    // show as a change.
    const int32_t device = g_SoundDevice;
    for (const char* name : {"..\\secret", "../secret"}) {
        EXPECT_EQ(MoviePlay(name), 0) << name;
        EXPECT_EQ(g_GameState.mode, MODE_MESSAGE);
        EXPECT_EQ(g_SoundDevice, device);
    }
    // Read once after both calls: the second failure is appended after the first, and the name is
    // logged as given, without folder or extension.
    EXPECT_EQ(ErrorLog(),
              "ムービー：..\\secret の再生に失敗しました。\nムービー：../secret の再生に失敗しました。\n");
    // A name too long for the path buffer fails the same way.
    EXPECT_EQ(MoviePlay(std::string(1100, 'a').c_str()), 0);
    EXPECT_EQ(g_GameState.mode, MODE_MESSAGE);
}

TEST_F(MovieCommand, AMoviePlaysToItsEndAndTheScriptModeComesBack) {
    WriteMovie("Movie/op.mpg", {kRed, kGreen, kBlue});
    // Set beforehand so that the 0 expected at the end proves a reset.
    g_GameState.skipMode = 1;
    ASSERT_EQ(MoviePlay("op"), 1);
    EXPECT_EQ(g_GameState.mode, MODE_MOVIE);
    EXPECT_EQ(g_SoundDevice, 0);  // closed for the movie's own sound
    EXPECT_FALSE(ScreenModeItemEnabled());
    EXPECT_EQ(g_MoviePlayer->GetState(), CMoviePlayer::STATE_RUNNING);
    EXPECT_TRUE(Near(ShownAt(g_hWnd, 400, 300), kRed));
    // Input over the video reaches the game window: movement is ignored during the movie.
    SendMessageA(g_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(g_GameState.mode, MODE_MOVIE);

    clock_.Advance(200);
    // The end arrives as a message from the graph's own thread, so it takes effect only when
    // pumping hands it to MainWndProc.
    ASSERT_TRUE(PumpUntil([] { return g_GameState.mode == MODE_NONE; }));
    EXPECT_EQ(g_MoviePlayer->IsOpen(), 0);
    EXPECT_NE(g_SoundDevice, 0);
    EXPECT_TRUE(ScreenModeItemEnabled());
    EXPECT_EQ(g_GameState.skipMode, 0);  // skip mode does not outlive a movie
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(MovieCommand, TheCommandAnswersInArgumentZero) {
    // Argument 0 is both the name going in and the result coming out; starting from a non-zero
    // value shows that the 0 was written.
    g_ScriptArgs[0] = 0xFFFF;  // no name: it reads as empty, and ".\Movie\.mpg" is missing
    EXPECT_EQ(sys_MoviePlay(nullptr, 0xC1, 1, nullptr), 0);
    EXPECT_EQ(g_ScriptArgs[0], 0);
    EXPECT_EQ(g_GameState.mode, MODE_NONE);
}

TEST_F(MovieCommand, ClickEnterOrEscapeEndsTheMovie) {
    // A hundred pictures and a clock that is never advanced: only the input can end this movie.
    WriteMovie("Movie/long.mpg", std::vector<uint32_t>(100, kRed));
    const struct {
        const char* what;
        void (*end)();
    } kEnds[] = {
        {"click", [] { SendMessageA(g_hWnd, WM_LBUTTONDOWN, 0, 0); }},
        {"enter", [] { SendMessageA(g_hWnd, WM_KEYDOWN, VK_RETURN, 0); }},
        {"escape", [] { SendMessageA(g_hWnd, WM_KEYDOWN, VK_ESCAPE, 0); }},
    };
    // The passes share one window and player, so the second and third also show that a movie can
    // start after one was cut short.
    for (const auto& e : kEnds) {
        SCOPED_TRACE(e.what);
        g_GameState.autoMode = 1;
        ASSERT_EQ(MoviePlay("long"), 1);
        // SendMessageA returns after the window procedure has run, so the results can be checked
        // without pumping.
        e.end();
        EXPECT_EQ(g_GameState.mode, MODE_NONE);
        EXPECT_EQ(g_MoviePlayer->IsOpen(), 0);
        EXPECT_EQ(g_GameState.autoMode, 0);
    }
}

TEST_F(MovieCommand, AWindowedMovieRestsWhileMinimised) {
    // The last two arguments choose the display: 1 then 0 is 2D in a window, 1 then 1 is 2D in
    // full screen, and 0 then 0 is Direct3D in a window.
    ASSERT_TRUE(CreateDisplay(g_hWnd, nullptr, g_hMenu, 1, 0));
    g_SysConfig.DrawMode = 1;
    WriteMovie("Movie/long.mpg", std::vector<uint32_t>(100, kRed));
    ASSERT_EQ(MoviePlay("long"), 1);
    SendMessageA(g_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(g_MoviePlayer->GetState(), CMoviePlayer::STATE_PAUSED);
    SendMessageA(g_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(g_MoviePlayer->GetState(), CMoviePlayer::STATE_RUNNING);
    StopMovie();
}

TEST_F(MovieCommand, The2DDisplayInAWindowStaysWhereItIs) {
    ASSERT_TRUE(CreateDisplay(g_hWnd, nullptr, g_hMenu, 1, 0));
    g_SysConfig.DrawMode = 1;
    // Moved away from the place SetUp chose, so that a return to the starting position would be
    // noticed.
    MoveWindow(g_hWnd, 123, 45, 816, 658, FALSE);
    RECT before{};
    GetWindowRect(g_hWnd, &before);
    WriteMovie("Movie/op.mpg", {kGreen});
    ASSERT_EQ(MoviePlay("op"), 1);
    EXPECT_EQ(g_Display->IsCreated(), 0);  // the surfaces are the movie's meanwhile
    EXPECT_TRUE(Near(ShownAt(g_hWnd, 400, 300), kGreen));
    clock_.Advance(100);
    ASSERT_TRUE(PumpUntil([] { return g_GameState.mode == MODE_NONE; }));
    EXPECT_EQ(g_Display->IsCreated(), 1);
    EXPECT_EQ(g_Display->IsWindowed(), 1);
    RECT after{};
    GetWindowRect(g_hWnd, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

TEST_F(MovieCommand, The2DDisplayInFullScreenComesBackExclusive) {
    ASSERT_TRUE(CreateDisplay(g_hWnd, nullptr, g_hMenu, 1, 1));
    g_SysConfig.DrawMode = 1;
    ASSERT_EQ(g_Display->IsWindowed(), 0);
    WriteMovie("Movie/op.mpg", {kBlue});
    // Drops whatever creating the display slept, leaving only MoviePlay's own wait in the count.
    clock_.ResetSlept();
    ASSERT_EQ(MoviePlay("op"), 1);
    EXPECT_EQ(clock_.slept(), 1000u);  // the screen settles before the movie runs
    EXPECT_EQ(g_Display->IsCreated(), 0);
    RECT window{};
    GetWindowRect(g_hWnd, &window);
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);
    clock_.Advance(100);
    ASSERT_TRUE(PumpUntil([] { return g_GameState.mode == MODE_NONE; }));
    EXPECT_EQ(g_Display->IsCreated(), 1);
    EXPECT_EQ(g_Display->IsWindowed(), 0);
}

// The 2D display that notes each present and whether its surfaces were still there.
class PresentCountingDisplay : public CDirectDraw {
public:
    bool Present() override {
        ++presents;
        // Checked before the base class presents, so it records the surfaces as the caller left
        // them.
        if (GetPrimarySurface()) ++presentsWithSurfaces;
        return CDirectDraw::Present();
    }
    int presents = 0;
    int presentsWithSurfaces = 0;
};

// Leaving full screen for a movie in 2D: the primary surface is filled black and presented
// once before the surfaces are given up.
TEST_F(MovieCommand, The2DDisplayPresentsOnceBeforeLeavingFullScreen) {
    // Put together by hand because CreateDisplay picks the class itself. g_Display owns the object
    // and TearDown deletes it.
    auto* display = new PresentCountingDisplay;
    g_Display = display;
    int bpp = 0;
    GetScreenBpp(&bpp);
    display->SetMode(800, 600, bpp);
    ASSERT_TRUE(display->Initialize(g_hWnd, nullptr, g_hMenu));
    ASSERT_TRUE(display->InitFullScreenMode());
    g_SysConfig.DrawMode = 1;
    WriteMovie("Movie/op.mpg", {kBlue});
    ASSERT_EQ(MoviePlay("op"), 1);
    // Counted while the movie is still open, so presents made on the way back to full screen are
    // not included.
    EXPECT_EQ(display->presents, 1);
    EXPECT_EQ(display->presentsWithSurfaces, 1);
    EXPECT_EQ(display->IsCreated(), 0);
    clock_.Advance(100);
    ASSERT_TRUE(PumpUntil([] { return g_GameState.mode == MODE_NONE; }));
}

TEST_F(MovieCommand, LeavingTheApplicationEndsAFullScreenMovie) {
    ASSERT_TRUE(CreateDisplay(g_hWnd, nullptr, g_hMenu, 1, 1));
    g_SysConfig.DrawMode = 1;
    WriteMovie("Movie/long.mpg", std::vector<uint32_t>(100, kRed));
    ASSERT_EQ(MoviePlay("long"), 1);
    // Losing the application only stops the graph; the mode stays MODE_MOVIE until activation
    // returns, and that closes the movie and restores the full-screen display. A minimised window,
    // by contrast, pauses and resumes.
    SendMessageA(g_hWnd, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(g_MoviePlayer->GetState(), CMoviePlayer::STATE_STOPPED);
    EXPECT_EQ(g_GameState.mode, MODE_MOVIE);
    SendMessageA(g_hWnd, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(g_GameState.mode, MODE_NONE);
    EXPECT_EQ(g_MoviePlayer->IsOpen(), 0);
    EXPECT_EQ(g_Display->IsCreated(), 1);
    EXPECT_EQ(g_Display->IsWindowed(), 0);
}

TEST_F(MovieCommand, TheDirect3DPictureComesBackAfterTheMovie) {
    ASSERT_TRUE(CreateDisplay(g_hWnd, nullptr, g_hMenu, 0, 0));
    // Black under a white movie, so the two pictures cannot be confused at the sampled point.
    g_Display->Clear(0);
    g_Display->Present();
    clock_.Advance(QUIET_PERIOD_MS + 1);  // the window paints through the display again
    WriteMovie("Movie/op.mpg", {kWhite, kWhite});
    ASSERT_EQ(MoviePlay("op"), 1);
    EXPECT_TRUE(Near(ShownAt(g_hWnd, 400, 300), kWhite));
    EXPECT_EQ(g_Display->IsCreated(), 1);  // the device stays: the video covers its window
    clock_.Advance(100);
    ASSERT_TRUE(PumpUntil([] { return g_GameState.mode == MODE_NONE; }));
    // The area the video covered is painted again from the device's picture.
    EXPECT_TRUE(PumpUntil([] { return Near(ShownAt(g_hWnd, 400, 300), 0x000000); }))
        << std::hex << ShownAt(g_hWnd, 400, 300);
}
