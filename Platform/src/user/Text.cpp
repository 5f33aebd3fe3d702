// The layer's own text (menu bar, menus, its message box): the Japanese Gothic face found
// through fontconfig, rendered with FreeType and blended into ARGB pixels.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <string>

#include "user/UserInternal.h"

namespace plat::user {

namespace {

// Turns UTF-8 strings into pixels or, with drawing off, into a width only. DrawText decodes one
// code point at a time, gets its glyph from GlyphOf and blends the coverage into the caller's
// buffer. One font object is shared by all calls: the face is looked up on first use, and each
// glyph is rendered once per pixel size and then kept. Without a usable face, text still has a
// width but its glyphs draw nothing.
struct Glyph {
    int left = 0, top = 0, width = 0, height = 0, advance = 0;
    std::vector<uint8_t> coverage;
};

struct Font {
    // Remembers a failed search too, so a missing font does not cost a new lookup for every glyph.
    bool tried = false;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // Entries are never erased and map nodes do not move, so pointers from GlyphOf stay valid as
    // more glyphs are added.
    std::map<std::pair<int, uint32_t>, Glyph> glyphs;  // (pixel size, code point)
};

Font& TheFont() {
    static Font* f = new Font;
    return *f;
}

std::string FindFace() {
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
    if (!pat) return path;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    // Fontconfig returns its closest match, so the path may belong to another font when the named
    // one is not installed.
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    if (match) {
        FcChar8* file = nullptr;
        // The string belongs to the match pattern and must be copied before that is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return path;
}

FT_Face Face() {
    Font& f = TheFont();
    if (!f.tried) {
        f.tried = true;
        std::string path = FindFace();
        if (!path.empty() && FT_Init_FreeType(&f.lib) == 0) {
            if (FT_New_Face(f.lib, path.c_str(), 0, &f.face) != 0) f.face = nullptr;
        }
    }
    return f.face;
}

const Glyph* GlyphOf(int px, uint32_t cp) {
    Font& f = TheFont();
    auto key = std::make_pair(px, cp);
    auto it = f.glyphs.find(key);
    if (it != f.glyphs.end()) return &it->second;
    FT_Face face = Face();
    Glyph g;
    // The face is shared between sizes, so the size is set before every load.
    if (face && FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) == 0 &&
        FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
        FT_GlyphSlot s = face->glyph;
        g.left = s->bitmap_left;
        g.top = s->bitmap_top;
        g.width = int(s->bitmap.width);
        g.height = int(s->bitmap.rows);
        // FreeType advances are in 1/64 pixel: 640 becomes 10.
        g.advance = int(s->advance.x >> 6);
        // Stored without row padding, while the source rows are pitch bytes apart, which can
        // exceed the width.
        g.coverage.resize(size_t(g.width) * g.height);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                g.coverage[size_t(y) * g.width + x] = s->bitmap.buffer[y * s->bitmap.pitch + x];
    } else {
        g.advance = px / 2;  // no face: keep the layout, draw nothing
    }
    return &f.glyphs.emplace(key, std::move(g)).first->second;
}

// The next code point of UTF-8 text (U+FFFD for a broken sequence).
uint32_t NextCodePoint(const std::string& s, size_t& i) {
    // The caller must ensure i < s.size(); at least one byte is consumed, so a loop over the text
    // always advances.
    uint8_t c = uint8_t(s[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // Keeps the payload bits of the lead byte. For E3 81 82, extra is 2, the mask is 0x0F and cp
    // starts at 3; the two following bytes make it 0xC1 and then 0x3042.
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so decoding resumes with it as a new lead byte.
        if (i >= s.size() || (uint8_t(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (uint8_t(s[i++]) & 0x3F);
    }
    return cp;
}

void Blend(uint32_t* px, uint32_t color, uint8_t a) {
    if (!a) return;
    uint32_t d = *px;
    auto mix = [&](int shift) {
        uint32_t s = (color >> shift) & 0xFF, t = (d >> shift) & 0xFF;
        // Adding 127 rounds to nearest: s 255 over t 0 at a 128 gives 32767 / 255 = 128. The
        // result is written opaque whatever alpha the pixel had.
        return ((s * a + t * (255 - a) + 127) / 255) << shift;
    };
    *px = 0xFF000000u | mix(16) | mix(8) | mix(0);
}

}  // namespace

int TextAscent(int px) {
    FT_Face face = Face();
    // Without a face the ascent is estimated: 14 for px 16.
    if (!face || FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) != 0) return px * 7 / 8;
    return int(face->size->metrics.ascender >> 6);
}

// Returns the advance width in pixels, the same whether it draws or only measures. The pitch is in
// bytes, and pixels outside width and height are clipped.
int DrawText(uint32_t* argb, int pitch, int width, int height, int x, int baseline,
             const std::string& utf8, uint32_t color, int px, bool mnemonics, bool draw) {
    int pen = x;
    bool underlineNext = false;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = NextCodePoint(utf8, i);
        if (mnemonics && cp == '&') {
            if (i < utf8.size() && utf8[i] == '&') {
                ++i;  // "&&" is one '&'
            } else {
                // A single '&' takes no space and marks the next character; at the end of the text
                // it simply vanishes.
                underlineNext = true;
                continue;
            }
        }
        const Glyph* g = GlyphOf(px, cp);
        if (draw && argb) {
            for (int gy = 0; gy < g->height; ++gy) {
                // top counts rows upward from the baseline: with baseline 20 and top 12, the first
                // row lands on 8.
                int yy = baseline - g->top + gy;
                if (yy < 0 || yy >= height) continue;
                uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(argb) + int64_t(yy) * pitch);
                for (int gx = 0; gx < g->width; ++gx) {
                    int xx = pen + g->left + gx;
                    if (xx < 0 || xx >= width) continue;
                    Blend(row + xx, color, g->coverage[size_t(gy) * g->width + gx]);
                }
            }
            if (underlineNext) FillPixels(argb, pitch, width, height, pen, baseline + 2, g->advance, 1, color);
        }
        underlineNext = false;
        pen += g->advance;
    }
    return pen - x;
}

}  // namespace plat::user
