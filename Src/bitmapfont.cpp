/*
 * Draws two-byte Shift-JIS characters from three palette PNG sheets whose pixel values hold edge
 * and body strength rather than colours. Load reads the sheets through LoadSheet and DecodeSheet
 * into m_sheets and has to succeed before anything can be drawn. DrawChar then takes a code
 * through FindGlyph to a sheet and cell, clips that cell to sheet and target, and turns each value
 * into a colour with the table from Colours. The range tables, SJIS_SHEETS and the sheet images
 * must agree in order, since a cell number is simply the count of codes listed before it.
 */
#include "Src/bitmapfont.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "Base/Archive.h"
#include "Draw/Blit.h"
#include "Draw/Graphic.h"
#include "Platform/Crt.h"
#include "Platform/WinTypes.h"

CBitmapFont g_BitmapFont;

// ---- the code table ---------------------------------------------------------------------------

namespace {

// Read in pairs of first and last. A lead range comes first, then its trail ranges up to a 0, 0
// pair; a 0, 0 where a lead range would stand ends the table. FindGlyph numbers the cells in this
// order, so a changed range shifts the cells after it.
const unsigned char kSheet0Ranges[] = {
    0x81, 0x81, 0x40, 0x7E, 0x80, 0xAC, 0xB8, 0xBF, 0xC8, 0xCE, 0xDA, 0xE8, 0xF0, 0xF7, 0xFC, 0xFC, 0, 0,
    0x82, 0x82, 0x4F, 0x58, 0x60, 0x79, 0x81, 0x9A, 0x9F, 0xF1, 0, 0,
    0x83, 0x83, 0x40, 0x7E, 0x80, 0x96, 0x9F, 0xB6, 0xBF, 0xD6, 0, 0,
    0x84, 0x84, 0x40, 0x60, 0x70, 0x7E, 0x80, 0x91, 0x9F, 0xBE, 0, 0,
    0, 0,
};

const unsigned char kSheet1Ranges[] = {
    0x88, 0x88, 0x9F, 0xFC, 0, 0,
    0x89, 0x97, 0x40, 0x7E, 0x80, 0xFC, 0, 0,
    0x98, 0x98, 0x40, 0x72, 0, 0,
    0, 0,
};

const unsigned char kSheet2Ranges[] = {
    0x98, 0x98, 0x9F, 0xFC, 0, 0,
    0x99, 0x9F, 0x40, 0x7E, 0x80, 0xFC, 0, 0,
    0xE0, 0xE9, 0x40, 0x7E, 0x80, 0xFC, 0, 0,
    0xEA, 0xEA, 0x40, 0x7E, 0x80, 0xA4, 0, 0,
    0xED, 0xED, 0x40, 0x7E, 0x80, 0xFC, 0, 0,
    0xEE, 0xEE, 0x40, 0x7E, 0x80, 0xEC, 0xEF, 0xFC, 0, 0,
    0, 0,
};

// Trails per lead of the trail ranges starting at p (up to their ending pair); p moves past
// that ending pair.
int TrailsPerLead(const unsigned char*& p) {
    int count = 0;
    while (p[0] != 0 || p[1] != 0) {
        count += p[1] - p[0] + 1;
        p += 2;
    }
    p += 2;
    return count;
}

}  // namespace

// The row number is also the index into m_sheets and the place of the name in Load. firstLead and
// lastLead are a quick test that has to span the ranges beside it. Two rows share lead 0x98, and
// the null ranges of the last row end the search in FindGlyph.
const SjisSheet SJIS_SHEETS[4] = {
    {0x81, 0x84, kSheet0Ranges},
    {0x88, 0x98, kSheet1Ranges},
    {0x98, 0xEE, kSheet2Ranges},
    {0, 0, nullptr},
};

