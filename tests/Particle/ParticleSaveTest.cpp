// The particles in save files: the emitters' block in its place, and a load that resets the
// running particles and sets up the saved ones again.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Save/SaveFixture.h"
#include "Src/particle.h"

namespace {

constexpr char kSave[] = "Save\\Folder01\\save00.dat";
// Byte offset of the emitters' block within the save file; the block holds the back emitter first,
// then the front one.
constexpr size_t kParticlesAt = 9496;

class ParticleSave : public ::testing::Test, public savefixture::Game {
protected:
    // The emitters are globals, so particles left running here would carry over into the next
    // test.
    ~ParticleSave() override { ParticleRelease(); }
    // The two emitters get different x minimums, and only the back one a jitter, so a load that
    // swapped or mixed them would show.
    static int Set(int count, int backXMin, int frontXMin) {
        int32_t back[PARTICLE_PARAM_COUNT] = {}, front[PARTICLE_PARAM_COUNT] = {};
        back[PARTICLE_X_MIN] = backXMin;
        front[PARTICLE_X_MIN] = frontXMin;
        back[PARTICLE_JITTER] = 11;
        return particleSet(count, "snow.bmp", 1, back, front);
    }
};

TEST_F(ParticleSave, TheSaveHoldsTheEmittersAndALoadSetsThemUpAgain) {
    ASSERT_TRUE(OpenScript());
    ASSERT_EQ(Set(100, 5, 6), 1);
    ASSERT_EQ(particleRun(300), 1);
    ASSERT_EQ(WriteSaveFile(kSave, "c"), 1);
    const std::vector<uint8_t> b = ReadFile("Save/Folder01/save00.dat");
    ASSERT_GE(b.size(), kParticlesAt + PARTICLE_BLOCK_SIZE);
    ParticleEmitter saved[2];
    ASSERT_EQ(ReadParticleBlock(&b[kParticlesAt], PARTICLE_BLOCK_SIZE, saved), 1);
    EXPECT_EQ(saved[0].active, 1);
    EXPECT_EQ(saved[0].param[PARTICLE_X_MIN], 5);
    EXPECT_EQ(saved[1].param[PARTICLE_X_MIN], 6);
    // The 100 particles are split 70 to 30 between the back and front emitters, and the record
    // holds the emitter's own share.
    EXPECT_EQ(saved[1].count, 30);

    // Other particles run when the load comes: they go, the saved ones come back running.
    ASSERT_EQ(Set(10, 50, 60), 1);
    ASSERT_EQ(LoadSaveFile(kSave), LOAD_DONE);
    EXPECT_EQ(g_ParticleBack.active, 1);
    EXPECT_EQ(g_ParticleBack.param[PARTICLE_X_MIN], 5);
    EXPECT_EQ(g_ParticleBack.param[PARTICLE_JITTER], 11);
    EXPECT_EQ(g_ParticleFront.param[PARTICLE_X_MIN], 6);
    // 70 is the saved share again, not the 7 that the interim set-up of 10 gave. The game state
    // below keeps the 100 originally asked for. The mode is fully on, since a load does not repeat
    // the 300 ms fade-in.
    EXPECT_EQ(g_ParticleBack.count, 70);
    EXPECT_EQ(g_ParticleBack.mode, PARTICLE_ON);
    EXPECT_EQ(g_GameState.particleRunning, 1);
    EXPECT_EQ(g_GameState.particleCount, 100);
}

// Particles are set up only after the save is written, so the load has to release running ones
// although the file brings none to replace them.
TEST_F(ParticleSave, AGameSavedWithoutParticlesLoadsWithoutThem) {
    ASSERT_TRUE(OpenScript());
    ASSERT_EQ(WriteSaveFile(kSave, "c"), 1);
    ASSERT_EQ(Set(10, 50, 60), 1);
    ASSERT_EQ(particleRun(0), 1);
    ASSERT_EQ(LoadSaveFile(kSave), LOAD_DONE);
    EXPECT_EQ(g_ParticleBack.active, 0);
    EXPECT_EQ(g_ParticleFront.active, 0);
    EXPECT_EQ(g_GameState.particleLoaded, 0);
}

}  // namespace
