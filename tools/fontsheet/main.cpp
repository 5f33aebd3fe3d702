// fontsheet: renders the bitmap font's three glyph sheets ("SJIS_0B.png", "SJIS_1B.png",
// "SJIS_2B.png") from a TrueType/OpenType face. Each double-byte code of the font's code table
// is drawn into its cell with the coverage values the font reads: 0 transparent, 1-127 the
// edge around the glyph (alpha twice the value), 128-255 the glyph's body.
//
//   fontsheet [-f FONTFILE] [-s SIZE] OUTDIR
//
// Without -f the Japanese Gothic face is found with fontconfig. SIZE is the glyph cell in
// pixels (29 for the game).

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Encoding.h"
#include "tools/common/GothicFace.h"
#include "Src/bitmapfont.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: fontsheet [-f FONTFILE] [-s SIZE] OUTDIR\n");
    return 2;
}

// The Unicode character of a double-byte CP932 code; 0 when it has none.
char32_t CodeToChar(unsigned char lead, unsigned char trail) {
    // The code goes through the platform's CP932 conversion to UTF-8 and is then decoded by hand.
    // For 0x82 0xA0 the UTF-8 is E3 81 82, and the three-byte branch gives 0x3000 | 0x40 | 0x02 =
    // U+3042.
    const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    const std::string utf8 = plat::Cp932ToUtf8(std::string_view(bytes, 2));
    const unsigned char* u = reinterpret_cast<const unsigned char*>(utf8.data());
    // Stays 0 when the result fits none of the forms below, which includes an empty string and a
    // single ASCII byte.
    char32_t c = 0;
    if (utf8.size() == 2 && (u[0] & 0xE0) == 0xC0) {
        c = ((u[0] & 0x1F) << 6) | (u[1] & 0x3F);
    } else if (utf8.size() == 3 && (u[0] & 0xF0) == 0xE0) {
        c = ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
    } else if (utf8.size() == 4 && (u[0] & 0xF8) == 0xF0) {
        c = ((u[0] & 0x07) << 18) | ((u[1] & 0x3F) << 12) | ((u[2] & 0x3F) << 6) | (u[3] & 0x3F);
    }
    // U+FFFD is the replacement character, so it counts as no character and Render refuses it.
    return c == 0xFFFD ? 0 : c;
}

// Borrows the face without owning it: the face must outlive the renderer's last Render call, and
// main releases it. The pixel size is set on the face itself, so a second renderer on the same
// face would change the size for the first.
class Renderer {
public:
    Renderer(FT_Face face, int size) : face_(face), size_(size), em_(std::max(1, size - 2)) {
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em_));
        // The em box sits one pixel inside the cell, leaving room for the edge; the baseline
        // divides it as the face's ascender and descender do.
        const long asc = face_->ascender;
        const long desc = -static_cast<long>(face_->descender);
        // Rounded to the nearest pixel. With a cell of 29 the em is 27; an ascender of 880 and a
        // descender of -120 give (27 * 880 + 500) / 1000 = 24, so the baseline is 25. Metrics that
        // sum to nothing put it at the bottom of the em box.
        baseline_ = 1 + (asc + desc > 0 ? static_cast<int>((em_ * asc + (asc + desc) / 2) / (asc + desc)) : em_);
    }

    // Draws the character into a cell of size x size coverage bytes; false when the face has
    // no glyph for it.
    bool Render(char32_t c, uint8_t* cell) {
        // Index 0 is the face's "missing glyph" shape, which FT_Load_Char would otherwise draw as
        // if it were the character.
        if (!c || FT_Get_Char_Index(face_, c) == 0) return false;
        if (FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return false;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        // The copy below reads one byte per pixel, which holds only for the 8-bit gray mode.
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
        std::vector<int> cover(static_cast<size_t>(size_) * size_, 0);
        // The advance is in 26.6 fixed point, 64 units to the pixel.
        const int advance = static_cast<int>(slot->advance.x >> 6);
        // Centres the advance width in the em box: with an em of 27, an advance of 13 starts at 1
        // + 7 = 8, before the glyph's own bearing. A glyph wider than the box can start left of
        // the cell, so the copy clips each pixel.
        const int left = 1 + (em_ - advance) / 2 + slot->bitmap_left;
        const int top = baseline_ - slot->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = left + static_cast<int>(col);
                const int y = top + static_cast<int>(row);
                if (x < 0 || y < 0 || x >= size_ || y >= size_) continue;
                // Rows of the bitmap are pitch bytes apart, which can be more than its width.
                cover[static_cast<size_t>(y) * size_ + x] = bm.buffer[static_cast<size_t>(row) * bm.pitch + col];
            }
        }
        for (int y = 0; y < size_; ++y) {
            for (int x = 0; x < size_; ++x) {
                const int g = cover[static_cast<size_t>(y) * size_ + x];
                uint8_t v = 0;
                if (g > 0) {
                    // Coverage 1 gives 128, 128 gives 192 and 255 gives 255, so even the faintest
                    // body pixel stays out of the edge's range.
                    v = static_cast<uint8_t>(128 + (g * 127 + 127) / 255);  // body: 128..255
                } else {
                    int e = 0;  // the edge: the strongest neighbouring coverage
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            // Neighbours are read from the raw coverage, not from the finished
                            // cell; otherwise edge pixels would grow edges of their own.
                            const int nx = x + dx, ny = y + dy;
                            if (nx >= 0 && ny >= 0 && nx < size_ && ny < size_)
                                e = std::max(e, cover[static_cast<size_t>(ny) * size_ + nx]);
                        }
                    // Coverage 1 would scale to 0 and vanish, so it is raised to 1; 255 gives 127.
                    if (e > 0) v = static_cast<uint8_t>(std::max(1, e * 127 / 255));  // edge: 1..127
                }
                // Every pixel is written, zeros too, so nothing of the previous glyph remains in a
                // reused cell.
                cell[static_cast<size_t>(y) * size_ + x] = v;
            }
        }
        return true;
    }

