// The particles: the quality reduction and the split between the emitters, the wind step
// with its bounces and respawns, the fades, drawing on layer 2 of the Direct3D display
// around the characters, the stored form, and the commands through the script engine on
// both displays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/InputManager.h"
#include "Draw/D3DImage.h"
#include "Draw/Display.h"
#include "Draw/GraphicCache.h"
#include "Draw/kvlCDirect3D.h"
#include "Platform/DisplayHooks.h"
#include "Platform/Random.h"
#include "Platform/TestClock.h"
#include "Script/ArcFormat.h"
#include "Script/YxAssembler.h"
#include "Script/yx.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/particle.h"
#include "Src/sprite.h"
#include "Src/tasklist.h"
#include "Src/transition.h"
#include "../Src/WindowFixture.h"
#include "support/DisplayWindow.h"

namespace {

// Thirteen parameters that keep every particle where it spawned, at (x, 0): rising particles
// first spawn in [0, y range), a band one pixel wide, no speed.
ParticleEmitter StillAt(int x) {
    // The zeroed speed percentages are what hold the particles still: the wind may change a
    // velocity, but none of it reaches the position.
    ParticleEmitter r{};
    r.param[PARTICLE_X_MIN] = x;
    r.param[PARTICLE_X_RANGE] = 1;
    // A positive start makes these rising particles; a negative one would make them fall and spawn
    // elsewhere.
    r.param[PARTICLE_Y_START] = 600;
    r.param[PARTICLE_Y_RANGE] = 1;
    r.param[PARTICLE_VX_LIMIT] = 5;
    r.param[PARTICLE_VY_LIMIT] = 5;
    return r;
}

// The game folder with a white 8 x 8 texture and a graphic cache for the draw mode.
class Particles : public ::testing::Test {
protected:
    // Configuration, game state and random seed are process-wide, so each test sets them afresh;
    // the fixed seed makes the spawn positions repeatable. Draw mode 1 selects the 2D emulation, 0
    // the Direct3D display.
    explicit Particles(int drawMode = 1) : game_(drawMode) {
        ConfigDefault();
        SysConfigDefault();
        g_SysConfig.DrawMode = drawMode;
        ResetGameState(&g_GameState);
        plat::SetRandomSeedOverride(1234);
        game_.Write("snow.bmp", MakeBmp(8, 8, 24, [](int, int) { return 0xFFFFFFFFu; }));
    }
    // Clearing the task list drops stop tasks that a test left pending. On the Direct3D display
    // TearDown has already released the particles, so this release then finds none.
    ~Particles() override {
        ParticleRelease();
        g_TaskList.Clear();
        plat::ClearRandomSeedOverride();
    }
    // Only the parameters of the two emitters are passed on. `count` is the total asked for,
    // before the quality reduction and the split.
    int Set(int count, const ParticleEmitter& back, const ParticleEmitter& front, int blend = 0,
            const char* texture = "snow.bmp") {
        return particleSet(count, texture, blend, back.param, front.param);
    }

    windowfixture::Game game_;
    // Fades take their time from this clock, so they move only when a test calls Advance.
    plat::TestClock clock_;
};

// The 2D emulation keeps the state only.
class Particles2D : public Particles {};

// The Direct3D display with the compositor and the five layers.
class Particles3D : public Particles {
protected:
    Particles3D() : Particles(0) {}
    // The order matters: the display needs the window, and the layers are initialised once the
    // display is up. A failed step stops the test before it draws.
    void SetUp() override {
        window_ = MakeDisplayWindow(&menu_);
        ASSERT_NE(window_, nullptr);
        display_ = new CDirect3D;
        g_Display = display_;
        display_->SetMode(800, 600, DesktopBitsPerPixel());
        ASSERT_TRUE(display_->Initialize(window_, nullptr, menu_));
        ASSERT_TRUE(display_->InitWindowMode());
        ASSERT_EQ(LayerInitialize(), 1);
    }
    // Taken down in the reverse order: particles hold textures from the graphic cache, so they go
    // first, then the layers and the cache, all while the display still exists. The window goes
    // last.
    void TearDown() override {
        ParticleRelease();
        LayerCleanup();
        g_GraphicCache->Clear();
        g_Display = nullptr;
        delete display_;
        if (window_) DestroyWindow(window_);
    }
    // One drawn frame, as the frame step draws it.
    std::vector<uint32_t> Frame() {
        // The compositor is updated and presented before the display is, and only then can the
        // window's picture be read back. Drawing also moves the fade modes on, so tests call this
        // for that effect too.
        EXPECT_EQ(g_Compositor->Update(), 1);
        EXPECT_EQ(g_Compositor->Present(), 1);
        EXPECT_TRUE(display_->Present());
        std::vector<uint32_t> f;
        int w = 0, h = 0;
        plat::ReadPresentedFrame(window_, &f, &w, &h);
        EXPECT_EQ(f.size(), 800u * 600u);
        // A frame of the wrong size becomes a full one of filler, so the pixel lookups stay in
        // range. Its red value, 173, matches none of the reds the tests expect.
        if (f.size() != 800u * 600u) f.assign(800u * 600u, 0xDEADBEEFu);
        return f;
    }
    // Pixels are stored row by row, 800 to a row, with red in bits 16 to 23. For the white and
    // grey textures red alone gives the brightness.
    static int Red(const std::vector<uint32_t>& f, int x, int y) { return int((f[y * 800 + x] >> 16) & 0xFF); }

