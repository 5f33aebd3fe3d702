// Fonts and text on device contexts: CreateFontA, the text colour and background mode,
// TextOutA and GetTextExtentPoint32A, on FreeType with faces found through fontconfig.
//
// Text arrives in Shift-JIS (code page 932) and is drawn monochrome: every pixel a glyph
// touches gets the text colour in full, none gets a blend. Into 32-bit pixels the colour
// goes in as blue, green, red with alpha 0, which is what GDI leaves there.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Encoding.h"
#include "Platform/WinBase.h"
#include "Platform/WinGdi.h"
#include "gdi/GdiObjects.h"

using namespace plat::gdi;

namespace {

// Every glyph of one font at its size: the set pixels of its monochrome bitmap.
struct Glyph {
    int left = 0, top = 0, width = 0, height = 0, advance = 0;
    std::vector<uint8_t> bits;  // width x height, 1 = set
};

std::mutex& FontLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

bool IsWindowsGothic(const std::string& face) {
    return face.empty() || face == "ＭＳ　ゴシック" || face == "ＭＳ ゴシック" || face == "MS Gothic" ||
           face == "ＭＳ Ｐゴシック" || face == "ＭＳ　Ｐゴシック" || face == "MS PGothic";
}

// The fontconfig family for a Windows face name (Shift-JIS bytes).
std::string FamilyFor(const std::string& face, DWORD pitchAndFamily) {
    // The two Japanese Gothic faces that Windows ships: fixed and proportional.
    if (face == "ＭＳ　ゴシック" || face == "ＭＳ ゴシック" || face == "MS Gothic") return "IPAGothic";
    if (face == "ＭＳ Ｐゴシック" || face == "ＭＳ　Ｐゴシック" || face == "MS PGothic")
        return "IPAPGothic";
    if (face.empty()) return (pitchAndFamily & 3) == FIXED_PITCH ? "IPAGothic" : "IPAPGothic";
    return plat::Cp932ToUtf8(face);
}

// The file and face index of the best match, or an empty path.
std::string MatchFile(const std::string& family, bool japanese, int* index) {
    std::string path;
    *index = 0;
    if (!FcInit()) return path;
    FcPattern* pat = FcPatternCreate();
    if (!pat) return path;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (japanese) {
        // Unknown faces fall back to a Japanese one, as Windows falls back for charset 128.
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("IPAGothic"));
        FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    }
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    if (match) {
        FcChar8* file = nullptr;
        int idx = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) == FcResultMatch) *index = idx;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return path;
}

class Font : public GdiObject {
public:
    Font() : GdiObject(OBJ_FONT) {}
    ~Font() override {
        std::lock_guard<std::mutex> g(FontLock());
        if (face_) FT_Done_Face(face_);
    }
    int Describe(int, void*) const override { return 0; }

    // Keeps what the face is made from; it is opened on first use, so that a DC's stock font
    // costs nothing until text is drawn.
    void Set(int height, int weight, DWORD charSet, DWORD pitchAndFamily, const std::string& face) {
        height_ = height;
        charSet_ = charSet;
        pitchAndFamily_ = pitchAndFamily;
        faceName_ = face;
        bold_ = weight >= 600;
    }

