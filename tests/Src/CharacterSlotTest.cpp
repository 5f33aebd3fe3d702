// The character slots: ".cdd" definitions read and refused, characters loaded and placed
// through the character commands of an assembled script, the z-order and where attaching
// puts a body on layer 2, eye rests, and the save record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PictureSlotFixture.h"
#include "Src/character.h"
#include "Src/setup_game.h"
#include "Src/appinitialize.h"
#include "Src/mainwndproc.h"
#include "support/DisplayWindow.h"
#include "Platform/TestClock.h"
#include "Draw/DirtyRect.h"

namespace {

// The right edge is left plus width and is exclusive, so Frame(4, 4, 100) is the rectangle 4,0 to
// 8,4 shown for 100 ms.
AnimFrame Frame(int left, int w, int ms) { return AnimFrame{RECT{left, 0, left + w, 4}, ms}; }

// Builds a definition in memory, ready for BuildCddImage. The record starts zeroed, so the bytes
// behind each copied name are zero as well; names must fit their 32-byte fields with the
// terminator, since strcpy checks nothing. Eye frame i starts at x = 4 * i, so six frames cover 0
// to 24 of the 32 pixel wide eyes image.
CddRecord Definition(const char* name, int eyeFrames, int restFlag, bool mouth = true) {
    CddRecord r{};
    std::strcpy(r.header.name, name);
    std::strcpy(r.header.body, "body.bmp");
    std::strcpy(r.header.eyes, eyeFrames ? "eyes.bmp" : "");
    std::strcpy(r.header.mouth, mouth ? "mouth.bmp" : "");
    r.header.bodyX = 10;
    r.header.bodyY = 20;
    r.header.eyeX = 3;
    r.header.eyeY = 4;
    r.header.mouthX = 5;
    r.header.mouthY = 6;
    r.header.restFlag = restFlag;
    for (int i = 0; i < eyeFrames; ++i) r.eyeFrames.push_back(Frame(i * 4, 4, 100));
    if (mouth)
        for (int i = 0; i < 3; ++i) r.mouthFrames.push_back(Frame(i * 4, 4, 80));
    return r;
}

// Stands in for the game's character set-up: the global layer pointer is aimed at a fake layer
// before the slots are created. One Cast at a time may live, because the slots, their order and
// the layer pointer are globals.
struct Cast : picturefixture::Scene {
    Cast() {
        g_Layer2 = &layer2;
        EXPECT_EQ(CreateCharacters(), 1);
    }
    ~Cast() {
        // The slots go while layer2 is still alive and g_Layer2 still points at it; members are
        // destroyed after this body has run.
        DestroyCharacters();
        g_Layer2 = nullptr;
    }
    // The character's folder: its definition and its three images.
    void Character(const std::string& folder, const CddRecord& cdd) {
        // The definition is stored as folder\folder.cdd, which is why the load commands below need
        // just the folder name. All three images are written even if the definition uses no mouth,
        // and their sizes match the frames: 12 pixels of mouth hold three frames of 4.
        std::vector<uint8_t> bytes;
        BuildCddImage(cdd, bytes);
        Write(folder + "\\" + folder + ".cdd", bytes);
        Image(folder + "\\body.bmp", 40, 60);
        Image(folder + "\\eyes.bmp", 32, 4);
        Image(folder + "\\mouth.bmp", 12, 4);
    }
    // Translates the sprites on layer 2 back into slot numbers, in the layer's own order. A sprite
    // that is no slot's body adds nothing to the result, so a stray part has to be looked for in
    // layer2.parts itself.
    std::vector<int> Layer2Order() const {
        std::vector<int> order;
        for (CSprite* part : layer2.parts)
            for (int i = 0; i < CHARACTER_COUNT; ++i)
                if (g_Characters[i]->GetBody() == part) order.push_back(i);
        return order;
    }
    windowfixture::FakeLayer layer2;
};

// Copies the global order into a vector so that a whole order can be compared at once. Index 0 is
// the back and index 8 the front.
std::vector<int> Order() { return std::vector<int>(g_CharacterOrder, g_CharacterOrder + CHARACTER_COUNT); }

TEST(CharacterDefinition, RoundTripAndDamagedFiles) {
    const CddRecord cdd = Definition("ヒロイン", 6, 1);
    std::vector<uint8_t> good;
    BuildCddImage(cdd, good);
    // 8 bytes ahead of the header, 156 of header, then each frame list as a 4-byte count and 20
    // bytes a frame: 164 + 4 + 120 + 4 + 60 = 352. The offsets in the damage table below depend on
    // this layout.
    ASSERT_EQ(good.size(), 8 + 156 + 4 + 6 * 20 + 4 + 3 * 20u);
    CddRecord back;
    ASSERT_EQ(ReadCddImage(good.data(), good.size(), &back), 1);
    EXPECT_STREQ(back.header.name, cdd.header.name);
    EXPECT_EQ(back.header.mouthY, 6);
    ASSERT_EQ(back.eyeFrames.size(), 6u);
    EXPECT_EQ(back.eyeFrames[5].rect.left, 20);
    EXPECT_EQ(back.mouthFrames[2].duration, 80);

    // One kind of damage: with cut set the file ends at offset and value is ignored, otherwise
    // value replaces the four bytes at offset, lowest byte first.
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        bool cut;
    };
    // Comes to 288, the offset of the mouth count; the eye count sits at 8 + 156 = 164.
    const size_t mouthCount = 8 + 156 + 4 + 6 * 20;
    // An eye count of 100 asks for 2000 bytes where 184 follow, and a mouth count of 4 asks for 80
    // where 60 follow. The huge count guards the size arithmetic: 0x7FFFFFFF * 20 wraps to -20 in
    // 32 bits, which a plain length check would let through.
    const Case cases[] = {
        {"magic", 0, 0x00444444, false},
        {"version", 4, 2, false},
        {"eye count past the end", 164, 100, false},
        {"huge eye count", 164, 0x7FFFFFFF, false},
        {"mouth count past the end", mouthCount, 4, false},
        {"short header", 100, 0, true},
        {"no mouth count", mouthCount, 0, true},
        {"short last frame", good.size() - 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so a refusal can be put down to that one change.
        std::vector<uint8_t> bytes = good;
        if (c.cut)
            bytes.resize(c.offset);
        else
            for (int i = 0; i < 4; ++i) bytes[c.offset + i] = uint8_t(c.value >> (8 * i));
        EXPECT_EQ(ReadCddImage(bytes.data(), bytes.size(), &back), 0);
    }
    // A negative count means no frames; names are cut inside their 32 bytes.
    std::vector<uint8_t> bytes = good;
    // Four 0xFF bytes are -1 as a signed 32-bit count. The file is cut right behind them, so
    // reading even one mouth frame would run past the end.
    for (int i = 0; i < 4; ++i) bytes[mouthCount + i] = 0xFF;
    bytes.resize(mouthCount + 4);
    // Fills the whole name field, leaving no terminator in the file. The reader must supply one
    // inside the field, hence a length of 31.
    std::memset(bytes.data() + 8, 'N', 32);
    ASSERT_EQ(ReadCddImage(bytes.data(), bytes.size(), &back), 1);
    EXPECT_TRUE(back.mouthFrames.empty());
    EXPECT_EQ(std::strlen(back.header.name), 31u);
}

// Each Step runs one command of the script, and a load command leaves its result in
// g_ScriptArgs[0]. The seven steps must stay in line with the seven commands, because every check
// looks at the state right after its own command.
TEST(CharacterSlot, LoadPlaceAndUnloadThroughTheCommands) {
    Cast cast;
    cast.Character("hero", Definition("Hero", 6, 1));
    ASSERT_TRUE(cast.OpenScript(R"(
.label main
    sys CharacterLoad 4, "hero"
    sys CharacterSetPos 4, 300, 400
    sys CharacterSetValue 4, 5
    sys CharacterLoad 9, "hero"
    sys CharacterLoad 3, "nobody"
    sys CharacterLoad 4, ""
    sys CharacterLoad 4, ""
)"));
    // The reference stays valid through the unload near the end: that drops the slot's sprites,
    // while the slot object itself lives until the Cast is destroyed.
    CCharacter& c = *g_Characters[4];
    g_ScriptEngine.Step();
    EXPECT_EQ(g_ScriptArgs[0], 1);
    // Fatal on failure, since the sprite pointers read below exist only in a loaded slot.
    ASSERT_EQ(c.loaded, 1);
    EXPECT_EQ(c.attached, 1);
    EXPECT_EQ(c.definitionName, "Hero");
    EXPECT_EQ(cast.Layer2Order(), std::vector<int>{4});
    ASSERT_NE(c.GetEyes(), nullptr);
    ASSERT_NE(c.GetMouth(), nullptr);
    const std::vector<CSprite*> children = {c.GetEyes(), c.GetMouth()};
    EXPECT_EQ(c.GetBody()->GetChildren(), children);
    EXPECT_EQ(c.eyeMode, 1);  // blinking from the load on
    EXPECT_EQ(c.restA, 0);
    // Half of the six eye frames. With the rest flag set, A rests on frame 0 and B on frame 3;
    // without the flag the two are exchanged.
    EXPECT_EQ(c.restB, 3);
    EXPECT_EQ(c.GetMouth()->IsLipSync(), 1);
    // The search goes by the name inside the definition, not the folder, and ignores case.
    EXPECT_EQ(FindCharacter("HERO"), &c);

    g_ScriptEngine.Step();
    // The body offset is subtracted from the position and the part offsets are added to the
    // result: x is 300 - 10 = 290, the eyes stand at 290 + 3 = 293 and the mouth at 290 + 5 = 295.
    EXPECT_EQ(c.GetBody()->GetX(), 290);
    EXPECT_EQ(c.GetBody()->GetY(), 380);
    EXPECT_EQ(c.GetEyes()->GetX(), 293);
    EXPECT_EQ(c.GetEyes()->GetY(), 384);
    EXPECT_EQ(c.GetMouth()->GetX(), 295);
    EXPECT_EQ(c.GetMouth()->GetY(), 386);
    EXPECT_EQ(cast.Layer2Order(), std::vector<int>{4});

    g_ScriptEngine.Step();
    EXPECT_EQ(c.value, 5);
    // Slot 9 lies outside 0 to 8 and the folder "nobody" does not exist; both loads answer 0, and
    // slot 3 stays unloaded.
    for (int i = 0; i < 2; ++i) {
        g_ScriptEngine.Step();
        EXPECT_EQ(g_ScriptArgs[0], 0) << i;
    }
    EXPECT_EQ(g_Characters[3]->loaded, 0);
    // This step unloads slot 4. The body leaves the layer, its pointer becomes null, and the name
    // can no longer be found.
    g_ScriptEngine.Step();
    EXPECT_EQ(g_ScriptArgs[0], 1);
    EXPECT_EQ(c.loaded, 0);
    EXPECT_TRUE(cast.layer2.parts.empty());
    EXPECT_EQ(c.GetBody(), nullptr);
    EXPECT_EQ(FindCharacter("Hero"), nullptr);
    g_ScriptEngine.Step();  // an empty name on an unloaded slot
    EXPECT_EQ(g_ScriptArgs[0], 0);
}

TEST(CharacterSlot, MoveCharacterOrderCases) {
    // The slot to move, the slot it is moved next to, and the side: above 1 puts it directly in
    // front of the reference, 0 directly behind. The expected order reads from back to front.
    struct Case {
        int reference, slot, above;
        std::vector<int> order;
    };
    // The slot is taken out before it is put back: for 7, 1, 0 that leaves 0 2 3 4 5 6 7 8, and 1
    // then goes in just behind 7. A slot given as its own reference moves one place, and stays put
    // at either end. A move that changes nothing still answers 1.
    const Case cases[] = {
        {2, 7, 1, {0, 1, 2, 7, 3, 4, 5, 6, 8}},
        {2, 7, 0, {0, 1, 7, 2, 3, 4, 5, 6, 8}},
        {8, 8, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {1, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {3, 3, 1, {0, 1, 2, 4, 3, 5, 6, 7, 8}},  // toward the front by one
        {3, 3, 0, {0, 1, 3, 2, 4, 5, 6, 7, 8}},
        {7, 1, 0, {0, 2, 3, 4, 5, 6, 1, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference * 100 + c.slot * 10 + c.above);
        // The order is global, so every case has to start again from 0 to 8.
        ResetCharacterOrder();
        EXPECT_EQ(MoveCharacterOrder(c.reference, c.slot, c.above), 1);
        EXPECT_EQ(Order(), c.order);
    }
    // A reference or a slot outside 0 to 8 is refused.
    EXPECT_EQ(MoveCharacterOrder(9, 0, 1), 0);
    EXPECT_EQ(MoveCharacterOrder(0, -1, 1), 0);
    ResetCharacterOrder();
    SetCharacterDepth(2, 0);  // to the front: swaps with the slot at position 8
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 8, 3, 4, 5, 6, 7, 2}));
    // The two functions count differently: the depth set as 0 is read back as 8, the index in the
    // order.
    EXPECT_EQ(GetCharacterDepth(2), 8);
    EXPECT_EQ(GetTopCharacter(), 2);
    EXPECT_EQ(GetCharacterAtDepth(9), 0);
}

// Slot 5 is loaded last, yet its body lands between the other two. In the order 0 to 8 the next
// slot in front of it is 6, which has nothing attached, so 7 is the neighbour it goes below.
TEST(CharacterSlot, AttachingGoesBelowTheNearestAttachedCharacterInFront) {
    Cast cast;
    cast.Character("hero", Definition("Hero", 2, 1));
    for (int slot : {2, 7}) ASSERT_EQ(CharacterLoad(slot, "hero"), 1);
    ASSERT_EQ(CharacterLoad(5, "hero"), 1);
    EXPECT_EQ(cast.Layer2Order(), (std::vector<int>{2, 5, 7}));
    // To the back, then in front of slot 7: the body moves with the order.
    EXPECT_EQ(CharacterSetOrder(5, 3, 0), 1);
    EXPECT_EQ(cast.Layer2Order(), (std::vector<int>{5, 2, 7}));
    EXPECT_EQ(CharacterSetOrder(5, 0, 7), 1);
    EXPECT_EQ(cast.Layer2Order(), (std::vector<int>{2, 7, 5}));
    // Both numbers are checked: here the target 9 is no slot, in the next call the moved slot is
    // none.
    EXPECT_EQ(CharacterSetOrder(5, 2, 9), 0);
    EXPECT_EQ(CharacterSetOrder(9, 2, 0), 0);
}

TEST(CharacterSlot, PutPlacesAtTheTopOfTheScreenAndInTheOrder) {
    Cast cast;
    cast.Character("hero", Definition("Hero", 2, 1, false));
    // A position is set beforehand to show that the put replaces both parts of it: x becomes 120
    // and y becomes 0 instead of staying 77.
    CharacterSlotSetPos(1, 50, 77);
    EXPECT_EQ(CharacterPut(1, "hero", 120, 6), 1);
    EXPECT_EQ(g_Characters[1]->x, 120);
    EXPECT_EQ(g_Characters[1]->y, 0);
    EXPECT_EQ(GetCharacterDepth(1), 6);
    EXPECT_EQ(g_Characters[1]->GetMouth(), nullptr);
    EXPECT_EQ(CharacterPut(2, "nobody", 0, 0), 1);  // whatever the load gave
    // Only here does the put answer 0: a slot number out of range is refused, while the failed
    // load above still gave 1.
    EXPECT_EQ(CharacterPut(9, "hero", 0, 0), 0);
}

// Offsets of a damaged definition, as any int32, place the parts at the edge of the
// screen-position range rather than past the integer limits.
TEST(CharacterSlot, ExtremeOffsetsPlaceThePartsAtTheEdgeOfThePositionRange) {
    Cast cast;
    CddRecord cdd = Definition("Far", 2, 1);
    cdd.header.bodyX = INT32_MIN;
    cdd.header.bodyY = INT32_MAX;
    cdd.header.eyeX = INT32_MAX;
    cdd.header.eyeY = INT32_MIN;
    cdd.header.mouthX = INT32_MIN;
    cdd.header.mouthY = INT32_MAX;
    cast.Character("far", cdd);
    // The position is given before the load, so the slot has to remember it and apply it when the
    // body is made.
    ASSERT_EQ(CharacterSlotSetPos(0, 30000, -30000), 1);
    ASSERT_EQ(CharacterSlotLoad(0, "far"), 1);
    const CCharacter& c = *g_Characters[0];
    EXPECT_EQ(c.GetBody()->GetX(), SCREEN_POS_LIMIT);   // 30000 - INT32_MIN
    EXPECT_EQ(c.GetBody()->GetY(), -SCREEN_POS_LIMIT);  // -30000 - INT32_MAX
    // The eyes start from the body's limited position, and their own offset pushes further the
    // same way, so they end at the same edge.
    EXPECT_EQ(c.GetEyes()->GetX(), SCREEN_POS_LIMIT);
    EXPECT_EQ(c.GetEyes()->GetY(), -SCREEN_POS_LIMIT);
    // The mouth offset pulls back from the edge. Had it been added to the body's unlimited x of
    // 30000 + 2147483648, the result would be 30000 again; the expected value shows that the
    // limited x is the base.
    EXPECT_EQ(c.GetMouth()->GetX(), SCREEN_POS_LIMIT + int64_t(INT32_MIN));
    EXPECT_EQ(c.GetMouth()->GetY(), -SCREEN_POS_LIMIT + int64_t(INT32_MAX));
    // The rectangle still has the image's width of 40, so its right edge did not wrap.
    const RECT r = c.GetBody()->GetRect();
    EXPECT_EQ(r.right - r.left, 40);
    EXPECT_EQ(c.x, 30000);  // the slot keeps the position the script gave
}

// Without the rest flag the load leaves the eyes in mode 2 rather than blinking, and SetBlink is
// refused for on and off alike. Rest commands still work.
TEST(CharacterSlot, EyesWithoutRestFlagNeverBlinkByCommand) {
    Cast cast;
    cast.Character("calm", Definition("Calm", 6, 0));
    ASSERT_EQ(CharacterLoad(0, "calm"), 1);
    CCharacter& c = *g_Characters[0];
    EXPECT_EQ(c.restA, 3);
    EXPECT_EQ(c.restB, 0);
    EXPECT_EQ(c.eyeMode, 2);
    EXPECT_EQ(c.IsBlinkPlaying(), 0);
    EXPECT_EQ(c.SetBlink(1), 0);
    EXPECT_EQ(c.SetBlink(0), 0);
    EXPECT_EQ(CharacterEyeOp(0, 1), 1);  // rest on frame E / 2
    EXPECT_EQ(c.eyeMode, 3);
    // IsBlinkPlaying also answers 1 after a rest command, so it does not by itself mean that the
    // eyes are in mode 1.
    EXPECT_EQ(c.IsBlinkPlaying(), 1);
    // Operation 7 still answers 1; the slot number is what makes the call fail, as the next line
    // shows.
    EXPECT_EQ(CharacterEyeOp(0, 7), 1);
    EXPECT_EQ(CharacterEyeOp(9, 1), 0);
    c.SetEyeFrame(5);
    EXPECT_EQ(c.GetEyes()->GetFrame(), 5);
    c.SetEyeFrame(6);  // outside: nothing
    EXPECT_EQ(c.GetEyes()->GetFrame(), 5);
}

TEST(CharacterSlot, SaveRecordAndOrderBlock) {
    Cast cast;
    cast.Character("hero", Definition("Hero", 2, 1));
    ASSERT_EQ(CharacterLoad(3, "hero"), 1);
    CharacterSetPos(3, -1, 2);
    CharacterSetValue(3, 9);
    CharacterSaveRecord records[CHARACTER_COUNT];
    ASSERT_EQ(SaveCharacters(records), 1);
    uint8_t bytes[CHARACTER_SAVE_RECORD_SIZE];
    WriteCharacterSaveRecord(records[3], bytes);
    // The record keeps the folder name passed to the load, not the "Hero" of the definition, as
    // the folder is what a later load needs.
    EXPECT_STREQ(reinterpret_cast<char*>(bytes), "hero");
    // x = -1 and y = 2 as little-endian 32-bit values, side by side from offset 264.
    const uint8_t fields[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(bytes + 264, fields, 8), 0);
    EXPECT_EQ(bytes[280], 1);  // attached
    EXPECT_EQ(bytes[284], 9);  // value
    EXPECT_EQ(bytes[288], 1);  // the eyes blink
    CharacterSaveRecord back;
    ASSERT_EQ(ReadCharacterSaveRecord(bytes, sizeof bytes, &back), 1);
    // Compares the whole structure, bytes behind the name included, so reading must rebuild every
    // byte that saving set.
    EXPECT_EQ(std::memcmp(&back, &records[3], sizeof back), 0);
    EXPECT_EQ(ReadCharacterSaveRecord(bytes, sizeof bytes - 1, &back), 0);

    MoveCharacterOrder(0, 8, 0);
    int32_t order[CHARACTER_COUNT];
    SaveCharacterOrder(order);
    // Reset in between, so that the order checked next can come only from the loaded block.
    ResetCharacterOrder();
    LoadCharacterOrder(order);
    EXPECT_EQ(Order(), (std::vector<int>{8, 0, 1, 2, 3, 4, 5, 6, 7}));
    // A damaged order block (not the nine slots once each) leaves the order 0 to 8.
    order[0] = 1;
    LoadCharacterOrder(order);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The block is now 42, 0, 1 to 7: no slot is repeated, but 42 is not a slot, and that too
    // brings back the order 0 to 8.
    order[0] = 42;
    LoadCharacterOrder(order);
    EXPECT_EQ(GetBottomCharacter(), 0);
}

TEST(CharacterSlotLifecycle, TheGameMakesTheSlotsAtStartAndFreesThemAtCleanup) {
    windowfixture::Game game;
    ASSERT_EQ(GameInitialize(), 1);
    for (CCharacter* c : g_Characters) ASSERT_NE(c, nullptr);
    // Cleanup must also null the pointers, since the globals outlast the game.
    GameCleanup();
    for (CCharacter* c : g_Characters) EXPECT_EQ(c, nullptr);
}

}  // namespace

namespace {

TEST(CharacterSlot, TheSpeakerStopsBlinkingAndMovesItsMouth) {
    Cast cast;
    cast.Character("hero", Definition("ＨＥＲＯ", 2, 1));
    ASSERT_EQ(CharacterLoad(0, "hero"), 1);
    ASSERT_EQ(CharacterLoad(6, "hero"), 1);
    CCharacter& c = *g_Characters[6];
    ASSERT_EQ(c.IsBlinkPlaying(), 1);
    // Slots 0 and 6 share this name and the higher slot wins, so lip sync starts on 6 and leaves 0
    // alone.
    EXPECT_EQ(FindCharacter("ＨＥＲＯ"), &c);  // the last of several
    CharacterStartLipSync("ＨＥＲＯ");
    EXPECT_EQ(c.eyeMode, 2);
    EXPECT_EQ(c.IsMouthPlaying(), 1);
    EXPECT_EQ(IsAnyMouthPlaying(), 1);
    EXPECT_EQ(g_Characters[0]->IsMouthPlaying(), 0);
    // A speaker without a slot changes nothing. Blinking is then switched on again for the slots
    // as a group, not through the speaker's name.
    CharacterStartLipSync("nobody");
    StartCharacterBlinks();
    EXPECT_EQ(c.eyeMode, 1);
}

}  // namespace

namespace {

TEST(CharacterSlot, ARestDuringThePauseBetweenBlinksGoesToTheRestFrame) {
    // Declared before the Cast so that the test clock is in place for the first blink pause and
    // outlives the sprites that read the time.
    plat::TestClock clock;
    Cast cast;
    cast.Character("hero", Definition("Hero", 6, 1));  // rest frames A 0, B 3
    ASSERT_EQ(CharacterLoad(0, "hero"), 1);
    CCharacter& c = *g_Characters[0];
    CAnimSprite* eyes = c.GetEyes();
    ASSERT_GT(eyes->GetBlinkWait(), 0);  // the first pause runs
    // The rest must also cancel the running pause; with a wait left over, the eyes would not move
    // until it had run out.
    c.EyeRestB();
    EXPECT_EQ(c.eyeMode, 4);
    EXPECT_EQ(eyes->GetBlinkWait(), 0);
    CDirtyRectList dirty;
    // Eye frames last 100 ms, so ten steps are more than enough to get from frame 0 to frame 3.
    // The extra steps prove that the eyes stop there.
    for (int i = 0; i < 10; ++i) {
        clock.Advance(100);
        eyes->Update(&dirty, nullptr, nullptr);
    }
    EXPECT_EQ(eyes->GetFrame(), 3);
    EXPECT_EQ(eyes->IsPlaying(), 0);

    // The pause between blinks holds while the window is inactive.
    EXPECT_EQ(IsCharacterBlinkTimerPaused(), 0);
    PauseCharacterBlinkTimers();
    EXPECT_EQ(IsCharacterBlinkTimerPaused(), 1);
    ResumeCharacterBlinkTimers();
    EXPECT_EQ(IsCharacterBlinkTimerPaused(), 0);
}

}  // namespace

namespace {

TEST(CharacterSlot, BlinkingStandsStillWhileTheWindowIsInactive) {
    plat::TestClock clock;
    Cast cast;
    cast.Character("hero", Definition("Hero", 2, 1));
    ASSERT_EQ(CharacterLoad(0, "hero"), 1);
    HMENU menu = nullptr;
    HWND window = MakeDisplayWindow(&menu);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(CreateDisplay(window, nullptr, menu, 1, 0), 1);
    // A wParam of 0 means the window became inactive, 1 that it became active.
    OnActivate(window, WM_ACTIVATE, 0, 0);
    EXPECT_EQ(g_Characters[0]->IsBlinkTimerPaused(), 1);
    OnActivate(window, WM_ACTIVATE, 0, 0);  // already paused: not paused twice
    // One activation undoes two deactivations, so the pause is a state and not a counter.
    OnActivate(window, WM_ACTIVATE, 1, 0);
    EXPECT_EQ(g_Characters[0]->IsBlinkTimerPaused(), 0);
    OnActivate(window, WM_ACTIVATE, 1, 0);
    EXPECT_EQ(g_Characters[0]->IsBlinkTimerPaused(), 0);
    // The display is deleted while its window still exists, and the global is cleared for the next
    // test.
    delete g_Display;
    g_Display = nullptr;
    DestroyWindow(window);
}

}  // namespace
