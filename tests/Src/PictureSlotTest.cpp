// The picture slots: loading, moving and unloading through the picture commands of an
// assembled script, the stacking of slots on layer 1, the save record, and the compositor's
// question whether pictures cover a rectangle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PictureSlotFixture.h"
#include "Src/setup_game.h"

using picturefixture::Scene;

namespace {

TEST(PictureSlot, LoadMoveAndUnloadThroughTheCommands) {
    Scene scene;
    scene.Image("bg\\day.bmp", 40, 30);
    scene.Image("night.bmp", 20, 10);
    ASSERT_TRUE(scene.OpenScript(R"(
.label main
    sys SubGrpLoad 0, "bg\\day.bmp", 0
    sys SubGrpSetPos 0, 15, -5
    sys SubGrpSetValue 0, 42
    sys SubGrpLoad 0, "night.bmp", 0
    sys SubGrpLoad 1, "missing.bmp", 0
    sys SubGrpLoad 4, "night.bmp", 0
    sys SubGrpSetPos -1, 1, 1
    sys SubGrpLoad 0, "", 0
)"));
    CSubGrp& slot = *g_SubGrps[0];

    g_ScriptEngine.Step();
    EXPECT_EQ(g_ScriptArgs[0], 1);
    EXPECT_EQ(slot.loaded, 1);
    EXPECT_EQ(slot.attached, 1);
    EXPECT_EQ(slot.name, "bg\\day.bmp");
    EXPECT_EQ(scene.LayerOrder(), std::vector<int>{0});
    RECT r;
    slot.GetRect(&r);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 30);

    g_ScriptEngine.Step();  // move: the sprite follows and stays on the layer
    slot.GetRect(&r);
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, -5);
    EXPECT_EQ(r.right, 55);
    EXPECT_EQ(scene.layer.parts.size(), 1u);

    g_ScriptEngine.Step();
    EXPECT_EQ(slot.value, 42);

    // A new image replaces the old one at the slot's position.
    g_ScriptEngine.Step();
    EXPECT_EQ(slot.name, "night.bmp");
    ASSERT_NE(scene.SpriteOf(0), nullptr);
    EXPECT_TRUE(scene.layer.Holds(scene.SpriteOf(0)));
    EXPECT_EQ(scene.layer.parts.size(), 1u);
    EXPECT_EQ(scene.SpriteOf(0)->GetX(), 15);
    EXPECT_EQ(scene.SpriteOf(0)->GetY(), -5);

    // Failures answer 0 and the script goes on.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        g_ScriptEngine.Step();
        EXPECT_EQ(g_ScriptArgs[0], 0);
    }
    EXPECT_EQ(g_SubGrps[1]->loaded, 0);
    EXPECT_EQ(g_SubGrps[1]->GetSprite(), nullptr);

    g_ScriptEngine.Step();  // the empty name unloads
    EXPECT_EQ(g_ScriptArgs[0], 1);
    EXPECT_EQ(slot.loaded, 0);
    EXPECT_EQ(slot.attached, 0);
    EXPECT_TRUE(slot.name.empty());
    EXPECT_EQ(scene.SpriteOf(0), nullptr);
    EXPECT_TRUE(scene.layer.parts.empty());
    EXPECT_EQ(slot.x, 15);  // the position stays for the next picture
    EXPECT_EQ(slot.value, 42);
}

TEST(PictureSlot, AnEmptyNameOnAnUnloadedSlotChangesNothing) {
    Scene scene;
    EXPECT_EQ(SubGrpLoad(2, "", 0), 1);
    EXPECT_EQ(SubGrpLoad(2, nullptr, 0), 1);
    EXPECT_EQ(g_SubGrps[2]->loaded, 0);
    EXPECT_EQ(g_SubGrps[2]->value, 1);
    EXPECT_TRUE(scene.layer.parts.empty());
}

TEST(PictureSlot, AFailedLoadLeavesTheSlotUnloaded) {
    Scene scene;
    scene.Image("a.bmp", 8, 8);
    ASSERT_EQ(SubGrpLoad(1, "a.bmp", 0), 1);
    EXPECT_EQ(SubGrpLoad(1, "none.bmp", 0), 0);
    EXPECT_EQ(g_SubGrps[1]->loaded, 0);
    EXPECT_EQ(g_SubGrps[1]->attached, 0);
    EXPECT_TRUE(g_SubGrps[1]->name.empty());
    EXPECT_TRUE(scene.layer.parts.empty());
}