// Counts the codes listed ahead of this one. For 0x89 0x80 in sheet 1, the group for lead 0x88
// adds 94, the lead offset is 0, and the trails 0x40-0x7E add 63, so the cell is 94 + 0 + 63 + 0 =
// 157. Both bytes are read, so code must hold two.
GlyphPlace CBitmapFont::FindGlyph(const unsigned char code[2]) {
    const int lead = code[0];
    const int trail = code[1];
    for (int s = 0; SJIS_SHEETS[s].ranges; ++s) {
        const SjisSheet& sheet = SJIS_SHEETS[s];
        if (lead < sheet.firstLead || lead > sheet.lastLead) continue;
        int count = 0;
        const unsigned char* p = sheet.ranges;
        while (p[0] != 0 || p[1] != 0) {
            const int firstLead = p[0];
            const int lastLead = p[1];
            p += 2;
            const unsigned char* trails = p;
            const int perLead = TrailsPerLead(p);  // p now at the next lead range
            if (lead < firstLead || lead > lastLead) {
                count += (lastLead - firstLead + 1) * perLead;
                continue;
            }
            int before = 0;
            for (const unsigned char* t = trails; t[0] != 0 || t[1] != 0; t += 2) {
                if (trail >= t[0] && trail <= t[1]) {
                    return {s, count + (lead - firstLead) * perLead + before + (trail - t[0])};
                }
                before += t[1] - t[0] + 1;
            }
            // The lead fitted but the trail did not; the search goes on, as a later group or sheet
            // may list it: 0x98 0x9F is absent from sheet 1 and is cell 0 of sheet 2.
            count += (lastLead - firstLead + 1) * perLead;
        }
    }
    return {BITMAPFONT_NO_SHEET, 0};
}

int CBitmapFont::GetSheetGlyphCount(int sheet) {
    if (sheet < 0 || sheet >= BITMAPFONT_NO_SHEET) return 0;
    // Sheet 1 gives 1 x 94 + 15 x 188 + 1 x 51 = 2965.
    int count = 0;
    const unsigned char* p = SJIS_SHEETS[sheet].ranges;
    while (p[0] != 0 || p[1] != 0) {
        const int leads = p[1] - p[0] + 1;
        p += 2;
        count += leads * TrailsPerLead(p);
    }
    return count;
}

// ---- loading ----------------------------------------------------------------------------------

namespace {

// libpng reads through this: never more than the sheet's bytes (an archive entry shares its
// stream with everything after it), and a short read is a decoding error.
struct SheetSource {
    FILE* file;
    uint64_t left;
};

void ReadSheetBytes(png_structp png, png_bytep out, png_size_t n) {
    SheetSource* src = static_cast<SheetSource*>(png_get_io_ptr(png));
    // The limit is tested before the read, so the stream is not moved past the entry; png_error
    // does not return.
    if (n > src->left || fread(out, 1, n, src->file) != n) {
        png_error(png, "sheet data ends early");
    }
    src->left -= n;
}

// libpng requires an error handler that does not return, so this jumps to the setjmp in
// DecodeSheet.
void SheetError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void SheetWarning(png_structp, png_const_charp) {}

// Decodes one sheet from size bytes of file. A libpng error returns here through setjmp,
// so this function holds only plain data and frees by hand on every path.
int DecodeSheet(FILE* file, uint64_t size, GlyphSheet* out) {
    unsigned char signature[8];
    if (size < sizeof signature || fread(signature, 1, sizeof signature, file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        return 0;
    }
    SheetSource src = {file, size - sizeof signature};

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, SheetError, SheetWarning);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 0;
    }
    // volatile because both are set after setjmp and read after a longjmp, where an ordinary local
    // would have an indeterminate value. Null until then, so an early error frees nothing.
    uint8_t* volatile pixels = nullptr;
    uint8_t** volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        free(rows);
        free(pixels);
        return 0;
    }
    png_set_read_fn(png, &src, ReadSheetBytes);
    png_set_sig_bytes(png, sizeof signature);
    png_set_user_limits(png, BITMAPFONT_MAX_SHEET_SIDE, BITMAPFONT_MAX_SHEET_SIDE);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // DrawChar uses each byte as an index into 256 colours, so one byte per pixel is required, and
    // the palette's own colours are not used.
    if (bitDepth != 8 || colorType != PNG_COLOR_TYPE_PALETTE || width == 0 || height == 0 ||
        width > BITMAPFONT_MAX_SHEET_SIDE || height > BITMAPFONT_MAX_SHEET_SIDE) {
        png_error(png, "not an 8-bit palette sheet");
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Dividing the limit avoids the product, which might overflow before it could be compared.
    if (rowBytes < width || rowBytes > BITMAPFONT_MAX_SHEET_BYTES / height) {
        png_error(png, "sheet too large");
    }
    pixels = static_cast<uint8_t*>(malloc(rowBytes * static_cast<size_t>(height)));
    rows = static_cast<uint8_t**>(malloc(sizeof(uint8_t*) * static_cast<size_t>(height)));
    if (!pixels || !rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + static_cast<size_t>(y) * rowBytes;
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);

    out->width = static_cast<int32_t>(width);
    out->height = static_cast<int32_t>(height);
    out->rowBytes = static_cast<int32_t>(rowBytes);
    out->rows = rows;
    out->pixels = pixels;
    return 1;
}