    HMENU menu_ = nullptr;
    HWND window_ = nullptr;
    CDirect3D* display_ = nullptr;
};

TEST_F(Particles2D, QualityReducesTheCountBeforeTheSplitBetweenTheEmitters) {
    struct Case {
        int count, quality, back, front;
    };
    // Quality 2 halves 400 to 200, which splits 70 to 30 into 140 and 60; quality 1 keeps three
    // quarters and 3 a quarter. Both shares round down, so 3 particles give 2 and 0 and one is
    // lost. The unknown quality 9 acts like 0, the full count.
    const Case cases[] = {
        {400, 2, 140, 60}, {3, 0, 2, 0}, {400, 0, 280, 120}, {400, 1, 210, 90},
        {400, 3, 70, 30},  {400, 9, 280, 120}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " at quality " << c.quality);
        g_SysConfig.Particle = c.quality;
        ASSERT_EQ(Set(c.count, StillAt(0), StillAt(0), 1), 1);
        EXPECT_EQ(g_ParticleBack.count, c.back);
        EXPECT_EQ(g_ParticleFront.count, c.front);
        EXPECT_EQ(g_GameState.particleCount, c.count);  // as asked, before the reduction
        EXPECT_EQ(g_GameState.particleLoaded, 1);
        EXPECT_EQ(g_GameState.particleParam, 1);
        EXPECT_STREQ(g_GameState.particleTexture, "snow.bmp");
    }
}

TEST_F(Particles2D, CommandsSucceedAndKeepTheStateButNothingIsDrawnOrLoaded) {
    CLayer2D layer2;
    g_Layer2 = &layer2;
    ParticleEmitter back = StillAt(10);
    back.param[PARTICLE_JITTER] = 33;
    ASSERT_EQ(Set(100, back, StillAt(30)), 1);
    EXPECT_EQ(g_ParticleBack.active, 1);
    EXPECT_EQ(g_ParticleBack.param[PARTICLE_JITTER], 33);
    EXPECT_EQ(g_ParticleFront.param[PARTICLE_X_MIN], 30);
    // The 2D emulation allocates no particle array; the emitter's count and parameters are kept
    // for the save file.
    EXPECT_EQ(g_ParticleBack.particles, nullptr);
    EXPECT_EQ(g_GraphicCache->GetCount(), 0);  // the texture is not even loaded

    // The configured effect speed scales the fade: with setting 4 the 500 asked for is stored as
    // 1000.
    g_Config.NormalEffectSpeed = 4;
    EXPECT_EQ(particleRun(500), 1);
    EXPECT_EQ(g_ParticleBack.mode, PARTICLE_FADING_IN);
    EXPECT_EQ(g_ParticleFront.fadeTime, 1000);
    EXPECT_EQ(g_GameState.particleRunning, 1);
    EXPECT_EQ(g_EffectPreRender, nullptr);

    // Saved and read back whole.
    uint8_t block[PARTICLE_BLOCK_SIZE];
    WriteParticleBlock(block);
    ParticleEmitter read[2];
    ASSERT_EQ(ReadParticleBlock(block, sizeof block, read), 1);
    // Comparing whole structs works here because the emitters hold no particle array or texture in
    // 2D; those references would not survive the stored form.
    EXPECT_EQ(std::memcmp(&read[0], &g_ParticleBack, sizeof read[0]), 0);
    EXPECT_EQ(std::memcmp(&read[1], &g_ParticleFront, sizeof read[1]), 0);

    // A stop is done at once; nothing of the particles is left.
    EXPECT_EQ(particleStop(300), 1);
    EXPECT_EQ(g_ParticleBack.active, 0);
    EXPECT_EQ(g_ParticleFront.count, 0);
    EXPECT_EQ(g_GameState.particleLoaded, 0);
    EXPECT_EQ(g_GameState.particleRunning, 0);
    // Without drawing there is no fade to wait for, so no task is registered. On the Direct3D
    // display the same call returns a task id instead.
    EXPECT_EQ(g_TaskList.Count(), 0u);
    EXPECT_EQ(particleStop(300), 0);  // nothing set up
    // The layer lives in this function, so the global must not go on pointing at it.
    g_Layer2 = nullptr;
}

// The two commands differ when nothing is set up: a run reports success but does not mark
// particles as running, while a stop reports 0.
TEST_F(Particles2D, RunAndStopWithoutParticlesDoNothing) {
    EXPECT_EQ(particleRun(0), 1);
    EXPECT_EQ(g_GameState.particleRunning, 0);
    EXPECT_EQ(particleStop(0), 0);
    EXPECT_EQ(g_GameState.particleLoaded, 0);
}