    // Opens the face and works out the pixel size and the cell metrics. Without a face the
    // font still measures (half the height per byte) but draws nothing.
    void Open() {
        if (opened_) return;
        opened_ = true;
        const int height = height_;
        const DWORD charSet = charSet_, pitchAndFamily = pitchAndFamily_;
        const std::string& face = faceName_;
        const std::string family = FamilyFor(face, pitchAndFamily);
        int index = 0;
        const std::string file = MatchFile(family, charSet == SHIFTJIS_CHARSET || family.rfind("IPA", 0) == 0, &index);
        std::lock_guard<std::mutex> lock(FontLock());
        FT_Library lib = Library();
        if (!file.empty() && lib && FT_New_Face(lib, file.c_str(), index, &face_) != 0) face_ = nullptr;

        int cell = height;
        // The Windows Gothic faces have a cell of exactly one em (a full-width character of a
        // 12-pixel font is 12 pixels wide and high); the layouts of the game's screens count
        // on it, so their stand-ins take those metrics instead of their own.
        double ascentShare = 0.86, cellPerEm = 1.0;
        if (face_ && face_->units_per_EM && !IsWindowsGothic(face)) {
            // Windows scales by the face's own line metrics (usWinAscent + usWinDescent).
            double asc = face_->ascender, desc = -double(face_->descender);
            if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2))) {
                if (os2->usWinAscent + os2->usWinDescent > 0) {
                    asc = os2->usWinAscent;
                    desc = os2->usWinDescent;
                }
            }
            if (asc + desc > 0) {
                ascentShare = asc / (asc + desc);
                cellPerEm = (asc + desc) / face_->units_per_EM;
            }
        }
        if (height == 0) cell = 16;
        int em;
        if (cell > 0) {
            em = std::max(1, int(std::lround(cell / cellPerEm)));
        } else {
            em = std::max(1, -cell);
            cell = std::max(1, int(std::lround(em * cellPerEm)));
        }
        em_ = std::min(em, 1024);
        cell = std::min(cell, 1024 * 2);
        ascent_ = int(std::lround(cell * ascentShare));
        descent_ = cell - ascent_;
        if (face_ && FT_Set_Pixel_Sizes(face_, 0, FT_UInt(em_)) != 0) {
            FT_Done_Face(face_);
            face_ = nullptr;
        }
    }

    int Ascent() {
        Open();
        return ascent_;
    }
    int CellHeight() {
        Open();
        return ascent_ + descent_;
    }

    // The glyph of a code point (cached); a missing glyph draws nothing but keeps its width.
    const Glyph& GlyphOf(uint32_t cp, bool wide) {
        Open();
        auto it = glyphs_.find(cp);
        if (it != glyphs_.end()) return it->second;
        Glyph g;
        std::lock_guard<std::mutex> lock(FontLock());
        if (face_ && FT_Load_Char(face_, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
            FT_GlyphSlot s = face_->glyph;
            g.left = s->bitmap_left;
            g.top = s->bitmap_top;
            g.width = int(s->bitmap.width);
            g.height = int(s->bitmap.rows);
            g.advance = int((s->advance.x + 32) >> 6);
            g.bits.assign(size_t(g.width) * g.height, 0);
            const bool mono = s->bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
            for (int y = 0; y < g.height; ++y) {
                const uint8_t* row = s->bitmap.buffer + ptrdiff_t(y) * s->bitmap.pitch;
                for (int x = 0; x < g.width; ++x) {
                    const bool set = mono ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
                    g.bits[size_t(y) * g.width + x] = set;
                }
            }
        } else {
            g.advance = wide ? em_ : (em_ + 1) / 2;
        }
        return glyphs_.emplace(cp, std::move(g)).first->second;
    }

    bool Bold() const { return bold_; }

private:
    FT_Face face_ = nullptr;
    int em_ = 16;
    int ascent_ = 14;
    int descent_ = 2;
    bool bold_ = false;
    bool opened_ = false;
    int height_ = 0;
    DWORD charSet_ = DEFAULT_CHARSET;
    DWORD pitchAndFamily_ = 0;
    std::string faceName_;
    std::map<uint32_t, Glyph> glyphs_;
};

// The font a DC has selected (every DC starts with the stock one).
Font* FontOf(DeviceContext* dc) {
    GdiObject* f = dc->Selected(OBJ_FONT);
    return static_cast<Font*>(f ? f : StockFont());
}

// The code points of count bytes of Shift-JIS text, each with whether it is a double-byte
// (full-width) character. A lead byte at the very end stands alone.
struct Char {
    uint32_t cp;
    bool wide;
};
std::vector<Char> Decode(const char* text, int count) {
    std::vector<Char> out;
    for (int i = 0; i < count;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int n = plat::IsCp932LeadByte(c) && i + 1 < count ? 2 : 1;
        const std::string utf8 = plat::Cp932ToUtf8(std::string_view(text + i, size_t(n)));
        // One character converts to one code point (U+FFFD when it has none).
        uint32_t cp = 0xFFFD;
        const unsigned char* u = reinterpret_cast<const unsigned char*>(utf8.data());
        if (!utf8.empty()) {
            if (u[0] < 0x80) cp = u[0];
            else if (u[0] >= 0xE0 && utf8.size() >= 3) cp = ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
            else if (u[0] >= 0xC0 && utf8.size() >= 2) cp = ((u[0] & 0x1F) << 6) | (u[1] & 0x3F);
        }
        out.push_back({cp, n == 2});
        i += n;
    }
    return out;
}

}  // namespace

namespace plat::gdi {

GdiObject* StockFont() {
    static Font* stock = [] {
        Font* f = new Font;
        f->stock = true;
        f->Set(16, FW_NORMAL, SHIFTJIS_CHARSET, VARIABLE_PITCH, "ＭＳ Ｐゴシック");
        RegisterObject(f);
        return f;
    }();
    return stock;
}

}  // namespace plat::gdi