void FreeSheet(GlyphSheet* sheet) {
    // A zeroed sheet passes through unharmed, since free accepts null, and the memset makes a
    // second call harmless.
    free(sheet->rows);
    free(sheet->pixels);
    memset(sheet, 0, sizeof *sheet);
}

}  // namespace

CBitmapFont::CBitmapFont() : m_glyphWidth(0), m_glyphHeight(0) { memset(m_sheets, 0, sizeof m_sheets); }

CBitmapFont::~CBitmapFont() { Release(); }

int CBitmapFont::LoadSheet(CArchive* archive, const char* name, GlyphSheet* out) {
    if (!name || !out) return 0;
    FILE* file = nullptr;
    uint64_t size = 0;
    bool loose = false;
    DWORD entrySize = 0;
    // The archive comes first; a loose file in ./Data is used when the name is not found or there
    // is no archive. The archive's stream is not closed here, the loose file is.
    if (archive && archive->Find(name, &file, &entrySize)) {
        size = entrySize;
    } else {
        char path[MAX_PATH + 16];
        snprintf(path, sizeof path, "./Data/%s", name);
        file = fopen(path, "rb");
        if (!file) return 0;
        loose = true;
        if (fseek(file, 0, SEEK_END) != 0) {
            fclose(file);
            return 0;
        }
        const long end = ftell(file);
        if (end < 0 || fseek(file, 0, SEEK_SET) != 0) {
            fclose(file);
            return 0;
        }
        size = static_cast<uint64_t>(end);
    }
    GlyphSheet sheet;
    memset(&sheet, 0, sizeof sheet);
    const int ok = DecodeSheet(file, size, &sheet);
    if (loose) fclose(file);
    if (!ok) return 0;
    // Only a complete decode replaces the old sheet, so a failure leaves out as it was.
    FreeSheet(out);
    *out = sheet;
    return 1;
}

int CBitmapFont::Load(CArchive* archive, const char* sheet0, const char* sheet1, const char* sheet2,
                      int glyphWidth, int glyphHeight) {
    // Tested before Release, so bad arguments keep the loaded font, while a sheet that fails later
    // leaves the font empty.
    if (!sheet0 || !sheet1 || !sheet2 || glyphWidth <= 0 || glyphHeight <= 0) return 0;
    Release();
    const char* names[3] = {sheet0, sheet1, sheet2};
    for (int i = 0; i < 3; ++i) {
        if (!LoadSheet(archive, names[i], &m_sheets[i])) {
            Release();
            return 0;
        }
    }
    m_glyphWidth = glyphWidth;
    m_glyphHeight = glyphHeight;
    return 1;
}

void CBitmapFont::Release() {
    for (GlyphSheet& sheet : m_sheets) FreeSheet(&sheet);
    m_glyphWidth = 0;
    m_glyphHeight = 0;
}

void CBitmapFont::GetGlyphSize(int* w, int* h) const {
    if (w) *w = m_glyphWidth;
    if (h) *h = m_glyphHeight;
}

const GlyphSheet* CBitmapFont::GetSheet(int sheet) const {
    return (sheet >= 0 && sheet < BITMAPFONT_NO_SHEET) ? &m_sheets[sheet] : nullptr;
}

// ---- drawing ----------------------------------------------------------------------------------

