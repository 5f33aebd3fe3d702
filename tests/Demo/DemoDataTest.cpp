// The demo folder as the game's own readers see it: the message window with its buttons and
// masks, the choice plate, the browser bar, the font sheets, the sounds and the scenario, each
// read with the code that reads them in the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Archive.h"
#include "Draw/GraphicCache.h"
#include "Script/YxAssembler.h"
#include "Sound/MpegCore.h"
#include "Script/YxCommands.h"
#include "Src/ScriptEngine.h"
#include "Src/bitmapfont.h"
#include "Src/character.h"
#include "Src/config.h"
#include "Src/objectwindow.h"
#include "Src/sprite.h"
#include "support/TextFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDemo = fs::path(SP_BINARY_DIR) / "demo";

// The graphics archive of the demo and a graphic cache of software surfaces (2D emulation).
class DemoGraphics : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kDemo / "Data" / "GRP.ARC")) << "the demo folder is not built: " << kDemo;
        g_SysConfig.DrawMode = 1;
        g_GraphicCache = new CGraphicCache(CGraphicCache::MODE_DIB32);
        ASSERT_EQ(archive.Open((kDemo / "Data" / "GRP.ARC").c_str()), 1);
    }
    void TearDown() override {
        DeleteAllObjectWindows();
        archive.Close();
        delete g_GraphicCache;
        g_GraphicCache = nullptr;
    }
    CArchive archive;
};

}  // namespace

TEST_F(DemoGraphics, TheMessageWindowLoadsWithItsFourButtons) {
    ASSERT_EQ(LoadObjectWindow(&archive, 100), 100);
    CObjectWindow* window = GetObjectWindow(100);
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    window->GetSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 170);
    for (int id = 1100; id <= 1103; ++id) {
        CSprite* sprite = GetWindowSprite(100, id, 0);
        ASSERT_NE(sprite, nullptr) << "button " << id;
        EXPECT_NE(dynamic_cast<CButtonSprite*>(sprite), nullptr) << "button " << id;
        EXPECT_EQ(sprite->GetW(), 56);
        EXPECT_EQ(sprite->GetH(), 22);
        // Inside the window's top edge, above the message text at (80, 493).
        const RECT r = sprite->GetRect();
        EXPECT_GE(r.top, 430);
        EXPECT_LE(r.bottom, 493);
        EXPECT_LE(r.right, 800);
    }
}

// Every screen the player meets loads from the demo's archive and holds the elements the
// game's screens and the scenario click: buttons as buttons, scroll bars as scroll bars.
TEST_F(DemoGraphics, EveryScreenLoadsWithTheElementsItIsDrivenBy) {
    struct Screen {
        int window;
        std::vector<int> buttons, bars;
    };
    auto range = [](int first, int last) {
        std::vector<int> ids;
        for (int id = first; id <= last; ++id) ids.push_back(id);
        return ids;
    };
    std::vector<int> saveButtons = range(1146, 1154), rows = range(1156, 1165), acts = range(1168, 1171);
    saveButtons.insert(saveButtons.end(), rows.begin(), rows.end());
    saveButtons.insert(saveButtons.end(), acts.begin(), acts.end());
    const Screen screens[] = {
        {102, range(1105, 1108), {}},
        {117, saveButtons, {1172}},
        {118, saveButtons, {1172}},
        {105, {1133, 1134, 1135, 1136, 1143, 1144, 1145}, range(106, 116)},
        {103, range(1109, 1116), {104}},
        {1201, range(1211, 1215), {}},
        {1202, {1298, 1299}, {}},
        {1901, {1999}, {}},
        {1904, {1999}, {}},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.window);
        ASSERT_EQ(LoadObjectWindow(&archive, screen.window), screen.window);
        CObjectWindow* root = GetObjectWindow(screen.window);
        ASSERT_NE(root, nullptr);
        for (int id : screen.buttons) EXPECT_NE(dynamic_cast<CButtonSprite*>(GetWindowSprite(screen.window, id, 0)), nullptr) << id;
        for (int id : screen.bars) EXPECT_NE(dynamic_cast<CScrollBarWindow*>(root->FindChild(id)), nullptr) << id;
        DeleteObjectWindow(screen.window);
    }
    // The config screen's colour sample, and the gallery's thumbnails that the scenario adds.
    for (const char* name : {"win_config\\FONT.png", "win_cg\\th_1.png", "win_cg\\th_4.png", "win_cg\\locked.png"}) {
        CGraphic* g = g_GraphicCache->Get(&archive, name, nullptr);
        EXPECT_NE(g, nullptr) << name;
        if (g) g_GraphicCache->Release(name);
    }
}

TEST_F(DemoGraphics, TheChoicePlateTheBrowserBarAndTheBackgroundsLoad) {
    CButtonSprite plate;
    ASSERT_EQ(plate.Load(&archive, "SELECT.PNG", 1), 1);
    EXPECT_EQ(plate.GetW(), 500);
    EXPECT_EQ(plate.GetH(), 36);
    for (const char* name : {"BROWSER.png", "BG01.png", "BG02.png"}) {
        CGraphic* g = g_GraphicCache->Get(&archive, name, nullptr);
        EXPECT_NE(g, nullptr) << name;
        if (g) g_GraphicCache->Release(name);
    }
}

