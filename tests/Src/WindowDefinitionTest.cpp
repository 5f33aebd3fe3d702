/*
 * These tests write window and scroll bar definition files into a temporary game folder, load them
 * through the real loader and check what comes out. A typical case creates a Game, writes images
 * and records, loads by id or by file name, then looks elements up and compares positions, return
 * values or the parts a layer holds. Loaded windows live in the global g_ObjectWindows and image
 * reference counts in g_GraphicCache, so the failure cases check those globals for leftovers. A
 * layer that windows are shown on has to outlive them or be emptied first, which decides the order
 * of the declarations.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "WindowFixture.h"

using namespace windowfixture;

namespace {

// One element as the tests compare them.
struct Shape {
    // ax and ay are absolute positions, so an element that hangs under the wrong parent or margin
    // shows up as a difference too.
    int id, type, ax, ay, w, h;
    std::string name;
    bool operator==(const Shape&) const = default;
};

// Walks the tree depth first with the parent ahead of its children, so index 0 is the root and the
// order of siblings counts in a comparison.
void Collect(CObjectWindow* e, std::vector<Shape>& out) {
    int ax, ay, w, h;
    e->GetAbsPosition(&ax, &ay);
    e->GetSize(&w, &h);
    // The name is copied into a std::string, which lets a Shape list be compared after its window
    // has been deleted.
    out.push_back({e->GetId(), e->GetType(), ax, ay, w, h, e->GetName()});
    for (CObjectWindow* c : e->GetChildren()) Collect(c, out);
}

// An id that is not registered gives an empty list. Two empty lists compare equal, so a caller
// should also check the size.
std::vector<Shape> ShapeOf(int id) {
    std::vector<Shape> out;
    if (CObjectWindow* w = GetObjectWindow(id)) Collect(w, out);
    return out;
}

TEST(WindowNames, TableAndPaths) {
    std::set<int> ids;
    for (const WindowName& w : WINDOW_NAMES) {
        // insert reports false in its second member when the id is already in the set, so a
        // duplicate fails here and names the id.
        EXPECT_TRUE(ids.insert(w.id).second) << w.id;
        EXPECT_LT(std::strlen(w.name), 32u);
    }
    EXPECT_EQ(ids.size(), 42u);
    struct Case {
        int id;
        const char* name;
    };
    const Case cases[] = {{100, "win_message"}, {102, "win_popup"}, {126, "win_save_06"},
                          {131, "win_load_01"}, {105, "win_config"}, {103, "win_log"},
                          {1204, "win_music"}, {1906, "win_cg6"}, {1911, "win_album1"},
                          {1926, "win_music6"}, {1300, "win_menu"}};
    for (const Case& c : cases) EXPECT_STREQ(GetWindowName(c.id), c.name) << c.id;
    EXPECT_EQ(GetWindowName(101), nullptr);

    // A bare name serves as both folder and file, while a name that already holds a backslash only
    // gets the extension.
    char path[64];
    ASSERT_EQ(GetWindowPath("win_config", path, sizeof path), 1);
    EXPECT_STREQ(path, "win_config\\win_config.wdd");
    ASSERT_EQ(GetWindowPath("sub\\own", path, sizeof path), 1);
    EXPECT_STREQ(path, "sub\\own.wdd");
    // The full path takes 25 characters plus the terminator, so a 10-byte buffer has to be
    // refused.
    EXPECT_EQ(GetWindowPath("win_config", path, 10), 0);
}

TEST(WindowDefinition, VersionsOneAndTwoBuildTheSameWindow) {
    Game game;
    WriteMessageWindow(game, 1);
    ASSERT_EQ(LoadObjectWindow(nullptr, 100), 100);
    std::vector<Shape> v1 = ShapeOf(100);
    // The first window is removed before the second file is loaded, so the shapes compared below
    // can only come from the version 2 load.
    DeleteObjectWindow(100);
    EXPECT_EQ(GetObjectWindow(100), nullptr);

    WriteMessageWindow(game, 2);
    ASSERT_EQ(LoadObjectWindow(nullptr, 100), 100);
    EXPECT_EQ(ShapeOf(100), v1);
    // Six shapes are the root and five elements. This check also rules out that the comparison
    // above passed on two empty lists.
    ASSERT_EQ(v1.size(), 6u);
    EXPECT_EQ(v1[2], (Shape{1100, WDD_BUTTON, 600, 460, 40, 20, "win_message\\button0.bmp"}));

    CSprite* button = GetWindowSprite(100, 1101, 0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetX(), 645);
    EXPECT_EQ(button->GetY(), 460);
    EXPECT_EQ(button->GetH(), 20);
    EXPECT_NE(GetWindowButton(100, 1101, 0), nullptr);
    EXPECT_EQ(GetWindowButton(100, 1, 0), nullptr);  // an image, not a button
    EXPECT_NE(GetWindowSprite(100, 1, 0), nullptr);
    EXPECT_EQ(GetWindowSprite(100, 100, 0), nullptr);  // a container
    EXPECT_EQ(GetWindowSprite(100, 999, 0), nullptr);
    EXPECT_EQ(GetWindowSprite(555, 1, 0), nullptr);
}

TEST(WindowDefinition, NamesAreForcedToEnd) {
    std::vector<WddRecord> records = {Record(7, WDD_CONTAINER, 0, 0, 1, 1, 0)};
    std::vector<uint8_t> bytes = WriteWddFile(2, records);
    // The records start at byte 12, after the magic, the version at byte 4 and the count at byte
    // 8. Filling the whole name field leaves no terminator in the file, so the length of 127 shows
    // that the parser sets one itself.
    std::memset(&bytes[12 + WDD_NAME_OFFSET], 'n', WDD_NAME_SIZE);
    std::vector<WddRecord> out;
    ASSERT_EQ(ParseWddFile(bytes.data(), bytes.size(), &out), 1);
    EXPECT_EQ(std::strlen(out[0].name), 127u);

    std::vector<uint8_t> sbd = WriteSbdFile(Sbd(0, 1, 2, "a", "b", "c", "d"));
    // Here the header is 8 bytes, followed by 12 bytes of integers and then the four names side by
    // side, so one memset overwrites every terminator.
    std::memset(&sbd[8 + 12], 'x', 4 * SBD_NAME_SIZE);
    SbdRecord s;
    ASSERT_EQ(ParseSbdFile(sbd.data(), sbd.size(), &s), 1);
    for (const char* n : {s.button1, s.track, s.button2, s.thumb}) EXPECT_EQ(std::strlen(n), 63u);
    // A file one byte short is refused, and so is version 2 below, although the rest of the data
    // is unchanged.
    EXPECT_EQ(ParseSbdFile(sbd.data(), sbd.size() - 1, &s), 0);
    sbd[4] = 2;
    EXPECT_EQ(ParseSbdFile(sbd.data(), sbd.size(), &s), 0);
}

TEST(WindowDefinition, DamagedDefinitionsRegisterNothing) {
    Game game;
    game.Image("img.bmp", 10, 10);
    const std::vector<WddRecord> good = {Record(120, WDD_CONTAINER, 0, 0, 100, 100, 0),
                                         Record(5, WDD_IMAGE, 1, 1, 10, 10, 120, "img.bmp")};
    // Each call changes a fresh copy of the good records, so a case differs from a loadable file
    // in one respect only.
    auto with = [&](auto change) {
        std::vector<WddRecord> r = good;
        change(r);
        return WriteWddFile(2, r);
    };
    std::vector<uint8_t> countZero = WriteWddFile(2, good);
    // The count is 2 and stored low byte first, so clearing byte 8 makes it 0.
    countZero[8] = 0;
    std::vector<uint8_t> badMagic = WriteWddFile(2, good);
    badMagic[0] = 'X';
    std::vector<uint8_t> badVersion = WriteWddFile(2, good);
    badVersion[4] = 3;
    std::vector<uint8_t> shortRead = WriteWddFile(2, good);
    shortRead.resize(shortRead.size() - 1);
    std::vector<uint8_t> hugeCount = WriteWddFile(2, good);
    // Byte 11 is the top byte of the count, which turns 2 into 0x7F000002, far more records than
    // the file holds.
    hugeCount[11] = 0x7F;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"count 0", countZero},
        {"bad magic", badMagic},
        {"version 3", badVersion},
        {"a short read", shortRead},
        {"a count beyond the file", hugeCount},
        {"an unknown type", with([](auto& r) { r[1].type = 5; })},
        {"an unknown parent", with([](auto& r) { r[1].parentId = 77; })},
        {"a missing image", with([](auto& r) { std::strcpy(r[1].name, "none.bmp"); })},
        {"a root of unknown type", with([](auto& r) { r[0].type = 0; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game.Write("bad.wdd", c.bytes);
        EXPECT_EQ(LoadWddWindow(nullptr, "bad.wdd"), -1);
        // Checked after every case, because the damage often sits in the second record, behind a
        // root that is valid by itself.
        EXPECT_TRUE(g_ObjectWindows.empty());
    }
    // The image of the element that failed is given back to the cache.
    EXPECT_EQ(g_GraphicCache->GetRefCount("img.bmp"), 0);
    // The two loaders report failure differently: -1 when loading by file name, 0 when loading by
    // id.
    EXPECT_EQ(LoadWddWindow(nullptr, "missing.wdd"), -1);
    EXPECT_EQ(LoadObjectWindow(nullptr, 4242), 0);
}

// A window whose root id is 0 cannot be told from a failure by the loader by id: it is
// refused and not kept.
TEST(WindowDefinition, ARootIdOfZeroLoadsNothingById) {
    Game game;
    game.Write("win_map\\win_map.wdd", WriteWddFile(2, {Record(0, WDD_CONTAINER, 0, 0, 100, 100, 0)}));
    EXPECT_EQ(LoadObjectWindow(nullptr, 1200), 0);
    EXPECT_TRUE(g_ObjectWindows.empty());
}

// An element that fails to load reports its image, also when its parent is unknown too.
TEST(WindowDefinition, AnElementWithABadParentAndAMissingImageLogsTheImage) {
    Game game;
    // The second record is wrong twice: parent 77 does not exist and none.bmp was never written.
    // The log has to name the image all the same.
    game.Write("bad.wdd", WriteWddFile(2, {Record(120, WDD_CONTAINER, 0, 0, 100, 100, 0),
                                           Record(5, WDD_IMAGE, 1, 1, 10, 10, 77, "none.bmp")}));
    EXPECT_EQ(LoadWddWindow(nullptr, "bad.wdd"), -1);
    EXPECT_TRUE(g_ObjectWindows.empty());
    const std::string log = game.dir.Read("ERRORLOG.TXT");
    // With a start position of 0, rfind can only match at index 0, so this tests that the log
    // begins with the text.
    EXPECT_EQ(log.rfind("ピクチャウインドウスプライト : (", 0), 0u) << log;
    EXPECT_NE(log.find(")none.bmp のロードに失敗しました。\n"), std::string::npos) << log;
}

TEST(WindowDefinition, PathsFromScriptsStayInTheDataFolder) {
    Game game;
    const std::vector<WddRecord> records = {Record(300, WDD_CONTAINER, 0, 0, 1, 1, 0)};
    // The same records go to a file outside the data folder and to one inside it. Since the inside
    // one loads as 300, the two refusals come from the path and not from the contents.
    WriteFile(game.dir.path() / "outside.wdd", WriteWddFile(2, records));
    game.Write("inside.wdd", WriteWddFile(2, records));
    EXPECT_EQ(LoadWddWindow(nullptr, "../outside.wdd"), -1);
    EXPECT_EQ(LoadWddWindow(nullptr, (game.dir.path() / "outside.wdd").c_str()), -1);
    EXPECT_EQ(LoadWddWindow(nullptr, "inside.wdd"), 300);
}

TEST(WindowDefinition, MarginsPlaceChildrenAndMoveCarriesThem) {
    Game game;
    game.Image("c.bmp", 8, 8);
    const std::vector<WddRecord> records = {
        Record(200, WDD_CONTAINER, 100, 400, 300, 100, 0, "", 5, 7, 50, 60),
        Record(1, WDD_IMAGE, 10, 20, 8, 8, 200, "c.bmp")};
    game.Write("m.wdd", WriteWddFile(2, records));
    ASSERT_EQ(LoadWddWindow(nullptr, "m.wdd"), 200);
    CSprite* child = GetWindowSprite(200, 1, 0);
    ASSERT_NE(child, nullptr);
    // The parent's position, its left or top margin and the child's own offset add up: 100 + 5 +
    // 10 = 115 and 400 + 7 + 20 = 427. After the move to (0, 0) only margin and offset remain, 15
    // and 27.
    EXPECT_EQ(child->GetX(), 115);
    EXPECT_EQ(child->GetY(), 427);
    GetObjectWindow(200)->Move(0, 0);
    EXPECT_EQ(child->GetX(), 15);
    EXPECT_EQ(child->GetY(), 27);
    int l, t, r, b;
    GetObjectWindow(200)->GetMargins(&l, &t, &r, &b);
    // The right and bottom margins are kept as read, though they play no part in the sums above.
    EXPECT_EQ(r, 50);
    EXPECT_EQ(b, 60);
}

TEST(WindowDefinition, ShowHideAndReplacingAWindow) {
    // Declared before the Game so that it is destroyed after it; windows still shown at the end of
    // the test would otherwise refer to a layer that is gone.
    FakeLayer layer;
    Game game;
    WriteMessageWindow(game);
    ASSERT_EQ(LoadObjectWindow(nullptr, 100), 100);
    CObjectWindow* window = GetObjectWindow(100);
    EXPECT_EQ(layer.parts.size(), 0u);  // hidden after loading
    ASSERT_EQ(window->Show(&layer, 1), 1);
    // Five parts for six elements, as the root container has no sprite of its own.
    EXPECT_EQ(layer.parts.size(), 5u);
    EXPECT_EQ(window->Show(&layer, 1), 1);  // twice shown, once on the layer
    EXPECT_EQ(layer.parts.size(), 5u);

    // A refresh puts the element's sprite on top.
    CSprite* log = GetWindowSprite(100, 1101, 1);
    EXPECT_EQ(layer.parts.back(), log);
    EXPECT_EQ(layer.parts.size(), 5u);

    ASSERT_EQ(window->Show(&layer, 0), 1);
    EXPECT_TRUE(layer.parts.empty());

    // Loading the id again takes the shown old window off its layer before deleting it.
    window->Show(&layer, 1);
    ASSERT_EQ(LoadObjectWindow(nullptr, 100), 100);
    EXPECT_TRUE(layer.parts.empty());
    // Pointers taken before a reload belong to the deleted window, so the new one is fetched by id
    // from here on.
    EXPECT_NE(GetObjectWindow(100), window);
    GetObjectWindow(100)->Show(&layer, 1);
    DeleteAllObjectWindows();
    EXPECT_TRUE(layer.parts.empty());
    EXPECT_TRUE(g_ObjectWindows.empty());
}

// Holds what the scroll bar tests share. Tests that need the standard bar call Build first; the
// others write their own files and leave bar null or set it themselves.
class ScrollBarTest : public ::testing::Test {
protected:
    // A bar with 10-pixel buttons, a track of 200 x 16 and a thumb of 20 x 8 (horizontal) or
    // their transposes (vertical), at (50, 60) inside a root at (0, 0).
    void Build(int vertical) {
        const bool v = vertical != 0;
        game.Button("b1.bmp", 10, 10);
        game.Button("b2.bmp", 10, 10);
        game.Image("track.bmp", v ? 16 : 200, v ? 200 : 16);
        game.Image("thumb.bmp", v ? 8 : 20, v ? 20 : 8);
        game.Write("bar.sbd", WriteSbdFile(Sbd(vertical, 31, 32, "b1.bmp", "track.bmp", "b2.bmp",
                                               "thumb.bmp")));
        // The bar's record has width and height 0, because the layout follows from the sizes of
        // its images.
        const std::vector<WddRecord> records = {Record(400, WDD_CONTAINER, 0, 0, 800, 600, 0),
                                                Record(9, WDD_SCROLLBAR, 50, 60, 0, 0, 400, "bar.sbd")};
        game.Write("bar.wdd", WriteWddFile(1, records));
        // A failed ASSERT in this helper returns from Build only, not from the test that called
        // it.
        ASSERT_EQ(LoadWddWindow(nullptr, "bar.wdd"), 400);
        // The cast is unchecked and relies on element 9 being written as WDD_SCROLLBAR above.
        bar = static_cast<CScrollBarWindow*>(GetObjectWindow(400)->FindChild(9));
        ASSERT_NE(bar, nullptr);
    }
    FakeLayer layer;  // outlives the windows shown on it
    Game game;
    // Not owned here. It points into window 400 and is invalid once that window is deleted, until
    // Build sets it again.
    CScrollBarWindow* bar = nullptr;
};

TEST_F(ScrollBarTest, HorizontalLayoutStepAndPositions) {
    Build(0);
    // The parts follow one another along the bar: button 1 at 50, the track at 50 + 10 = 60,
    // button 2 at 60 + 200 = 260. Across it the thumb is centred: 60 + (16 - 8) / 2 = 64.
    EXPECT_EQ(bar->GetButton1()->GetX(), 50);
    EXPECT_EQ(bar->GetTrack()->GetX(), 60);
    EXPECT_EQ(bar->GetButton2()->GetX(), 260);
    EXPECT_EQ(bar->GetTrack()->GetY(), 60);
    EXPECT_EQ(bar->GetThumb()->GetY(), 64);  // centred across the track
    EXPECT_EQ(bar->GetButton1()->GetId(), 31);
    EXPECT_EQ(bar->GetButton2()->GetId(), 32);

    ScrollBarSetRange(400, 9, 9);
    // The thumb can travel the track's length less its own, 200 - 20 = 180 pixels, and 180 / 9
    // gives a step of 20.
    EXPECT_FLOAT_EQ(bar->GetStep(), 20.0f);
    // Positions are clamped to 0 and the range: 12 becomes 9, which puts the thumb at 60 + 9 * 20
    // = 240, and -3 becomes 0.
    ScrollBarSetPos(400, 9, 12);
    EXPECT_EQ(ScrollBarGetPos(400, 9), 9);
    EXPECT_EQ(bar->GetThumb()->GetX(), 60 + 180);
    ScrollBarSetPos(400, 9, -3);
    EXPECT_EQ(bar->GetPos(), 0);
    EXPECT_EQ(bar->GetThumb()->GetX(), 60);

    // A step that is not whole truncates toward zero.
    bar->SetRange(7);  // 180 / 7 = 25.71...
    bar->SetPos(3);
    // 3 * 25.71 is 77.14, cut to 77. Rounding the step to 25 first would give 75, so the step has
    // to stay a float.
    EXPECT_EQ(bar->GetThumb()->GetX(), 60 + 77);
    // An unknown element and an unknown window both give -1, which no clamped position can be.
    EXPECT_EQ(ScrollBarGetPos(400, 1234), -1);
    EXPECT_EQ(ScrollBarGetPos(401, 9), -1);
}

TEST_F(ScrollBarTest, VerticalLayoutAndSteps) {
    Build(1);
    EXPECT_EQ(bar->GetTrack()->GetX(), 50);
    EXPECT_EQ(bar->GetTrack()->GetY(), 70);
    EXPECT_EQ(bar->GetButton2()->GetY(), 270);
    EXPECT_EQ(bar->GetThumb()->GetX(), 54);
    GetObjectWindow(400)->Show(&layer, 1);
    // The travel is again 200 - 20 = 180, so a range of 2 gives steps of 90 pixels.
    bar->SetRange(2);
    bar->Down();
    EXPECT_EQ(bar->GetPos(), 1);
    EXPECT_EQ(bar->GetThumb()->GetY(), 70 + 90);
    EXPECT_EQ(layer.parts.back(), bar->GetThumb());  // on top after a step
    // One more step than the range allows, and below one more than the way back needs, to show
    // that both ends hold.
    bar->Down();
    bar->Down();
    EXPECT_EQ(bar->GetPos(), 2);
    bar->Up();
    bar->Up();
    bar->Up();
    EXPECT_EQ(bar->GetPos(), 0);
    EXPECT_EQ(bar->GetThumb()->GetY(), 70);

    // Moving the window carries the thumb at its position.
    bar->SetPos(1);
    GetObjectWindow(400)->Move(0, 100);
    EXPECT_EQ(bar->GetTrack()->GetY(), 170);
    // The thumb's place is the moved track start plus position times step: 170 + 1 * 90 = 260.
    EXPECT_EQ(bar->GetThumb()->GetY(), 170 + 90);
}

TEST_F(ScrollBarTest, RangeZeroKeepsTheThumbOffTheLayer) {
    Build(0);
    GetObjectWindow(400)->Show(&layer, 1);
    // The two buttons and the track. A fresh bar has range 0 and so no thumb to show.
    EXPECT_EQ(layer.parts.size(), 3u);
    EXPECT_FALSE(layer.Holds(bar->GetThumb()));
    bar->Up();
    bar->Down();
    EXPECT_EQ(bar->GetPos(), 0);
    EXPECT_FALSE(layer.Holds(bar->GetThumb()));

    bar->SetRange(4);  // the thumb goes in just before button 2
    ASSERT_EQ(layer.parts.size(), 4u);
    auto it = layer.parts.begin();
    EXPECT_EQ(*it++, bar->GetButton1());
    EXPECT_EQ(*it++, bar->GetTrack());
    EXPECT_EQ(*it++, bar->GetThumb());
    EXPECT_EQ(*it++, bar->GetButton2());
    // A negative range counts as 0. The step is then 0 as well, and the thumb leaves the layer
    // although the bar stays shown.
    bar->SetRange(-5);
    EXPECT_EQ(bar->GetRange(), 0);
    EXPECT_FLOAT_EQ(bar->GetStep(), 0.0f);
    EXPECT_FALSE(layer.Holds(bar->GetThumb()));
    GetObjectWindow(400)->Show(&layer, 0);
    EXPECT_TRUE(layer.parts.empty());
}

// Positions and margins of a damaged definition, as any int32, put the sprites at the edge of
// the screen-position range rather than past the integer limits; a move carries them.
TEST_F(ScrollBarTest, ExtremePositionsAndMarginsStopAtTheEdgeOfThePositionRange) {
    game.Button("b1.bmp", 10, 10);
    game.Button("b2.bmp", 10, 10);
    game.Image("track.bmp", 200, 16);
    game.Image("thumb.bmp", 20, 8);
    game.Image("pic.bmp", 30, 30);
    game.Write("bar.sbd", WriteSbdFile(Sbd(0, 31, 32, "b1.bmp", "track.bmp", "b2.bmp", "thumb.bmp")));
    // Margins and offsets push the same way, so a plain int sum would overflow. Element 5 adds
    // INT32_MAX twice in x and INT32_MIN twice in y; element 7 sits one container deeper, where
    // the signs turn round.
    const std::vector<WddRecord> records = {
        Record(400, WDD_CONTAINER, 0, 0, 800, 600, 0, "", INT32_MAX, INT32_MIN),
        Record(5, WDD_IMAGE, INT32_MAX, INT32_MIN, 30, 30, 400, "pic.bmp"),
        Record(9, WDD_SCROLLBAR, INT32_MAX, 0, 0, 0, 400, "bar.sbd"),
        Record(6, WDD_CONTAINER, INT32_MIN, INT32_MAX, 0, 0, 400, "", INT32_MIN, INT32_MAX),
        Record(7, WDD_IMAGE, INT32_MIN, INT32_MAX, 30, 30, 6, "pic.bmp"),
    };
    game.Write("far.wdd", WriteWddFile(2, records));
    ASSERT_EQ(LoadWddWindow(nullptr, "far.wdd"), 400);
    CObjectWindow* root = GetObjectWindow(400);
    root->Move(30000, -30000);
    const CSprite* pic = static_cast<CPictureWindow*>(root->FindChild(5))->GetSprite();
    EXPECT_EQ(pic->GetX(), SCREEN_POS_LIMIT);
    EXPECT_EQ(pic->GetY(), -SCREEN_POS_LIMIT);
    // Element 7 is a child of container 6, so FindChild on the root has to search below the direct
    // children.
    const CSprite* deep = static_cast<CPictureWindow*>(root->FindChild(7))->GetSprite();
    EXPECT_EQ(deep->GetX(), -SCREEN_POS_LIMIT);
    EXPECT_EQ(deep->GetY(), SCREEN_POS_LIMIT);
    bar = static_cast<CScrollBarWindow*>(root->FindChild(9));
    EXPECT_EQ(bar->GetButton1()->GetX(), SCREEN_POS_LIMIT);
    // Both buttons end at the same limit: the offset of button 2 along the bar cannot carry it
    // past the edge, and neither can the thumb's position below.
    EXPECT_EQ(bar->GetButton2()->GetX(), SCREEN_POS_LIMIT);
    bar->SetRange(3);
    bar->SetPos(2);
    EXPECT_EQ(bar->GetThumb()->GetX(), SCREEN_POS_LIMIT);
    EXPECT_EQ(root->Show(&layer, 1), 1);
    root->Show(&layer, 0);
}

// A bar whose second button the layer refuses (it reaches past x 800) is not shown and
// leaves none of its parts on the layer, where its deletion would leave them dangling.
TEST_F(ScrollBarTest, ABarTheLayerRefusesLeavesNothingOnIt) {
    Build(0);
    // A local of the test body, so it is destroyed before the fixture's Game and the windows in
    // it. Nothing may still be shown on it when the test ends.
    CLayer2D screen;
    ASSERT_EQ(screen.Create(5, 800, 600, 1), 1);
    bar->SetRange(4);
    GetObjectWindow(400)->Move(600, 0);  // button 1 at 650, the track to 860, button 2 past it
    // Show reports 0 for the whole window when one element is refused, and the parts that had
    // already gone in are taken back out.
    EXPECT_EQ(GetObjectWindow(400)->Show(&screen, 1), 0);
    EXPECT_FALSE(bar->IsShown());
    EXPECT_TRUE(screen.GetParts().empty());
    EXPECT_EQ(screen.GetRegions()->HitTest(655, 5, 0), 0);  // button 1's click region went too
    DeleteObjectWindow(400);
    CDirtyRectList dirty;
    // Updating after the deletion makes the layer work through its parts, which must no longer
    // include sprites of the deleted window.
    EXPECT_EQ(screen.Update(&dirty), 1);
    // Where it fits, the same bar shows whole.
    Build(0);
    bar->SetRange(4);
    EXPECT_EQ(GetObjectWindow(400)->Show(&screen, 1), 1);
    EXPECT_EQ(screen.GetParts().size(), 4u);
    // Needed because screen goes away before the window does.
    GetObjectWindow(400)->Show(&screen, 0);
}

TEST_F(ScrollBarTest, AMissingDefinitionOrSpriteRegistersNothing) {
    game.Image("track.bmp", 200, 16);
    // Only the track image exists, so this definition parses but its buttons and thumb cannot be
    // loaded; none.sbd covers the definition that is absent altogether.
    game.Write("half.sbd", WriteSbdFile(Sbd(0, 1, 2, "b1.bmp", "track.bmp", "b2.bmp", "t.bmp")));
    for (const char* name : {"none.sbd", "half.sbd"}) {
        SCOPED_TRACE(name);
        const std::vector<WddRecord> records = {Record(401, WDD_CONTAINER, 0, 0, 1, 1, 0),
                                                Record(9, WDD_SCROLLBAR, 0, 0, 0, 0, 401, name)};
        game.Write("bar.wdd", WriteWddFile(2, records));
        EXPECT_EQ(LoadWddWindow(nullptr, "bar.wdd"), -1);
        EXPECT_TRUE(g_ObjectWindows.empty());
    }
    // The one image that does exist must not stay referenced by a bar that failed to load.
    EXPECT_EQ(g_GraphicCache->GetRefCount("track.bmp"), 0);
}

}  // namespace