TEST_F(Particles2D, CommandsReadTheirArgumentsThroughTheScriptEngine) {
    // The back emitter's thirteen values from v100, the front one's from v200.
    std::string source = ".label main\n";
    // Every variable gets its own value, positive for the back emitter and negative for the front
    // one, so a shifted index or swapped emitters cannot pass.
    for (int i = 0; i < PARTICLE_PARAM_COUNT; ++i) {
        source += "    mov v" + std::to_string(100 + i) + ", " + std::to_string(i + 1) + "\n";
        source += "    mov v" + std::to_string(200 + i) + ", -" + std::to_string(i + 1) + "\n";
    }
    // The last two commands take their parameters from bad places: thirteen values from 9990 would
    // reach v10002, and -1 lies before v0.
    source += "    sys particleSet 400, 100, 200, \"snow.bmp\", 1\n"
              "    sys particleRun 0\n"
              "    sys particleStop 0\n"
              "    sys particleStop 0\n"
              "    sys particleSet 400, 9990, 200, \"snow.bmp\", 1\n"
              "    sys particleSet 400, 100, -1, \"snow.bmp\", 1\n";
    std::vector<uint8_t> image, archive;
    std::string error;
    ASSERT_TRUE(YxAssemble(source, image, error)) << error;
    ASSERT_TRUE(BuildDirectoryArchive({{"main.YX", image}}, archive));
    game_.Write("SCR.ARC", archive);
    ASSERT_EQ(g_ScriptEngine.Open("./Data/SCR.ARC", "main", nullptr), 1);
    // One engine step runs past the `mov` lines up to and including the next `sys` command, whose
    // result is left in the first script argument.
    auto step = [] {
        g_ScriptEngine.Step();
        return g_ScriptArgs[0];
    };
    EXPECT_EQ(step(), 1);  // particleSet
    for (int i = 0; i < PARTICLE_PARAM_COUNT; ++i) {
        EXPECT_EQ(g_ParticleBack.param[i], i + 1);
        EXPECT_EQ(g_ParticleFront.param[i], -(i + 1));
    }
    EXPECT_EQ(g_ParticleBack.blend, 1);
    EXPECT_STREQ(g_ParticleFront.textureName, "snow.bmp");
    EXPECT_EQ(step(), 1);  // particleRun
    EXPECT_EQ(g_ParticleBack.mode, PARTICLE_ON);
    EXPECT_EQ(step(), 1);  // particleStop
    EXPECT_EQ(g_ParticleBack.active, 0);
    EXPECT_EQ(step(), 1);  // particleStop without particles: the body's 0 is still a success
    // Variables past the last one, or before the first, are refused.
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(step(), 0);
    // The refused commands set up neither emitter, although their other arguments were valid.
    EXPECT_EQ(g_ParticleBack.active, 0);
    g_ScriptEngine.Close();
}

TEST_F(Particles2D, RestoreAfterALoadSetsUpAndStartsWhatTheSaveHeld) {
    ParticleEmitter back = StillAt(1), front = StillAt(3);
    back.param[PARTICLE_BOUNCE_Y] = -77;
    ASSERT_EQ(Set(200, back, front), 1);
    ASSERT_EQ(particleRun(0), 1);
    uint8_t block[PARTICLE_BLOCK_SIZE];
    WriteParticleBlock(block);
    // A save file carries the game state as well as the emitters' block, so both are kept here to
    // play the part of the file.
    const GameState saved = g_GameState;

    ParticleRelease();
    EXPECT_EQ(g_ParticleBack.active, 0);
    // The state has to be back before the restore, which reads `particleLoaded` from it to decide
    // whether there is anything to set up.
    g_GameState = saved;
    ASSERT_EQ(RestoreParticles(block, sizeof block), 1);
    EXPECT_EQ(g_ParticleBack.param[PARTICLE_BOUNCE_Y], -77);
    EXPECT_EQ(g_ParticleFront.param[PARTICLE_X_MIN], 3);
    // 140 is 70 percent of the 200 asked for. Starting from the emitter's stored 140 would have
    // split it a second time and left 98.
    EXPECT_EQ(g_ParticleBack.count, 140);
    EXPECT_EQ(g_ParticleBack.mode, PARTICLE_ON);

    // A save without particles restores none; a short block is refused.
    ParticleRelease();
    g_GameState.particleLoaded = 0;
    // The block still describes particles, but the flag in the game state decides, and restoring
    // none counts as success.
    EXPECT_EQ(RestoreParticles(block, sizeof block), 1);
    EXPECT_EQ(g_ParticleBack.active, 0);
    g_GameState.particleLoaded = 1;
    EXPECT_EQ(RestoreParticles(block, sizeof block - 1), 0);
    EXPECT_EQ(g_ParticleBack.active, 0);
}