HFONT CreateFontA(int height, int, int, int, int weight, DWORD, DWORD, DWORD, DWORD charSet,
                  DWORD, DWORD, DWORD, DWORD pitchAndFamily, LPCSTR faceName) {
    Font* f = new Font;
    // Windows keeps at most 31 bytes of the face name.
    std::string face = faceName ? std::string(faceName, strnlen(faceName, 31)) : std::string();
    f->Set(height, weight, charSet, pitchAndFamily, face);
    return static_cast<HFONT>(RegisterObject(f));
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    DeviceContext* d = LookupDC(dc);
    if (!d) return CLR_INVALID;
    const COLORREF old = d->textColor;
    d->textColor = color & 0x00FFFFFF;
    return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    DeviceContext* d = LookupDC(dc);
    if (!d) return CLR_INVALID;
    const COLORREF old = d->bkColor;
    d->bkColor = color & 0x00FFFFFF;
    return old;
}

int SetBkMode(HDC dc, int mode) {
    DeviceContext* d = LookupDC(dc);
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int old = d->bkMode;
    d->bkMode = mode;
    return old;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size) {
    DeviceContext* d = LookupDC(dc);
    if (!d || !size || count < 0 || (count > 0 && !text)) return FALSE;
    Font* font = FontOf(d);
    int64_t width = 0;
    for (const Char& c : Decode(text, count)) width += font->GlyphOf(c.cp, c.wide).advance;
    if (font->Bold() && count > 0) width += 1;
    size->cx = LONG(std::min<int64_t>(width, 0x7FFFFFFF));
    size->cy = font->CellHeight();
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
    DeviceContext* d = LookupDC(dc);
    if (!d || count < 0 || (count > 0 && !text)) return FALSE;
    if (count == 0) return TRUE;
    Font* font = FontOf(d);
    const Surface* s = d->Target();
    const std::vector<Char> chars = Decode(text, count);
    if (!s) return TRUE;  // nothing to draw into: GDI's default 1x1 bitmap takes nothing

    const uint32_t bgr = d->textColor & 0xFFFFFF;
    // COLORREF is 0x00BBGGRR; the pixel is 0xAARRGGBB with alpha 0.
    const uint32_t ink = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    const int64_t baseline = int64_t(y) + font->Ascent();
    int64_t pen = x;
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    auto touch = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
        l = std::max<int64_t>(l, 0);
        t = std::max<int64_t>(t, 0);
        r = std::min<int64_t>(r, s->width);
        b = std::min<int64_t>(b, s->height);
        if (l >= r || t >= b) return;
        minX = std::min(minX, l);
        minY = std::min(minY, t);
        maxX = std::max(maxX, r);
        maxY = std::max(maxY, b);
    };

    if (d->bkMode == OPAQUE) {
        SIZE ext{};
        GetTextExtentPoint32A(dc, text, count, &ext);
        const uint32_t b = d->bkColor & 0xFFFFFF;
        const uint32_t paper = ((b & 0xFF) << 16) | (b & 0xFF00) | ((b >> 16) & 0xFF);
        const int64_t l = std::max<int64_t>(x, 0), t = std::max<int64_t>(y, 0);
        const int64_t r = std::min<int64_t>(int64_t(x) + ext.cx, s->width);
        const int64_t bt = std::min<int64_t>(int64_t(y) + ext.cy, s->height);
        for (int64_t py = t; py < bt; ++py)
            for (int64_t px = l; px < r; ++px) s->Write(int(px), int(py), paper);
        touch(l, t, r, bt);
    }

    const int strikes = font->Bold() ? 2 : 1;  // simulated bold: drawn again one pixel on
    for (const Char& c : chars) {
        const Glyph& g = font->GlyphOf(c.cp, c.wide);
        for (int k = 0; k < strikes; ++k) {
            const int64_t gx = pen + g.left + k, gy = baseline - g.top;
            if (gx >= s->width || gy >= s->height || gx + g.width <= 0 || gy + g.height <= 0) continue;
            for (int row = 0; row < g.height; ++row) {
                const int64_t py = gy + row;
                if (py < 0 || py >= s->height) continue;
                const uint8_t* bits = g.bits.data() + size_t(row) * g.width;
                for (int col = 0; col < g.width; ++col) {
                    const int64_t px = gx + col;
                    if (!bits[col] || px < 0 || px >= s->width) continue;
                    s->Write(int(px), int(py), ink);
                }
            }
            touch(gx, gy, gx + g.width, gy + g.height);
        }
        pen += g.advance;
        if (pen > INT32_MAX) break;
    }
    if (maxX > minX) d->Drawn(RECT{LONG(minX), LONG(minY), LONG(maxX), LONG(maxY)});
    return TRUE;
}