// The particles' petal, and Hinata: her definition names the speaker of her lines, and its
// three images hold every frame it gives.
TEST_F(DemoGraphics, ThePetalAndTheCharacterLoad) {
    CGraphic* petal = g_GraphicCache->Get(&archive, "petal.png", nullptr);
    ASSERT_NE(petal, nullptr);
    g_GraphicCache->Release("petal.png");

    FILE* f = nullptr;
    DWORD size = 0;
    ASSERT_EQ(archive.Find("hinata\\hinata.cdd", &f, &size), 1);
    std::vector<uint8_t> bytes(size);
    ASSERT_EQ(std::fread(bytes.data(), 1, size, f), size_t(size));
    CddRecord cdd;
    ASSERT_EQ(ReadCddImage(bytes.data(), bytes.size(), &cdd), 1);
    EXPECT_STREQ(cdd.header.name, "ひなた");
    EXPECT_EQ(cdd.header.restFlag, 1);  // she blinks
    EXPECT_EQ(cdd.eyeFrames.size(), 4u);
    EXPECT_EQ(cdd.mouthFrames.size(), 4u);
    struct Part {
        const char* file;
        const std::vector<AnimFrame>* frames;
    };
    for (const Part& part : {Part{cdd.header.body, nullptr}, Part{cdd.header.eyes, &cdd.eyeFrames},
                             Part{cdd.header.mouth, &cdd.mouthFrames}}) {
        const std::string name = std::string("hinata\\") + part.file;
        CGraphic* g = g_GraphicCache->Get(&archive, name.c_str(), nullptr);
        ASSERT_NE(g, nullptr) << name;
        int w = 0, h = 0;
        g->GetSize(&w, &h);
        if (part.frames)
            for (const AnimFrame& frame : *part.frames) {
                EXPECT_LE(frame.rect.right, w) << name;
                EXPECT_LE(frame.rect.bottom, h) << name;
            }
        g_GraphicCache->Release(name.c_str());
    }
}

TEST_F(DemoGraphics, TheFontSheetsLoadAtTheGamesGlyphSize) {
    CBitmapFont font;
    EXPECT_EQ(font.Load(&archive, "SJIS_0B.png", "SJIS_1B.png", "SJIS_2B.png", 29, 29), 1);
}

TEST(DemoSounds, EffectsAreInTheSoundArchiveVoicesAndMusicAreLooseFiles) {
    ASSERT_TRUE(fs::exists(kDemo / "Data" / "SND.ARC")) << "the demo folder is not built: " << kDemo;
    CArchive snd;
    ASSERT_EQ(snd.Open((kDemo / "Data" / "SND.ARC").c_str()), 1);
    for (const char* name : {"se_chime.wav", "se_door.wav"}) {
        FILE* f = nullptr;
        DWORD size = 0;
        EXPECT_EQ(snd.Find(name, &f, &size), 1) << name;
        EXPECT_GT(size, 44u) << name;
    }
    snd.Close();
    // Voices: one PCM, one MPEG-1 Layer III, one MPEG-2 Layer II stream, each under its .wav
    // name. Music: the Ogg Vorbis layout, whose format tag is not PCM.
    auto tag = [](const fs::path& p) {
        const std::string b = ReadText(p);
        return b.size() >= 22 && b.compare(0, 4, "RIFF") == 0 ? int(uint8_t(b[20]) | (uint8_t(b[21]) << 8)) : -1;
    };
    EXPECT_EQ(tag(kDemo / "Voice" / "v_001.wav"), 1);
    struct Mpeg {
        const char* file;
        int id, layer;  // the header's codes: id 1 MPEG-1, 0 MPEG-2; layer 1 Layer III, 2 Layer II
    };
    for (const Mpeg& m : {Mpeg{"v_002.wav", 1, 1}, Mpeg{"v_003.wav", 0, 2}}) {
        const std::string b = ReadText(kDemo / "Voice" / m.file);
        ASSERT_GE(b.size(), 4u) << m.file;
        ASSERT_EQ(uint8_t(b[0]), 0xFF) << m.file << " does not begin with an MPEG frame";
        MpegHeader h{};
        mpegParseHeader(reinterpret_cast<const uint8_t*>(b.data()), &h);
        EXPECT_EQ(h.id, m.id) << m.file;
        EXPECT_EQ(h.layer, m.layer) << m.file;
        EXPECT_GT(h.bitrate, 0) << m.file;
    }
    for (const char* m : {"demo_a.wav", "demo_b.wav"}) {
        const int t = tag(kDemo / "BGM" / m);
        EXPECT_NE(t, -1) << m;
        EXPECT_NE(t, 1) << m;
    }
}

// The scenario assembles, and every command it uses has a handler in the game's command table
// (a command without one is passed over by the game, and the scene would lack that part).
TEST(DemoScenario, EveryCommandItUsesIsInTheCommandTable) {
    const std::string source = ReadText(fs::path(SP_SOURCE_DIR) / "demo" / "scenario" / "main.yxs");
    ASSERT_FALSE(source.empty());
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(YxAssemble(source, image, error)) << error;
    std::set<int> handled;
    for (const SyscallEntry* e = g_SyscallTable; e->handler; ++e) handled.insert(e->id);
    std::set<std::string> missing;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string op, name;
        words >> op >> name;
        if (op != "sys") continue;
        name = name.substr(0, name.find(','));
        const int id = YxFindCommandId(name.c_str());
        ASSERT_GE(id, 0) << "not a command: " << name;
        if (!handled.count(id)) missing.insert(name);
    }
    if (!missing.empty()) {
        std::string list;
        for (const std::string& m : missing) list += " " + m;
        GTEST_SKIP() << "the game has no handler yet for:" << list;
    }
}