TEST(ParticleRecord, StoredFieldByFieldWithoutReferences) {
    ParticleEmitter e{};
    e.active = 1;
    e.blend = 7;
    e.mode = PARTICLE_FADING_OUT;
    e.windAngle = 12.5;
    for (int i = 0; i < PARTICLE_PARAM_COUNT; ++i) e.param[i] = 100 * i - 5;
    e.count = 42;
    // A made-up address that is never followed; it only has to be replaced by 0 in the record.
    e.particles = reinterpret_cast<Particle*>(uintptr_t(0x1234));
    e.fadeStarted = 1;
    e.fadeTime = 0x01020304;
    // The name is filled to its last byte, so the writer itself has to cut it and add the
    // terminator.
    std::memset(e.textureName, 'n', sizeof e.textureName);  // not terminated
    uint8_t out[PARTICLE_RECORD_SIZE];
    WriteParticleRecord(e, out);

    // Reads a little-endian 32-bit value. The top byte is widened before the shift, because a byte
    // of 0x80 or more shifted by 24 does not fit an int; the -5 below has 0xFF there.
    auto u32 = [&](size_t at) { return uint32_t(out[at]) | out[at + 1] << 8 | out[at + 2] << 16 | uint32_t(out[at + 3]) << 24; };
    EXPECT_EQ(u32(0), 1u);
    EXPECT_EQ(u32(4), 7u);
    EXPECT_EQ(u32(8), 3u);
    // The angle is a double at offset 16, not 12: four bytes of padding after the three 32-bit
    // fields keep it on an 8-byte boundary.
    double angle;
    std::memcpy(&angle, out + 16, 8);
    EXPECT_EQ(angle, 12.5);
    EXPECT_EQ(int32_t(u32(24)), -5);
    // The last of the thirteen parameters: 100 * 12 - 5 = 1195, at offset 24 + 48 = 72.
    EXPECT_EQ(u32(24 + 4 * 12), 1195u);
    EXPECT_EQ(u32(76), 42u);
    EXPECT_EQ(u32(80), 0u);  // no address in a file
    EXPECT_EQ(u32(84), 1u);
    EXPECT_EQ(u32(88), 0x01020304u);
    EXPECT_EQ(u32(92), 0u);
    // The name starts at 96 and takes 264 bytes: 263 characters are kept and the last byte is the
    // terminator.
    EXPECT_EQ(out[96 + 262], 'n');
    EXPECT_EQ(out[96 + 263], 0);

    ParticleEmitter back{};
    ASSERT_EQ(ReadParticleRecord(out, sizeof out, &back), 1);
    EXPECT_EQ(back.particles, nullptr);
    EXPECT_EQ(back.texture, nullptr);
    EXPECT_EQ(back.fadeTime, e.fadeTime);
    EXPECT_EQ(back.param[12], 1195);
    EXPECT_EQ(std::strlen(back.textureName), PARTICLE_NAME_SIZE - 1);
    // A record even one byte short is refused.
    EXPECT_EQ(ReadParticleRecord(out, sizeof out - 1, &back), 0);
}

// ---- the wind step ---------------------------------------------------------------------------

struct OneParticle {
    // The emitter points at the particle next to it, so an object of this type must be used in
    // place: a copy's emitter would still move the original's particle. The values set here are
    // the defaults that single tests override.
    ParticleEmitter e{};
    Particle p{};
    OneParticle() {
        e.count = 1;
        e.particles = &p;
        e.param[PARTICLE_VX_LIMIT] = 100;
        e.param[PARTICLE_VY_LIMIT] = 100;
        e.param[PARTICLE_SPEED_X] = 100;
        e.param[PARTICLE_SPEED_Y] = 100;
        e.param[PARTICLE_X_MIN] = 300;
        e.param[PARTICLE_X_RANGE] = 50;
        e.param[PARTICLE_Y_RANGE] = 10;
    }
};

TEST(ParticleUpdate, WindTurnsVelocityAndLimitsBounceOnlyTheLowerSideReversing) {
    struct Case {
        double angle;       // the wind angle, no jitter
        int limit, bounce;  // both axes
        double vx, vy;      // the velocity before the step
        double wantVx, wantVy;
    };
    // The factor turns degrees into radians. Each step the wind adds the sine of its angle to vx
    // and the cosine to vy, so 0 degrees blows down the screen and 90 to the right.
    const double s = std::sin(30 * 0.017453293005625408), c = std::cos(30 * 0.017453293005625408);
    // In the fourth case vy goes from 2 to 3, past the limit of 2, and is scaled by 50 percent to
    // 1.5. In the fifth it goes from -2 to -3, and the lower side also reverses it, again giving
    // 1.5. In the last, vx becomes -1 with a limit of 0, and 200 percent turned round gives 2.
    const Case cases[] = {
        {0, 100, 50, 0, 0, 0, 1},              // straight down the screen
        {90, 100, 50, 0, 0, 1, std::cos(90 * 0.017453293005625408)},  // to the right
        {30, 100, 50, 2, 3, 2 + s, 3 + c},     // within the limits: only the wind
        {0, 2, 50, 0, 2, 0, 0.5 * 3},          // vy past +limit: scaled, sign kept
        {180, 2, 50, 0, -2, 0, 0.5 * 3},       // vy past -limit: scaled and turned round
        {270, 0, 200, 0, 0, 2, 0},             // vx -1 past -0: 200 % turned round
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.angle);
        OneParticle o;
        o.e.windAngle = k.angle;
        for (int i : {PARTICLE_VX_LIMIT, PARTICLE_VY_LIMIT}) o.e.param[i] = k.limit;
        for (int i : {PARTICLE_BOUNCE_X, PARTICLE_BOUNCE_Y}) o.e.param[i] = k.bounce;
        o.e.param[PARTICLE_Y_START] = -100;
        o.p = {400, 300, k.vx, k.vy};
        ParticleEmitterUpdate(&o.e);
        EXPECT_NEAR(o.p.vx, k.wantVx, 1e-6);
        EXPECT_NEAR(o.p.vy, k.wantVy, 1e-6);
        // The position moves by the velocity after wind and bounce, not by the one the particle
        // came in with.
        EXPECT_NEAR(o.p.x, 400 + o.p.vx, 1e-6);  // speed 100 %
        EXPECT_NEAR(o.p.y, 300 + o.p.vy, 1e-6);
    }
}