private:
    FT_Face face_;
    int size_;
    int em_;
    int baseline_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string fontFile;
    int size = BITMAPFONT_GLYPH_SIZE;
    std::string outDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-f" && i + 1 < argc) {
            fontFile = argv[++i];
        } else if (arg == "-s" && i + 1 < argc) {
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            // Rejects trailing characters such as "29px". The minimum of 3 leaves an em of at
            // least one pixel inside the border.
            if (!end || *end || v < 3 || v > 256) {
                std::fprintf(stderr, "fontsheet: the glyph size must be 3 to 256 pixels\n");
                return 2;
            }
            size = static_cast<int>(v);
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else if (outDir.empty()) {
            outDir = arg;
        } else {
            return Usage();
        }
    }
    if (outDir.empty()) return Usage();
    if (fontFile.empty()) fontFile = FindGothicFace();
    if (fontFile.empty()) {
        std::fprintf(stderr, "fontsheet: no Japanese face found (install fonts-ipafont-gothic or use -f)\n");
        return 1;
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The second call runs only if the first succeeded. Index 0 takes the first face of a font
    // collection.
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontFile.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "fontsheet: cannot open the face %s\n", fontFile.c_str());
        if (library) FT_Done_FreeType(library);
        return 1;
    }
    std::error_code ec;
    // With an error code this overload reports failure without throwing; a folder that could not
    // be made shows up when the sheet is written.
    std::filesystem::create_directories(outDir, ec);

    Renderer renderer(face, size);
    const char* names[3] = {BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2};
    int status = 0;
    std::vector<uint8_t> cell(static_cast<size_t>(size) * size);
    for (int s = 0; s < 3 && status == 0; ++s) {
        const int count = CBitmapFont::GetSheetGlyphCount(s);
        const int width = BITMAPFONT_CELLS_PER_ROW * size;
        // Rounds up to whole rows, so a partly filled last row still gets its full height.
        const int height = (count + BITMAPFONT_CELLS_PER_ROW - 1) / BITMAPFONT_CELLS_PER_ROW * size;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
        int missing = 0;
        // The whole code range is walked once per sheet, keeping the codes FindGlyph places on the
        // current one.
        for (int code = 0x8100; code <= 0xFFFF; ++code) {
            const unsigned char bytes[2] = {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code)};
            const GlyphPlace place = CBitmapFont::FindGlyph(bytes);
            if (place.sheet != s) continue;
            // On failure the cell may still hold the previous glyph, so the copy must be skipped;
            // the sheet's cell then stays transparent.
            if (!renderer.Render(CodeToChar(bytes[0], bytes[1]), cell.data())) {
                ++missing;
                continue;
            }
            const int cx = (place.cell % BITMAPFONT_CELLS_PER_ROW) * size;
            const int cy = (place.cell / BITMAPFONT_CELLS_PER_ROW) * size;
            for (int y = 0; y < size; ++y) {
                // Copied row by row because neighbouring rows of the cell lie a whole sheet width
                // apart in the sheet.
                std::memcpy(&pixels[static_cast<size_t>(cy + y) * width + cx], &cell[static_cast<size_t>(y) * size], size);
            }
        }
        std::vector<uint8_t> png;
        const std::filesystem::path path = std::filesystem::path(outDir) / names[s];
        std::ofstream out(path, std::ios::binary);
        if (!EncodeGlyphSheetPng(width, height, pixels.data(), png) ||
            !out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()))) {
            std::fprintf(stderr, "fontsheet: cannot write %s\n", path.c_str());
            status = 1;
            break;
        }
        std::printf("%s: %d glyphs, %dx%d pixels, %d without a glyph in the face\n", path.c_str(), count, width,
                    height, missing);
    }
    // The face goes before the library, since closing the library also releases any face still
    // open in it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return status;
}