TEST(PictureSlot, SlotsStackBelowTheHighestAttachedSlotAbove) {
    Scene scene;
    scene.Image("p.bmp", 8, 8);
    struct Step {
        int slot;
        std::vector<int> order;  // on layer 1 afterwards, bottom to top
    };
    const Step steps[] = {
        {1, {1}},
        {3, {1, 3}},        // nothing attached above: on top
        {0, {1, 0, 3}},     // below slot 3 (the highest above), not below slot 1
        {2, {1, 0, 2, 3}},  // below slot 3
        {3, {1, 0, 2, 3}},  // slot 3 again: on top again
        {1, {0, 2, 1, 3}},  // below slot 3, the highest attached above, not below slot 2
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.slot);
        ASSERT_EQ(SubGrpLoad(s.slot, "p.bmp", 0), 1);
        EXPECT_EQ(scene.LayerOrder(), s.order);
    }
}

TEST(PictureSlot, MovingAnAttachedSlotKeepsItsPlaceOnTheLayer) {
    Scene scene;
    scene.Image("p.bmp", 8, 8);
    for (int i = 0; i < SUBGRP_COUNT; ++i) ASSERT_EQ(SubGrpLoad(i, "p.bmp", 0), 1);
    ASSERT_EQ(scene.LayerOrder(), (std::vector<int>{0, 1, 2, 3}));
    for (int i = 0; i < SUBGRP_COUNT; ++i) {
        EXPECT_EQ(SubGrpSetPos(i, 100 + i, 200 + i), 1);
        EXPECT_EQ(scene.LayerOrder(), (std::vector<int>{0, 1, 2, 3})) << i;
        EXPECT_EQ(scene.SpriteOf(i)->GetX(), 100 + i);
    }
    // Scrolls move every slot from its base position.
    SaveSubGrpBasePos();
    MoveSubGrpsBy(-10, 4);
    for (int i = 0; i < SUBGRP_COUNT; ++i) {
        EXPECT_EQ(g_SubGrps[i]->x, 90 + i);
        EXPECT_EQ(scene.SpriteOf(i)->GetY(), 204 + i);
        int bx, by;
        g_SubGrps[i]->GetBasePos(&bx, &by);
        EXPECT_EQ(bx, 100 + i);
        EXPECT_EQ(by, 200 + i);
    }
    // A detached slot moves without touching the layer.
    ASSERT_EQ(g_SubGrps[2]->Detach(), 1);
    EXPECT_EQ(g_SubGrps[2]->Detach(), 0);
    SubGrpSetPos(2, 1, 1);
    EXPECT_EQ(scene.LayerOrder(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(g_SubGrps[2]->Attach(&scene.layer, nullptr), 1);
    EXPECT_EQ(g_SubGrps[2]->Attach(&scene.layer, nullptr), 0);
}

TEST(PictureSlot, DestroyingTheSlotsTakesTheirPicturesOffTheLayer) {
    Scene scene;
    scene.Image("p.bmp", 8, 8);
    ASSERT_EQ(SubGrpLoad(0, "p.bmp", 0), 1);
    ASSERT_EQ(SubGrpLoad(3, "p.bmp", 0), 1);
    DestroySubGrps();
    EXPECT_TRUE(scene.layer.parts.empty());
    for (CSubGrp* slot : g_SubGrps) EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(SubGrpLoad(0, "p.bmp", 0), 0);  // no slots: nothing to load into
    EXPECT_EQ(SubGrpCoversRect(0, 0, 800, 600), 0);
    ASSERT_EQ(CreateSubGrps(), 1);
    EXPECT_EQ(g_SubGrps[0]->value, 1);
}

TEST(PictureSlot, SaveRecordLayoutAndRoundTrip) {
    Scene scene;
    scene.Image("ev\\cg01.bmp", 8, 8);
    ASSERT_EQ(SubGrpLoad(2, "ev\\cg01.bmp", 0), 1);
    SubGrpSetPos(2, -3, 0x01020304);
    g_SubGrps[2]->SetBasePos(7, -8);
    SubGrpSetValue(2, 99);

    SubGrpSaveRecord records[SUBGRP_COUNT];
    ASSERT_EQ(SaveSubGrps(records), 1);
    EXPECT_EQ(SaveSubGrps(nullptr), 0);
    EXPECT_EQ(g_SubGrps[0]->Save(nullptr), 0);
    EXPECT_EQ(records[0].name[0], '\0');
    EXPECT_EQ(records[0].value, 1);

    uint8_t bytes[SUBGRP_SAVE_RECORD_SIZE];
    std::memset(bytes, 0xCC, sizeof bytes);
    WriteSubGrpSaveRecord(records[2], bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "ev\\cg01.bmp");
    for (size_t i = std::strlen("ev\\cg01.bmp"); i < 264; ++i) ASSERT_EQ(bytes[i], 0) << i;
    const uint8_t fields[24] = {
        0xFD, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01,  // x, y
        0x07, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF,  // base x, base y
        0x01, 0x00, 0x00, 0x00, 0x63, 0x00, 0x00, 0x00,  // attached, value
    };
    EXPECT_EQ(std::memcmp(bytes + 264, fields, sizeof fields), 0);

    SubGrpSaveRecord back;
    ASSERT_EQ(ReadSubGrpSaveRecord(bytes, sizeof bytes, &back), 1);
    EXPECT_EQ(std::memcmp(&back, &records[2], sizeof back), 0);
    EXPECT_EQ(ReadSubGrpSaveRecord(bytes, sizeof bytes - 1, &back), 0);

    // A damaged record's name ends inside its field, and nothing after the NUL survives.
    std::memset(bytes, 'A', 264);
    bytes[10] = 0;
    ASSERT_EQ(ReadSubGrpSaveRecord(bytes, sizeof bytes, &back), 1);
    EXPECT_EQ(std::string(back.name), "AAAAAAAAAA");
    for (size_t i = 10; i < 264; ++i) ASSERT_EQ(back.name[i], 0) << i;
    std::memset(bytes, 'A', 264);
    ASSERT_EQ(ReadSubGrpSaveRecord(bytes, sizeof bytes, &back), 1);
    EXPECT_EQ(std::strlen(back.name), 263u);
}

TEST(PictureSlot, NamesLongerThanTheRecordAreRefused) {
    Scene scene;
    std::string fits;  // 259 bytes in folders short enough for any file system
    while (fits.size() < 250) fits += "folder_49\\";
    fits += std::string(259 - fits.size(), 'n');
    scene.Image(fits + ".bmp", 4, 4);  // 263 bytes
    ASSERT_EQ(SubGrpLoad(0, (fits + ".bmp").c_str(), 0), 1);
    SubGrpSaveRecord record;
    ASSERT_EQ(g_SubGrps[0]->Save(&record), 1);
    EXPECT_EQ(std::string(record.name), fits + ".bmp");
    EXPECT_EQ(SubGrpLoad(1, (fits + "x.bmp").c_str(), 0), 0);
    EXPECT_EQ(g_SubGrps[1]->loaded, 0);
}

TEST(PictureSlot, CoversRectAsksEveryLoadedPicture) {
    Scene scene;
    scene.Image("p.bmp", 100, 50);
    EXPECT_EQ(SubGrpCoversRect(0, 0, 800, 600), 0);  // nothing loaded
    ASSERT_EQ(SubGrpLoad(1, "p.bmp", 0), 1);
    SubGrpSetPos(1, 200, 100);  // covers (200, 100)-(300, 150)
    struct Case {
        RECT rect;
        int covered;
    };
    const Case cases[] = {
        {{0, 0, 800, 600}, 1},
        {{299, 149, 400, 400}, 1},  // one pixel in the corner
        {{300, 100, 400, 150}, 0},  // touching the right edge
        {{0, 0, 200, 600}, 0},      // touching the left edge
        {{200, 150, 300, 200}, 0},  // below
        {{250, 120, 250, 140}, 0},  // an empty rectangle
        {{260, 140, 240, 120}, 0},  // a reversed one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect.left * 1000 + c.rect.top);
        EXPECT_EQ(SubGrpCoversRect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom), c.covered);
    }
    // Detached pictures still count; unloaded ones do not.
    g_SubGrps[1]->Detach();
    EXPECT_EQ(SubGrpCoversRect(0, 0, 800, 600), 1);
    SubGrpLoad(1, "", 0);
    EXPECT_EQ(SubGrpCoversRect(0, 0, 800, 600), 0);

    // The compositor asks the same question over the whole screen.
    SetScreenCoverQuery(nullptr);
    EXPECT_EQ(ScreenCovered(), 0);
    scene.Image("full.bmp", 800, 600);
    ASSERT_EQ(SubGrpLoad(0, "full.bmp", 0), 1);
    EXPECT_EQ(ScreenCovered(), 1);
}

}  // namespace

TEST(PictureSlotLifecycle, TheGameMakesTheSlotsAtStartAndFreesThemAtCleanup) {
    windowfixture::Game game;
    windowfixture::FakeLayer layer;
    g_Layer1 = &layer;
    game.Image("p.bmp", 8, 8);
    ASSERT_EQ(GameInitialize(), 1);
    for (CSubGrp* slot : g_SubGrps) ASSERT_NE(slot, nullptr);
    ASSERT_EQ(SubGrpLoad(0, "p.bmp", 0), 1);
    GameCleanup();
    for (CSubGrp* slot : g_SubGrps) EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(layer.parts.empty());
    GameCleanup();  // again: nothing left to free
    g_Layer1 = nullptr;
}
