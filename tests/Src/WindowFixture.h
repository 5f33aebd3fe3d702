// Shared by the window, sprite and message tests: a game folder with generated images, button
// masks and window definitions in its Data folder, a graphic cache in the 2D emulation's
// mode, and a layer that records the sprites it holds.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "Draw/GraphicCache.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/objectwindow.h"
#include "Src/regionmap.h"
#include "Src/sprite.h"
#include "support/BmpFile.h"
#include "support/TempDir.h"

namespace windowfixture {

// The game folder and a graphic cache for the life of the object: software images for the
// 2D emulation (draw mode 1, the default here), Direct3D images for draw mode 0.
class Game {
public:
    explicit Game(int drawMode = 1) {
        g_SysConfig.DrawMode = drawMode;
        g_GraphicCache = new CGraphicCache(drawMode == 0 ? CGraphicCache::MODE_D3DIMAGE
                                                         : CGraphicCache::MODE_DIB32);
    }
    ~Game() {
        DeleteAllObjectWindows();
        delete g_GraphicCache;
        g_GraphicCache = nullptr;
    }
    std::filesystem::path Data(const std::string& name) const {
        std::string n = name;
        std::replace(n.begin(), n.end(), '\\', '/');
        return dir.path() / "Data" / n;
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        WriteFile(Data(name), bytes);
    }
    // An opaque image of w x h whose pixel encodes its row (for band checks).
    void Image(const std::string& name, int w, int h) const {
        Write(name, MakeBmp(w, h, 24, [](int, int y) { return 0xFF000000u | uint32_t(y); }));
    }
    // A button image of four bands of w x band and a full mask of mw x mh (the band's size
    // when not given).
    void Button(const std::string& name, int w, int band, int mw = -1, int mh = -1) const {
        Image(name, w, band * 4);
        if (mw < 0) mw = w;
        if (mh < 0) mh = band;
        std::vector<uint8_t> mask(size_t(mw) * mh, 1);
        Write(CButtonSprite::MaskName(name.c_str()), WriteMaskBitmap(mask.data(), mw, mh));
    }

    TempDir dir;
};

// A layer that keeps its parts in order and nothing else.
class FakeLayer : public CLayer {
public:
    int AddObject(CSprite* before, CSprite* part) override {
        if (!part) return 0;
        auto at = before ? std::find(parts.begin(), parts.end(), before) : parts.end();
        if (before && at == parts.end()) return 0;
        parts.insert(at, part);
        return 1;
    }
    CSprite* RemoveObject(CSprite* part) override {
        auto at = std::find(parts.begin(), parts.end(), part);
        if (at == parts.end()) return nullptr;
        at = parts.erase(at);
        return at == parts.end() ? nullptr : *at;
    }
    bool Holds(const CSprite* part) const {
        return std::find(parts.begin(), parts.end(), part) != parts.end();
    }
    std::list<CSprite*> parts;
};

inline WddRecord Record(int id, int type, int x, int y, int w, int h, int parent,
                        const char* name = "", int ml = 0, int mt = 0, int mr = 0, int mb = 0) {
    return MakeWddRecord(id, type, x, y, w, h, parent, name, ml, mt, mr, mb);
}

inline SbdRecord Sbd(int vertical, int id1, int id2, const char* b1, const char* track,
                     const char* b2, const char* thumb) {
    SbdRecord s{};
    s.vertical = vertical;
    s.button1Id = id1;
    s.button2Id = id2;
    std::strncpy(s.button1, b1, sizeof s.button1 - 1);
    std::strncpy(s.track, track, sizeof s.track - 1);
    std::strncpy(s.button2, b2, sizeof s.button2 - 1);
    std::strncpy(s.thumb, thumb, sizeof s.thumb - 1);
    return s;
}

// The message window as the game loads it at start: a frame image and the four system
// buttons, in "win_message\win_message.wdd".
inline void WriteMessageWindow(const Game& game, int version = 2) {
    game.Image("win_message\\frame.bmp", 800, 150);
    const int ids[4] = {1100, 1101, 1102, 1103};
    std::vector<WddRecord> records = {Record(100, WDD_CONTAINER, 0, 450, 800, 150, 0)};
    records.push_back(Record(1, WDD_IMAGE, 0, 0, 800, 150, 100, "win_message\\frame.bmp"));
    for (int i = 0; i < 4; ++i) {
        std::string name = "win_message\\button" + std::to_string(i) + ".bmp";
        game.Button(name, 40, 20);
        records.push_back(Record(ids[i], WDD_BUTTON, 600 + 45 * i, 10, 40, 20, 100, name.c_str()));
    }
    game.Write("win_message\\win_message.wdd", WriteWddFile(version, records));
}

}  // namespace windowfixture