TEST(ParticleUpdate, ParticlesLeavingTheScreenRespawnInTheBandWithoutSpeed) {
    plat::SetRandomSeedOverride(99);
    struct Case {
        int yStart;
        Particle before;
        bool respawns;
        double yLow, yHigh;  // where a respawned particle appears
    };
    // Falling particles, with a negative y start, respawn just above the screen: -100 gives y from
    // -99 to 0. Rising ones respawn from 600 downwards: 150 gives 600 to 749. The y range of 10
    // plays no part here. Only the edge a particle is heading for ends it vertically, while both x
    // limits apply to either kind.
    const Case cases[] = {
        {-100, {1000.5, 300, 5, 0}, true, -99, 0},    // falling, past x 1000
        {-100, {-201, 300, 0, 0}, true, -99, 0},      // past x -200
        {-100, {400, 800.5, 0, 0}, true, -99, 0},     // below the screen
        {-100, {400, -250, 0, 0}, false, 0, 0},       // above: falling particles come back
        {150, {400, -200.5, 0, 0}, true, 600, 749},   // rising, above the screen
        {150, {400, 900, 0, 0}, false, 0, 0},         // below: they rise again
        {0, {1200, 0, 0, 0}, true, 600, 600},         // y start 0: no random part
    };
    // Respawn positions are random, so the cases run twenty times to test the ranges with
    // different draws; the fixed seed keeps a failure repeatable.
    for (int n = 0; n < 20; ++n) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.yStart << " " << k.before.x << "," << k.before.y);
            OneParticle o;
            o.e.param[PARTICLE_Y_START] = k.yStart;
            o.e.param[PARTICLE_SPEED_X] = 0;  // the step does not move it
            o.e.param[PARTICLE_SPEED_Y] = 0;
            o.p = k.before;
            ParticleEmitterUpdate(&o.e);
            if (!k.respawns) {
                EXPECT_EQ(o.p.x, k.before.x);
                continue;
            }
            // The wind at angle 0 adds 1 to vy in this same step, so a zero here shows that the
            // respawn clears the velocity after the wind has acted.
            EXPECT_EQ(o.p.vx, 0);
            EXPECT_EQ(o.p.vy, 0);
            EXPECT_GE(o.p.x, 300);
            EXPECT_LT(o.p.x, 350);
            // Respawned particles start on whole pixels.
            EXPECT_EQ(o.p.x, std::floor(o.p.x));
            EXPECT_GE(o.p.y, k.yLow);
            EXPECT_LE(o.p.y, k.yHigh);
        }
    }
    plat::ClearRandomSeedOverride();
}

// ---- fades -----------------------------------------------------------------------------------

TEST(ParticleFade, ModesFollowTheSharedStopwatchAndSkipEndsAFadeOut) {
    plat::TestClock clock;
    ConfigDefault();
    ResetGameState(&g_GameState);
    // An emitter with no particles and no texture is enough, since the draw call moves the fade
    // mode on by itself.
    ParticleEmitter e{};
    e.mode = PARTICLE_FADING_IN;
    e.fadeTime = 1000;
    // The first draw starts the stopwatch, so the fade counts from the first frame shown. It is
    // still running at 999 ms and over at exactly 1000.
    ParticleEmitterDraw(&e);
    EXPECT_EQ(e.fadeStarted, 1);
    clock.Advance(999);
    ParticleEmitterDraw(&e);
    EXPECT_EQ(e.mode, PARTICLE_FADING_IN);
    clock.Advance(1);
    ParticleEmitterDraw(&e);
    EXPECT_EQ(e.mode, PARTICLE_ON);

    e.mode = PARTICLE_FADING_OUT;
    // Clearing this flag makes the next draw restart the stopwatch. Without it the 1000 ms already
    // counted for the fade-in would end the fade-out at once.
    e.fadeStarted = 0;
    ParticleEmitterDraw(&e);  // restarts the stopwatch
    clock.Advance(500);
    ParticleEmitterDraw(&e);
    EXPECT_EQ(e.mode, PARTICLE_FADING_OUT);
    // Only 500 of the 1000 ms have passed, so it is skip mode that ends the fade.
    g_GameState.skipMode = 1;
    ParticleEmitterDraw(&e);
    EXPECT_EQ(e.mode, PARTICLE_OFF);
}

