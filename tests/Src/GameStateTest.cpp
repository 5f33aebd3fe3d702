/*
 * Checks that the GameState record and its stored form are the same bytes. One test fixes the
 * reset values and another the zeroed start of the global block. The others pass a record through
 * WriteGameState and ReadGameState, checking offsets and the round trip, then feed the reader
 * blocks of wrong size or without string ends.
 */
#include "Src/GameState.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/FreshProcess.h"

namespace {

uint32_t U32At(const uint8_t* p, size_t off) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more never shifts into an
    // int's sign bit. Bytes 04 03 02 01 give 0x01020304 on any host.
    return uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
}

TEST(GameState, ResetZeroesEverythingButTheTransitionTime) {
    GameState s;
    // A nonzero fill makes any byte the reset skips show up in the memcmp below.
    std::memset(&s, 0xA5, sizeof s);
    ResetGameState(&s);
    EXPECT_EQ(s.transitionTime, 750);
    EXPECT_EQ(s.captureAllLayers, 0);
    // Already checked, the one nonzero field is levelled so a single memcmp can cover the rest.
    s.transitionTime = 0;
    const GameState zero{};
    EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0);
}

// The block as the program starts, before anything has run: seen only in a process of its
// own.
TEST(GameState, GlobalStartsZeroed) {
    ExpectInAFreshProcess([] {
        const GameState zero{};
        EXPECT_EQ(std::memcmp(&g_GameState, &zero, sizeof zero), 0);
    });
}

// Each field lands at its offset in the stored block, in little-endian order.
TEST(GameState, StoredBlockHasEveryFieldAtItsOffset) {
    GameState s{};
    s.inGame = 0x01020304;
    s.skipMode = 2;
    s.autoMode = 3;
    s.captureAllLayers = 4;
    s.screenChanging = 5;
    s.syncDrawParam = 6;
    s.mode = MODE_LOG;
    s.waitState = 2;
    s.screenFillMode = 9;
    s.screenState = 3;
    s.transitionTime = 750;
    s.pendingEffect[0] = 1;
    s.pendingEffect[3] = -7;
    s.choiceCount = 8;
    std::strcpy(s.subGrpAnimName, "anim");
    s.subGrpAnimLoop = 1;
    s.scrollState = 2;
    s.scrollBase[0] = {11, 12};
    // A far element pins the stride as well as the start: 344 + 12 * 8 = 440.
    s.scrollBase[12] = {-13, 14};
    s.particleLoaded = 1;
    s.particleRunning = 1;
    s.particleCount = 300;
    s.particleParam = 77;
    std::strcpy(s.particleTexture, "snow");

    uint8_t b[GAMESTATE_SIZE];
    WriteGameState(s, b);
    struct Field {
        size_t offset;
        // Unsigned, so negatives compare by bit pattern: -7 is 0xFFFFFFF9.
        uint32_t value;
    };
    const Field fields[] = {
        {0, 0x01020304}, {4, 2},   {8, 3},   {12, 4},  {16, 5},  {20, 6},          {24, 8},
        {28, 2},         {32, 9},  {36, 3},  {40, 750}, {44, 1}, {56, uint32_t(-7)}, {60, 0},
        {64, 0},         {68, 8},  {336, 1}, {340, 2}, {344, 11}, {348, 12},       {440, uint32_t(-13)},
        {444, 14},       {448, 1}, {452, 1}, {456, 300}, {460, 77},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.offset);
        EXPECT_EQ(U32At(b, f.offset), f.value);
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 72), "anim");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 464), "snow");
    // Given the little-endian checks above, this can hold only on a little-endian host.
    EXPECT_EQ(0, std::memcmp(b, &s, sizeof s)) << "the stored block is the record's own bytes";

    GameState back;
    ASSERT_EQ(ReadGameState(b, sizeof b, &back), 1);
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

TEST(GameState, ReadRefusesAWrongSizeAndEndsUnterminatedNames) {
    // The spare byte keeps the oversized read inside the array.
    uint8_t b[GAMESTATE_SIZE + 1];
    std::memset(b, 'x', sizeof b);
    GameState out{};
    out.mode = MODE_CHOICE;
    EXPECT_EQ(ReadGameState(b, GAMESTATE_SIZE - 1, &out), 0);
    EXPECT_EQ(ReadGameState(b, GAMESTATE_SIZE + 1, &out), 0);
    EXPECT_EQ(out.mode, MODE_CHOICE) << "a refused read leaves the state alone";
    // Every number is now 0x78787878, yet the read succeeds: field values are not range-checked.
    ASSERT_EQ(ReadGameState(b, GAMESTATE_SIZE, &out), 1);
    // Only the last byte of each name gives way to the terminator.
    EXPECT_EQ(std::strlen(out.subGrpAnimName), size_t(GAMESTATE_NAME_SIZE - 1));
    EXPECT_EQ(std::strlen(out.particleTexture), size_t(GAMESTATE_NAME_SIZE - 1));
}

}  // namespace
