/*
 * Drives the sprite classes through loading, drawing, hover, timed frames, blinking and lip-sync.
 * Each test that loads an image starts a Game and writes bitmaps into it, then loads sprites by
 * file name, which takes their images from the shared g_GraphicCache. Time-based tests create a
 * test clock before Play, then repeat the same order: advance the clock, call Update, look at the
 * frame. Update also reports redraws through a dirty list, and for buttons looks up the cursor in
 * a region map. The voice source and g_InputManager are global state, so the tests that set them
 * put them back to null at the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Draw/DIB32.h"
#include "Draw/DirtyRect.h"
#include "Platform/Crt.h"
#include "Platform/Random.h"
#include "Platform/TestClock.h"
#include "Base/InputManager.h"
#include "TestWindow.h"
#include "WindowFixture.h"

using namespace windowfixture;

namespace {

// The mask name replaces what follows the last dot with "_i.bmp", so "a.b.png" keeps its first dot
// and gives "a.b_i.bmp". Without an extension the suffix is simply appended, and both kinds of
// slash end a directory part.
TEST(Sprite, MaskNames) {
    struct Case {
        const char* image;
        const char* mask;
    };
    const Case cases[] = {
        {"x.png", "x_i.bmp"},
        {"f\\x.png", "f\\x_i.bmp"},
        {"plain", "plain_i.bmp"},
        {"dir.v2\\plain", "dir.v2\\plain_i.bmp"},  // only the last component's extension
        {"a.b.png", "a.b_i.bmp"},
        {"dir.v2/x.png", "dir.v2/x_i.bmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(CButtonSprite::MaskName(c.image), c.mask) << c.image;
}

// A button image stacks four state bands of equal height. GetH gives the height of one band, not
// of the image, and band n starts at n times that height: band 2 covers rows 60 up to, but not
// including, 90.
TEST(Sprite, ButtonBandsAndDrawnBand) {
    Game game;
    game.Button("b.bmp", 16, 30);  // 120 pixels high
    CButtonSprite button;
    ASSERT_EQ(button.Load(nullptr, "b.bmp", 7), 1);
    EXPECT_EQ(button.GetH(), 30);
    EXPECT_EQ(button.GetW(), 16);
    EXPECT_EQ(button.GetId(), 7);
    EXPECT_EQ(button.GetDrawFlags(), SPRITE_BUTTON | SPRITE_OPAQUE);
    EXPECT_EQ(button.GetBand(2).top, 60);
    EXPECT_EQ(button.GetBand(2).bottom, 90);

    CDIB32 target;
    ASSERT_TRUE(target.Create(800, 600));
    button.SetPos(100, 200);
    button.SetState(1, BUTTON_SELECTED);
    RECT all = {0, 0, 800, 600};
    ASSERT_EQ(button.Draw(&target, &all, 1), 1);
    // The blue value of the test image is its row number, so 60 + y shows that row y of the button
    // came from band 2, the one for BUTTON_SELECTED. The next two checks look at the rows just
    // above and just below: 200 + 30 = 230 is already outside.
    for (int y = 0; y < 30; ++y) EXPECT_EQ(PixelB(target.GetPixel(105, 200 + y)), 60 + y) << y;
    EXPECT_EQ(target.GetPixel(105, 199), 0u);
    EXPECT_EQ(target.GetPixel(105, 230), 0u);

    // Only the part inside the given rectangles is drawn.
    CDIB32 part;
    ASSERT_TRUE(part.Create(800, 600));
    // The bottom edge is exclusive. Row 209 is row 9 of the button and shows 60 + 9 = 69, while
    // row 210 keeps its zero.
    RECT some = {0, 0, 800, 210};
    button.Draw(&part, &some, 1);
    EXPECT_EQ(PixelB(part.GetPixel(105, 209)), 69);
    EXPECT_EQ(part.GetPixel(105, 210), 0u);
}

// The mask is cropped or padded from the top left corner, not scaled. A 4 x 3 mask on a 16 x 30
// band leaves just x < 4, y < 3 set; a 40 x 40 mask sets the whole band.
TEST(Sprite, MaskOfAnotherSizeIsFittedToTheBand) {
    Game game;
    struct Case {
        int mw, mh;
    };
    for (const Case c : {Case{4, 3}, Case{40, 40}, Case{16, 30}}) {
        SCOPED_TRACE(c.mw);
        game.Button("m.bmp", 16, 30, c.mw, c.mh);
        CButtonSprite button;
        ASSERT_EQ(button.Load(nullptr, "m.bmp", 1), 1);
        ASSERT_EQ(button.GetHitMaskW(), 16);
        ASSERT_EQ(button.GetHitMaskH(), 30);
        const uint8_t* mask = button.GetHitMask();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(mask[y * 16 + x] != 0, x < c.mw && y < c.mh) << x << "," << y;
        // Each round writes a different m.bmp under the same name, so the cache is emptied to keep
        // the next Load from finding this round's image or mask.
        g_GraphicCache->Clear();
    }
}

// A button needs its mask file as well: nomask.bmp exists, but no nomask_i.bmp was written for it,
// so Load returns 0. A plain sprite fails here because the image itself is missing.
TEST(Sprite, MissingMaskOrImageFails) {
    Game game;
    game.Image("nomask.bmp", 8, 8);
    CButtonSprite a, b;
    EXPECT_EQ(a.Load(nullptr, "nomask.bmp", 1), 0);
    EXPECT_EQ(b.Load(nullptr, "none.bmp", 1), 0);
    CSprite c;
    EXPECT_EQ(c.Load(nullptr, "none.bmp"), 0);
}

// A first argument of 1 to SetState forces the state, and Update then leaves it alone and adds no
// rectangle. A 0 gives the button back to the cursor.
TEST(Sprite, ForcedStatesStayAndRestore) {
    Game game;
    game.Button("b.bmp", 8, 8);
    CButtonSprite button;
    ASSERT_EQ(button.Load(nullptr, "b.bmp", 3), 1);
    CRegionMap map;
    CDirtyRectList dirty;
    EXPECT_EQ(button.SetState(1, BUTTON_GREYED), 1);
    button.Update(&dirty, &map, nullptr);
    EXPECT_EQ(button.GetState(), BUTTON_GREYED);
    EXPECT_EQ(dirty.count, 0);
    // RestoreState goes back to the state before the latest SetState, here from selected to
    // greyed, and the button remains forced.
    button.SetState(1, BUTTON_SELECTED);
    button.RestoreState();
    EXPECT_EQ(button.GetState(), BUTTON_GREYED);
    EXPECT_EQ(button.IsForced(), 1);
    button.SetState(0, BUTTON_NORMAL);
    button.Update(&dirty, &map, nullptr);  // free: no cursor here, so normal
    EXPECT_EQ(button.GetState(), BUTTON_NORMAL);
}

TEST(Sprite, HoverFollowsTheCursorAndInvalidatesOncePerChange) {
    Game game;
    game.Button("b.bmp", 40, 20);
    TestWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    // Update is not handed a cursor position; the button reaches it through this global, which
    // must therefore exist before the first Update.
    g_InputManager = new CInputManager(window.hwnd);
    CButtonSprite button;
    ASSERT_EQ(button.Load(nullptr, "b.bmp", 9), 1);
    button.SetPos(100, 100);
    CRegionMap map;
    // The region carries the button's id 9 and lies at the button's position, which is how a
    // cursor hit is matched to this button. It covers x 100 to 139 and y 100 to 119.
    ASSERT_EQ(map.AddFromMask(100, 100, 40, 20, 9, button.GetHitMask(), 40, 20), 1);
    CDirtyRectList dirty;
    struct Step {
        int x, y;
        int state;
        int dirty;  // rectangles added by this update
    };
    const Step steps[] = {
        {10, 10, BUTTON_NORMAL, 0}, {110, 105, BUTTON_HOVER, 1}, {120, 110, BUTTON_HOVER, 0},
        {300, 300, BUTTON_NORMAL, 1}, {301, 300, BUTTON_NORMAL, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        window.MoveTo(s.x, s.y);
        // Emptied before each Update so that the count shows this update alone. Moving from (110,
        // 105) to (120, 110) stays inside the button and adds nothing; entering and leaving add
        // one rectangle each.
        dirty.Clear();
        button.Update(&dirty, &map, nullptr);
        EXPECT_EQ(button.GetState(), s.state);
        EXPECT_EQ(dirty.count, s.dirty);
    }
    // A greyed button stays greyed under the cursor.
    button.SetState(1, BUTTON_GREYED);
    window.MoveTo(110, 105);
    dirty.Clear();
    button.Update(&dirty, &map, nullptr);
    EXPECT_EQ(button.GetState(), BUTTON_GREYED);
    EXPECT_EQ(dirty.count, 0);
    // The pointer is nulled as well as deleted, since later tests in the same process would
    // otherwise see a dangling global.
    delete g_InputManager;
    g_InputManager = nullptr;
}

// Two sprites of one file share a single cache entry with a count of 2. The inner block destroys
// both while the Game still exists, so the count can be seen to fall to 0.
TEST(Sprite, ReleasesItsImage) {
    Game game;
    game.Image("i.bmp", 4, 4);
    {
        CSprite a, b;
        ASSERT_EQ(a.Load(nullptr, "i.bmp"), 1);
        ASSERT_EQ(b.Load(nullptr, "i.bmp"), 1);
        EXPECT_EQ(g_GraphicCache->GetRefCount("i.bmp"), 2);
    }
    EXPECT_EQ(g_GraphicCache->GetRefCount("i.bmp"), 0);
}

// Lays n frames of 10 rows side by side: with the default width, frame 2 spans x 20 to 30. The
// image size is not consulted, so frames may reach past it.
std::vector<AnimFrame> Frames(int n, int duration, int w = 10) {
    std::vector<AnimFrame> f;
    for (int i = 0; i < n; ++i) f.push_back({RECT{i * w, 0, (i + 1) * w, 10}, duration});
    return f;
}

// With 100 ms frames and 50 ms steps, every second update changes the frame. The eighth, at 400
// ms, wraps from 3 to 0.
TEST(AnimSprite, TimedFramesWrapAndStopAtEnd) {
    Game game;
    game.Image("a.bmp", 40, 10);
    plat::TestClock clock;
    CAnimSprite anim;
    ASSERT_EQ(anim.Load(nullptr, "a.bmp", Frames(4, 100)), 1);
    EXPECT_EQ(anim.GetDrawFlags(), SPRITE_ANIM | SPRITE_OPAQUE);
    EXPECT_EQ(anim.GetW(), 10);
    anim.Play();
    CDirtyRectList dirty;
    std::vector<int> seen;
    for (int step = 0; step < 10; ++step) {
        clock.Advance(50);
        anim.Update(&dirty, nullptr, nullptr);
        seen.push_back(anim.GetFrame());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 0, 0, 1}));
    // Playback is on frame 1 here, so it passes 2 and 3, stops on reaching 0, and the remaining
    // updates leave it there.
    anim.StopAtEnd(0);
    for (int step = 0; step < 10; ++step) {
        clock.Advance(100);
        anim.Update(&dirty, nullptr, nullptr);
    }
    EXPECT_EQ(anim.IsPlaying(), 0);
    EXPECT_EQ(anim.GetFrame(), 0);
}

// A stop frame at or past the frame count never matches: timed and lip-sync animations go
// round to frame 0 and play on, and never stand on a frame they do not have.
TEST(AnimSprite, AStopFramePastTheLastFrameNeverMatches) {
    Game game;
    game.Image("a.bmp", 40, 10);
    plat::TestClock clock;
    for (bool lipSync : {false, true}) {
        // 4 is the first index past the four frames, 5 lies beyond it.
        for (int stop : {4, 5}) {
            SCOPED_TRACE(testing::Message() << (lipSync ? "lip-sync" : "timed") << ", stop frame " << stop);
            CAnimSprite anim;
            ASSERT_EQ(anim.Load(nullptr, "a.bmp", Frames(4, 100)), 1);
            // This test sets no voice source, and lip-sync is expected to advance one frame per
            // 100 ms just like the timed mode.
            if (lipSync) anim.SetLipSync();
            anim.Play();
            anim.StopAtEnd(stop);
            CDirtyRectList dirty;
            CDIB32 target;
            ASSERT_TRUE(target.Create(800, 600));
            const RECT all = {0, 0, 800, 600};
            // Nine steps go round twice, reaching 0 at steps 4 and 8 and ending on frame 1.
            for (int step = 1; step <= 9; ++step) {
                clock.Advance(100);
                anim.Update(&dirty, nullptr, nullptr);
                ASSERT_EQ(anim.GetFrame(), step % 4);
                ASSERT_EQ(anim.IsPlaying(), 1);
                ASSERT_EQ(anim.Draw(&target, &all, 1), 1);
            }
        }
    }
}

// A hold skips the one advance that falls due next; the frame after it advances as usual.
TEST(AnimSprite, AHoldSkipsOneFrameAdvance) {
    Game game;
    game.Image("a.bmp", 40, 10);
    plat::TestClock clock;
    CAnimSprite anim;
    ASSERT_EQ(anim.Load(nullptr, "a.bmp", Frames(4, 100)), 1);
    anim.Play();
    CDirtyRectList dirty;
    anim.Hold();
    clock.Advance(50);
    anim.Update(&dirty, nullptr, nullptr);  // nothing due yet: the hold waits
    EXPECT_EQ(anim.GetFrame(), 0);
    clock.Advance(50);
    anim.Update(&dirty, nullptr, nullptr);  // due, held
    EXPECT_EQ(anim.GetFrame(), 0);
    // The clock has not moved since the held update. The hold used up the advance but not the
    // elapsed time, so frame 1 comes at once.
    anim.Update(&dirty, nullptr, nullptr);  // due again in the next frame
    EXPECT_EQ(anim.GetFrame(), 1);
}

TEST(AnimSprite, FramesAreClippedToTheImage) {
    Game game;
    // Each pixel tells its column and row.
    game.Write("a.bmp", MakeBmp(25, 10, 24, [](int x, int y) { return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y); }));
    CAnimSprite anim;
    ASSERT_EQ(anim.Load(nullptr, "a.bmp", Frames(3, 100)), 1);
    CDIB32 target;
    ASSERT_TRUE(target.Create(800, 600));
    target.Fill(0, nullptr);
    RECT all = {0, 0, 800, 600};
    anim.SetPos(100, 50);
    anim.SetFrame(2);  // (20, 0, 30, 10) cut to (20, 0, 25, 10)
    EXPECT_EQ(anim.Draw(&target, &all, 1), 1);
    // Columns 20 to 24 of the image, then nothing where the frame reached past the image.
    auto at = [&](int x, int y) { return target.GetPixel(x, y); };
    for (int y = 0; y < 10; ++y) {
        // Green holds the source column and blue the row, so the pixel at k = 4, y = 9 must be
        // 0xFF001809, from column 24.
        for (int k = 0; k < 5; ++k) ASSERT_EQ(at(100 + k, 50 + y), 0xFF000000u | uint32_t(20 + k) << 8 | uint32_t(y));
        for (int k = 5; k < 10; ++k) ASSERT_EQ(at(100 + k, 50 + y), 0u);
    }
    EXPECT_EQ(at(99, 50), 0u);
    EXPECT_EQ(at(100, 60), 0u);
    CAnimSprite none;
    // An empty frame list makes Load fail even though the image exists.
    EXPECT_EQ(none.Load(nullptr, "a.bmp", {}), 0);
}

TEST(AnimSprite, BlinksWaitFiveToTenSeconds) {
    Game game;
    game.Image("eye.bmp", 30, 10);
    // Both random seeds are fixed before the first Play, so the waits and blink counts repeat from
    // run to run.
    plat::SetRandomSeedOverride(1234);
    srand(1);
    plat::TestClock clock;
    CDirtyRectList dirty;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        CAnimSprite eye;
        ASSERT_EQ(eye.Load(nullptr, "eye.bmp", Frames(3, 50)), 1);
        eye.SetBlinkMode(1);
        eye.Play();
        // Play draws the wait and the number of blinks, so blink mode has to be set before it and
        // both values read before the first Update.
        const int wait = eye.GetBlinkWait();
        const int blinks = eye.GetBlinksLeft();
        EXPECT_GE(wait, 5000);
        EXPECT_LT(wait, 10000);
        EXPECT_GE(blinks, 1);
        EXPECT_LE(blinks, 2);
        // Stopping 1 ms short of the wait pins down the boundary: the eye is still on frame 0, and
        // the next millisecond starts the blink.
        clock.Advance(uint32_t(wait) - 1);
        eye.Update(&dirty, nullptr, nullptr);
        EXPECT_EQ(eye.GetFrame(), 0);
        clock.Advance(1);
        eye.Update(&dirty, nullptr, nullptr);
        EXPECT_EQ(eye.GetFrame(), 1);  // the wait is over: the blink begins
        // Each blink is one cycle of the three frames; then the next wait is drawn.
        int frames = 1;
        // A wait of 0 means a blink is running. Counting starts at 1 for the frame already
        // reached, so two blinks run 1, 2, 0, 1, 2, 0 and give 6. The cap of 20 ends the loop if
        // no new wait is ever drawn.
        while (eye.GetBlinkWait() == 0 && frames < 20) {
            clock.Advance(50);
            eye.Update(&dirty, nullptr, nullptr);
            ++frames;
        }
        EXPECT_EQ(frames, 3 * blinks);
        EXPECT_EQ(eye.GetFrame(), 0);
        EXPECT_GE(eye.GetBlinkWait(), 5000);
    }
    plat::ClearRandomSeedOverride();
}

// Injected voice levels for the mouths.
int g_level = 0;
// Stays 1 throughout, so the lip-sync tests run with a voice that counts as playing.
int g_playing = 1;
int Playing() { return g_playing; }
int Level() { return g_level; }

TEST(AnimSprite, LipSyncFollowsTheLevel) {
    Game game;
    game.Image("mouth.bmp", 60, 10);
    plat::TestClock clock;
    const CAnimSprite::VoiceSource voice = {Playing, Level};
    CAnimSprite::SetVoiceSource(&voice);
    // The last level is kept per class, not per animation. Without the reset, the first step would
    // be compared with a level left by an earlier animation.
    CAnimSprite::ResetLipLevel();
    CAnimSprite mouth;
    ASSERT_EQ(mouth.Load(nullptr, "mouth.bmp", Frames(6, 10)), 1);
    mouth.SetLipSync();
    mouth.Play();
    CDirtyRectList dirty;
    struct Step {
        int level;
        int frame;
        // 0 while the mouth is opening, 1 while it is closing.
        int phase;
    };
    // m = 3: rising levels open through 1 and 2, then close from 3; a fall jumps.
    const Step steps[] = {
        {50, 0, 0},      // below 64 on frame 0: the mouth stays shut
        {1000, 1, 0},    // +950: one frame on
        {2000, 2, 0},    // +1000
        {3000, 3, 1},    // reaching m: closing
        {25000, 3, 1},   // closing at m with 20000 or more: held open
        {10000, 0, 0},   // a fall while closing: frame 0, opening
        {11000, 1, 0},
        {10500, 3, 1},   // a fall while opening: frame m, closing
        {11000, 4, 1},   // +500: one frame on
        {12000, 4, 0},   // above m with 512 or more: opening again, no step
        {13000, 3, 1},   // one frame on passes m: closing at m
        {13200, 3, 1},   // +200: too little to move
        {100, 0, 0},     // a fall while closing
        {50, 0, 0},
        {1000, 1, 0},
        {100, 1, 1},     // opening above frame 0 below 128: closing, no step
    };
    // The steps form one sequence, since each result depends on the level, frame and phase before
    // it. Level 11000 gives frame 1 after 10000 but frame 4 after 10500.
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        SCOPED_TRACE(i);
        g_level = steps[i].level;
        // One frame's duration, so each Update has an advance due and reads the level.
        clock.Advance(10);
        mouth.Update(&dirty, nullptr, nullptr);
        EXPECT_EQ(mouth.GetFrame(), steps[i].frame);
        EXPECT_EQ(mouth.GetMouthPhase(), steps[i].phase);
    }
    // The source was passed as a pointer to a local, so it is unset before that local goes away.
    CAnimSprite::SetVoiceSource(nullptr);
}

TEST(AnimSprite, LipSyncWithOneFrameStaysOnFrameZero) {
    Game game;
    game.Image("one.bmp", 10, 10);
    plat::TestClock clock;
    const CAnimSprite::VoiceSource voice = {Playing, Level};
    CAnimSprite::SetVoiceSource(&voice);
    CAnimSprite::ResetLipLevel();
    CAnimSprite mouth;
    ASSERT_EQ(mouth.Load(nullptr, "one.bmp", Frames(1, 10)), 1);
    mouth.SetLipSync();
    mouth.Play();
    CDirtyRectList dirty;
    // Rises, falls and a level above 20000 would move a longer mouth between its frames; with one
    // frame each of them must end on frame 0.
    for (int level : {1000, 2000, 30000, 100, 5000, 20000, 0}) {
        g_level = level;
        clock.Advance(10);
        mouth.Update(&dirty, nullptr, nullptr);
        ASSERT_EQ(mouth.GetFrame(), 0);
    }
    // The animation already stands on its stop frame, and the next due update is enough to end
    // playback.
    mouth.StopAtEnd(0);
    clock.Advance(10);
    mouth.Update(&dirty, nullptr, nullptr);
    EXPECT_EQ(mouth.IsPlaying(), 0);
    CAnimSprite::SetVoiceSource(nullptr);
}

}  // namespace