// ---- the Direct3D display --------------------------------------------------------------------

TEST_F(Particles3D, BackParticlesDrawUnderTheCharactersAndFrontOnesOverThem) {
    // A red character picture on layer 2 over both particles' spots.
    game_.Write("chara.bmp", MakeBmp(300, 100, 24, [](int, int) { return 0xFFFF0000u; }));
    CSprite chara;
    ASSERT_EQ(chara.Load(nullptr, "chara.bmp"), 1);
    // At x 50 the picture covers columns 50 to 349, which takes in the particles at 100 and 200.
    chara.SetPos(50, 0);
    ASSERT_EQ(g_Layer2->AddObject(nullptr, &chara), 1);

    ASSERT_EQ(Set(10, StillAt(100), StillAt(200)), 1);
    EXPECT_EQ(g_ParticleBack.count, 7);
    // Each emitter holds its own reference to the one cached texture.
    EXPECT_EQ(g_GraphicCache->GetRefCount("snow.bmp"), 2);
    ASSERT_EQ(particleRun(0), 1);
    // The back emitter is drawn by the callback before layer 2's objects and the front one by the
    // callback after them, which gives the order checked below.
    EXPECT_EQ(g_EffectPreRender, &ParticlePreRender);
    EXPECT_EQ(g_EffectPostRender, &ParticlePostRender);

    std::vector<uint32_t> f = Frame();
    EXPECT_EQ(f[3 * 800 + 103] & 0xFFFFFF, 0xFF0000u);  // the back particle is covered
    EXPECT_EQ(f[3 * 800 + 203] & 0xFFFFFF, 0xFFFFFFu);  // the front one shows, full alpha
    EXPECT_EQ(f[20 * 800 + 203] & 0xFFFFFF, 0xFF0000u);  // 8 x 8 only
    // The sprite is a local object, so the layer must let go of it before the test returns. With
    // it gone the back particles become visible.
    g_Layer2->RemoveObject(&chara);

    f = Frame();
    EXPECT_EQ(f[3 * 800 + 103] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(f[50 * 800 + 103] & 0xFFFFFF, 0u);
}

TEST_F(Particles3D, AFadeInRisesWithTheClockAndSkipModeShowsItAtOnce) {
    // One back particle (two asked for: 70 % and 30 %), since copies on one spot add up.
    ASSERT_EQ(Set(2, StillAt(100), StillAt(200)), 1);
    ASSERT_EQ(particleRun(1000), 1);
    EXPECT_EQ(g_ParticleBack.mode, PARTICLE_FADING_IN);
    // This frame starts the stopwatch, so the particle is still invisible in it. Half of the 1000
    // ms later its red is about half of 255.
    std::vector<uint32_t> f = Frame();
    EXPECT_LE(Red(f, 102, 2), 2);
    clock_.Advance(500);
    f = Frame();
    EXPECT_NEAR(Red(f, 102, 2), 127, 3);
    clock_.Advance(500);
    f = Frame();
    EXPECT_GE(Red(f, 102, 2), 253);
    EXPECT_EQ(g_ParticleBack.mode, PARTICLE_ON);
    EXPECT_EQ(g_ParticleFront.mode, PARTICLE_ON);

    ParticleRelease();
    // The clock does not move from here on, so full brightness in the first frame can only come
    // from skip mode, not from the 5000 ms fade.
    g_GameState.skipMode = 1;
    ASSERT_EQ(Set(10, StillAt(100), StillAt(200)), 1);
    ASSERT_EQ(particleRun(5000), 1);
    f = Frame();
    EXPECT_GE(Red(f, 102, 2), 253);
}

TEST_F(Particles3D, AdditiveParticlesAddTheirColour) {
    CSprite grey;
    game_.Write("grey.bmp", MakeBmp(100, 100, 24, [](int, int) { return 0xFF404040u; }));
    ASSERT_EQ(grey.Load(nullptr, "grey.bmp"), 1);
    grey.SetPos(0, 0);
    ASSERT_EQ(g_Layer1->AddObject(nullptr, &grey), 1);
    game_.Write("dim.bmp", MakeBmp(8, 8, 24, [](int, int) { return 0xFF202020u; }));
    ASSERT_EQ(Set(2, StillAt(10), StillAt(50), 1, "dim.bmp"), 1);  // one back particle
    ASSERT_EQ(particleRun(0), 1);
    std::vector<uint32_t> f = Frame();
    // Grey 0x40 below plus the particle's 0x20 gives 0x60; ordinary blending at full alpha would
    // show 0x20. The second point lies outside the 8 x 8 texture and keeps the plain grey.
    EXPECT_NEAR(Red(f, 12, 2), 0x60, 2);
    EXPECT_NEAR(Red(f, 30, 30), 0x40, 2);
    g_Layer1->RemoveObject(&grey);
}

TEST_F(Particles3D, AStopFadesOutThenReleasesEverything) {
    ASSERT_EQ(Set(2, StillAt(100), StillAt(200)), 1);  // one back particle
    ASSERT_EQ(particleRun(0), 1);
    Frame();
    const int id = particleStop(1000);
    ASSERT_GT(id, 0);
    // The game state is cleared as soon as the stop is asked for, while the particles still fade
    // on screen, so a restore from a save made meanwhile would set up none.
    EXPECT_EQ(g_GameState.particleLoaded, 0);
    EXPECT_EQ(g_GameState.particleRunning, 0);
    std::vector<uint32_t> f = Frame();
    EXPECT_GE(Red(f, 102, 2), 253);
    clock_.Advance(600);
    f = Frame();
    // After 600 of 1000 ms 60 percent of the brightness is gone: 255 - 153 = 102.
    EXPECT_NEAR(Red(f, 102, 2), 255 - 153, 3);
    ASSERT_EQ(g_TaskList.Run(), 1);
    EXPECT_EQ(g_ParticleBack.active, 1);  // still fading
    clock_.Advance(400);
    // The fade ends in the drawing, not in the task: without this frame the mode would stay at
    // fading out and the task below would not release anything.
    Frame();
    EXPECT_EQ(g_ParticleBack.mode, PARTICLE_OFF);
    ASSERT_EQ(g_TaskList.Run(), 1);
    EXPECT_EQ(g_ParticleBack.active, 0);
    // One run releases the particles, and a further one is needed before the finished task is gone
    // from the list.
    ASSERT_EQ(g_TaskList.Run(), 1);
    EXPECT_EQ(g_TaskList.Find(id), nullptr);
    EXPECT_EQ(g_ParticleFront.active, 0);
    EXPECT_EQ(g_GraphicCache->GetRefCount("snow.bmp"), 0);
    EXPECT_EQ(g_EffectPreRender, nullptr);
    f = Frame();  // the callbacks are off layer 2: the chain draws on, without particles
    EXPECT_EQ(Red(f, 102, 2), 0);
}

TEST_F(Particles3D, AClickEndsAFadeOut) {
    // The fixture makes no input manager, so this test supplies the one that will report the
    // click.
    g_InputManager = new CInputManager(window_);
    ASSERT_EQ(Set(10, StillAt(100), StillAt(200)), 1);
    ASSERT_EQ(particleRun(0), 1);
    ASSERT_GT(particleStop(5000), 0);
    g_InputManager->LButtonDown();
    // The clock has not moved, so this first frame would show the particles at full brightness if
    // the click did not end the 5000 ms fade.
    std::vector<uint32_t> f = Frame();
    EXPECT_EQ(Red(f, 102, 2), 0);
    EXPECT_EQ(g_ParticleFront.mode, PARTICLE_OFF);
    ASSERT_EQ(g_TaskList.Run(), 1);
    EXPECT_EQ(g_ParticleBack.active, 0);
    delete g_InputManager;
    g_InputManager = nullptr;
}

TEST_F(Particles3D, AMissingTextureFailsTheSetUpAndLeavesNothingBehind) {
    EXPECT_EQ(Set(10, StillAt(100), StillAt(200), 0, "none.bmp"), 0);
    EXPECT_EQ(g_ParticleBack.active, 0);
    EXPECT_EQ(g_ParticleFront.active, 0);
    EXPECT_EQ(g_GraphicCache->GetCount(), 0);
    // A run after a failed set-up still reports success, but the game state must not claim that
    // particles are running.
    EXPECT_EQ(particleRun(0), 1);
    EXPECT_EQ(g_GameState.particleRunning, 0);
    Frame();  // nothing installed, nothing stops the chain

    // More particles than an emitter may hold are refused in the same way.
    EXPECT_EQ(Set(PARTICLE_MAX_COUNT * 2, StillAt(0), StillAt(0)), 0);
    EXPECT_EQ(g_ParticleBack.active, 0);
    EXPECT_EQ(g_GraphicCache->GetRefCount("snow.bmp"), 0);
    EXPECT_EQ(Set(-10, StillAt(0), StillAt(0)), 0);
}

TEST_F(Particles3D, ASetUpAgainReplacesTheParticlesAndOutlivesAnEarlierFadeOut) {
    ASSERT_EQ(Set(10, StillAt(100), StillAt(200)), 1);
    ASSERT_EQ(particleRun(0), 1);
    ASSERT_GT(particleStop(1000), 0);
    // Set up again before the fade-out ended: the old stop must not release the new set.
    ASSERT_EQ(Set(20, StillAt(300), StillAt(400)), 1);
    EXPECT_EQ(g_GraphicCache->GetRefCount("snow.bmp"), 2);  // the old references went back
    EXPECT_EQ(g_ParticleBack.count, 14);
    // The old stop's task finds that its particles have been replaced and leaves the list in a
    // single run, without touching the new set.
    ASSERT_EQ(g_TaskList.Run(), 1);
    EXPECT_EQ(g_TaskList.Count(), 0u);
    EXPECT_EQ(g_ParticleBack.active, 1);
    ASSERT_EQ(particleRun(0), 1);
    std::vector<uint32_t> f = Frame();
    EXPECT_GE(Red(f, 302, 2), 253);
    // The new set is drawn at its own place, and nothing remains at the old one.
    EXPECT_EQ(Red(f, 102, 2), 0);
}

// No frame is drawn between the stop and the task run. Particles that never ran have nothing to
// fade, so the task need not wait for the drawing to switch them off.
TEST_F(Particles3D, AStopOfParticlesNeverStartedReleasesThemAtOnce) {
    ASSERT_EQ(Set(10, StillAt(100), StillAt(200)), 1);
    ASSERT_GT(particleStop(1000), 0);
    ASSERT_EQ(g_TaskList.Run(), 1);
    EXPECT_EQ(g_ParticleBack.active, 0);
}

TEST_F(Particles3D, AFailedStopRegistrationLogsAndReleases) {
    ASSERT_EQ(Set(10, StillAt(100), StillAt(200)), 1);
    ASSERT_EQ(particleRun(0), 1);
    // Tasks that do nothing fill the list until a registration returns a negative value, so the
    // stop has no room for its own.
    auto idle = [](int32_t, int32_t*, void*) -> int32_t { return 1; };
    while (g_TaskList.Regist(idle, nullptr, TASK_RUN, 0) >= 0) {
    }
    EXPECT_EQ(particleStop(1000), -1);
    // With no task to wait for the fade, the particles are released immediately rather than left
    // on screen for good.
    EXPECT_EQ(g_ParticleBack.active, 0);
    EXPECT_EQ(g_GraphicCache->GetRefCount("snow.bmp"), 0);
    std::ifstream log("ERRORLOG.TXT", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The message is searched for as raw bytes, which is why the log is opened in binary mode.
    EXPECT_NE(text.find("\x82\x73\x82\x62\x82\x61\x83\x8C\x83\x57\x83\x58\x83\x67\x81\x46particleStop()"),
              std::string::npos);
    // The filler tasks go first; the frame then shows that drawing still works after the release.
    g_TaskList.Clear();
    Frame();
}

TEST_F(Particles3D, RestoreAfterALoadBringsTheParametersBackAndRunsAtOnce) {
    ASSERT_EQ(Set(10, StillAt(100), StillAt(200)), 1);
    ASSERT_EQ(particleRun(700), 1);
    uint8_t block[PARTICLE_BLOCK_SIZE];
    WriteParticleBlock(block);
    const GameState saved = g_GameState;
    ParticleRelease();
    // The texture references went back with the release, so the restore has to load the texture
    // again.
    EXPECT_EQ(g_GraphicCache->GetRefCount("snow.bmp"), 0);

    g_GameState = saved;
    ASSERT_EQ(RestoreParticles(block, sizeof block), 1);
    // The save was made during a 700 ms fade-in, but restored particles are fully on from the
    // first frame, with no clock advance.
    EXPECT_EQ(g_ParticleBack.mode, PARTICLE_ON);
    EXPECT_EQ(g_ParticleFront.param[PARTICLE_X_MIN], 200);
    std::vector<uint32_t> f = Frame();
    EXPECT_GE(Red(f, 102, 2), 253);
    EXPECT_GE(Red(f, 202, 2), 253);
}

}  // namespace

namespace {

TEST_F(Particles3D, ACaptureLeavesTheParticlesOutAndTheEffectsDrawThemOverThePicture) {
    ASSERT_EQ(Set(10, StillAt(100), StillAt(200)), 1);
    ASSERT_EQ(particleRun(0), 1);
    CaptureScreen(1);
    EXPECT_EQ(g_ParticleBack.mode, PARTICLE_ON);  // back on after the capture
    EXPECT_EQ(g_ParticleFront.mode, PARTICLE_ON);

    // Buffer 1 drawn alone, then with the particles as an effect draws them.
    IDirect3DDevice8* device = display_->GetDevice();
    auto* captured = dynamic_cast<CD3DImage*>(g_Compositor->GetBuffer(1));
    ASSERT_NE(captured, nullptr);
    // The first pass must show black at both spots, proving that the capture holds no particles.
    // The second draws the overlay on the same picture, and both emitters appear.
    for (bool withParticles : {false, true}) {
        SCOPED_TRACE(withParticles);
        // The image and overlay are drawn directly on the device, without the compositor, so the
        // test opens and closes the scene itself.
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        DrawImage(device, captured, 0, 0, nullptr);
        if (withParticles) DrawOverlayLayers(nullptr);
        device->EndScene();
        ASSERT_TRUE(display_->Present());
        std::vector<uint32_t> f;
        int w = 0, h = 0;
        ASSERT_TRUE(plat::ReadPresentedFrame(window_, &f, &w, &h));
        EXPECT_EQ(Red(f, 102, 2), withParticles ? 255 : 0);
        EXPECT_EQ(Red(f, 202, 2), withParticles ? 255 : 0);
    }
}

}  // namespace
