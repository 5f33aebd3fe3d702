// Shared by the font and text-area tests: a game folder in a temporary directory with
// generated glyph sheets in its Data folder, and a text layer that records what it is told.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Src/bitmapfont.h"
#include "Src/message.h"
#include "Src/textarea.h"

namespace fontfixture {

// A temporary folder that becomes the current directory, with a Data folder inside.
class GameFolder {
public:
    GameFolder() {
        char tmpl[] = "/tmp/sp_font_XXXXXX";
        root_ = mkdtemp(tmpl);
        std::filesystem::create_directories(root_ / "Data");
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(root_);
    }
    ~GameFolder() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(root_, ec);
    }
    std::filesystem::path Data(const char* name) const { return root_ / "Data" / name; }
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
    std::filesystem::path old_;
};

// Sheet pixels of 16 columns of cells of glyph x glyph pixels, enough rows for count cells;
// every pixel of cell n holds stamp(n), where stamp is a small function of the cell number.
inline std::vector<uint8_t> StampedSheet(int glyph, int count, int* width, int* height,
                                         uint8_t (*stamp)(int cell, int x, int y)) {
    const int rows = (count + 15) / 16;
    *width = 16 * glyph;
    *height = rows * glyph;
    std::vector<uint8_t> px(static_cast<size_t>(*width) * *height, 0);
    for (int cell = 0; cell < rows * 16; ++cell) {
        for (int y = 0; y < glyph; ++y) {
            for (int x = 0; x < glyph; ++x) {
                px[static_cast<size_t>((cell / 16) * glyph + y) * *width + (cell % 16) * glyph + x] =
                    stamp(cell, x, y);
            }
        }
    }
    return px;
}

inline uint8_t CellNumberStamp(int cell, int, int) { return static_cast<uint8_t>(1 + cell % 255); }

// Writes the three sheets into the folder's Data; glyph is the cell size in the sheets.
inline bool WriteSheets(const GameFolder& folder, int glyph,
                        uint8_t (*stamp)(int, int, int) = CellNumberStamp) {
    const char* names[3] = {BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2};
    for (int s = 0; s < 3; ++s) {
        int w = 0, h = 0;
        std::vector<uint8_t> px = StampedSheet(glyph, CBitmapFont::GetSheetGlyphCount(s), &w, &h, stamp);
        if (!WriteGlyphSheetPng(folder.Data(names[s]).c_str(), w, h, px.data())) return false;
    }
    return true;
}

// Writes the sheets (glyph size 4) into the folder, loads g_BitmapFont from them and lays
// the message and name areas out where the message window has them, each on its link.
// Fatal failures of the steps are the caller's (ASSERT_NO_FATAL_FAILURE).
inline void LoadMessageAreas(const GameFolder& folder, CTextLayerLink* messageLink, CTextLayerLink* nameLink) {
    ASSERT_TRUE(WriteSheets(folder, 4));
    ASSERT_EQ(g_BitmapFont.Load(nullptr, BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2, 29, 29), 1);
    g_MessageText.AttachLink(&g_BitmapFont, messageLink);
    ASSERT_EQ(g_MessageText.SetArea(80, 493, 720, 594, 24, 24), 1);  // 25 x 4
    g_NameText.AttachLink(&g_BitmapFont, nameLink);
    ASSERT_EQ(g_NameText.SetArea(37, 440, 266, 469, 24, 24), 1);
}

// A text layer that records the rectangles it is told about; its surface may be null.
class RecordingLink : public CTextLayerLink {
public:
    explicit RecordingLink(CGraphic* surface = nullptr) : surface_(surface) {}
    CGraphic* GetTextSurface() override { return surface_; }
    void BeginTextRect(const RECT* rc) override { begun.push_back(*rc); }
    void TextRectDrawn(const RECT* rc) override { drawn.push_back(*rc); }
    void TextRectCleared(const RECT* rc) override { cleared.push_back(*rc); }
    std::vector<RECT> begun, drawn, cleared;

private:
    CGraphic* surface_;
};

}  // namespace fontfixture