const uint32_t* CBitmapFont::Colours(int r, int g, int b, int edgeR, int edgeG, int edgeB) {
    const int key[6] = {r, g, b, edgeR, edgeG, edgeB};
    // The 256 entries are rebuilt only when one of the six values changes. With r = 255, value 64
    // takes the edge colour at alpha 128, value 192 gives red 255 x 64 / 128 = 127, and value 255
    // gives 253, not 255.
    if (m_coloursValid && memcmp(key, m_coloursKey, sizeof key) == 0) return m_colours;
    // The colour of each value as PutGlyphPixel makes it: 1-127 the edge colour at alpha
    // 2 x value, 128-255 opaque, the text colour scaled by (value - 128) / 128.
    m_colours[0] = 0;
    for (int v = 1; v < 128; ++v) {
        m_colours[v] = MakeARGB(2u * v, edgeR & 0xFF, edgeG & 0xFF, edgeB & 0xFF);
    }
    for (int v = 128; v < 256; ++v) {
        const int k = v - 128;
        m_colours[v] = MakeARGB(255, (r * k / 128) & 0xFF, (g * k / 128) & 0xFF, (b * k / 128) & 0xFF);
    }
    memcpy(m_coloursKey, key, sizeof key);
    m_coloursValid = true;
    return m_colours;
}

int CBitmapFont::DrawChar(CGraphic* target, int x, int y, const char* code, int r, int g, int b,
                          int edgeR, int edgeG, int edgeB) {
    if (!target || !code) return 0;
    const GlyphPlace place = FindGlyph(reinterpret_cast<const unsigned char*>(code));
    if (place.sheet >= BITMAPFONT_NO_SHEET) return 0;
    const GlyphSheet& sheet = m_sheets[place.sheet];

    void* bits = nullptr;
    int pitch = 0;
    // Each path after a successful Lock leads to Unlock, and a character clipped away entirely
    // still returns 1; 0 means a null argument, a code on no sheet or a failed Lock.
    if (!target->Lock(nullptr, &bits, &pitch)) return 0;
    int targetW = 0, targetH = 0;
    target->GetSize(&targetW, &targetH);

    // The part of the cell that lies both on its sheet and on the target; 64-bit so that a
    // far-off pen or a huge cell cannot overflow.
    const int64_t srcX = static_cast<int64_t>(place.cell % BITMAPFONT_CELLS_PER_ROW) * m_glyphWidth;
    const int64_t srcY = static_cast<int64_t>(place.cell / BITMAPFONT_CELLS_PER_ROW) * m_glyphHeight;
    int64_t col0 = 0, row0 = 0, col1 = m_glyphWidth, row1 = m_glyphHeight;
    // On a target 800 wide with a 29-wide cell, x = -5 gives columns 5 to 28, and x = 780 gives
    // columns 0 to 19.
    col0 = std::max<int64_t>(col0, -static_cast<int64_t>(x));
    row0 = std::max<int64_t>(row0, -static_cast<int64_t>(y));
    col1 = std::min<int64_t>(col1, static_cast<int64_t>(targetW) - x);
    row1 = std::min<int64_t>(row1, static_cast<int64_t>(targetH) - y);
    col1 = std::min<int64_t>(col1, sheet.width - srcX);
    row1 = std::min<int64_t>(row1, sheet.height - srcY);

    if (sheet.rows && bits && row0 < row1 && col0 < col1) {
        const uint32_t* colours = Colours(r, g, b, edgeR, edgeG, edgeB);
        for (int64_t row = row0; row < row1; ++row) {
            const uint8_t* src = sheet.rows[srcY + row] + srcX;
            uint32_t* line = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + (y + row) * pitch);
            for (int64_t col = col0; col < col1; ++col) {
                const uint8_t v = src[col];
                if (!v) continue;  // alpha 0: the pixel stays as it is
                uint32_t* dst = line + x + col;
                const uint32_t colour = colours[v];
                // Composing "over" an opaque colour, or over a transparent pixel, gives the
                // colour itself (the formula's factors become 255 and 0); text is mostly drawn
                // onto the cleared text layer, so only overlaps take the full formula.
                if (v >= 128 || PixelA(*dst) == 0) {
                    *dst = colour;
                } else {
                    AlphaOverPixel(&colour, dst);
                }
            }
        }
    }
    target->Unlock();
    return 1;
}
