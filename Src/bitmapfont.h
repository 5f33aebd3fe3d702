// The game's own bitmap font: three Shift-JIS glyph sheets (8-bit palette PNG images, one
// fixed-size cell per glyph, sixteen cells to a row) and the table that maps each double-byte
// code to a sheet and a cell. Message, name, choice and message-log texts are drawn with it.
#pragma once

#include <cstdint>
#include <vector>

class CArchive;
class CGraphic;

// The decoded pixels of one sheet: one coverage byte per pixel (the PNG's palette indices).
struct GlyphSheet {
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    uint8_t** rows;   // height pointers into pixels, top row first
    uint8_t* pixels;  // rowBytes x height bytes
};

// One sheet of the code table: the lead bytes it covers and its range list. A range list is
// a run of lead ranges, each a byte pair (first lead, last lead) followed by its trail ranges
// as byte pairs (first trail, last trail) and a pair 0, 0; a pair 0, 0 in place of the next
// lead range ends the list.
struct SjisSheet {
    unsigned char firstLead;
    unsigned char lastLead;
    const unsigned char* ranges;
};

// The three sheets in lookup order and an ending entry of zeros.
extern const SjisSheet SJIS_SHEETS[4];

// The sheets' file names as the game loads them, and the game's glyph cell.
#define BITMAPFONT_SHEET0 "SJIS_0B.png"
#define BITMAPFONT_SHEET1 "SJIS_1B.png"
#define BITMAPFONT_SHEET2 "SJIS_2B.png"
#define BITMAPFONT_GLYPH_SIZE 29
#define BITMAPFONT_CELLS_PER_ROW 16
#define BITMAPFONT_NO_SHEET 3

// Result of a code lookup: sheet 0-2 and the cell on it, or sheet 3 and cell 0 (no glyph).
struct GlyphPlace {
    int sheet;
    int cell;
};

// Largest sheet side and pixel block the loader accepts; the game's sheets are 464 pixels
// wide and at most 6844 high, so these leave room for much larger glyph cells.
#define BITMAPFONT_MAX_SHEET_SIDE 32768
#define BITMAPFONT_MAX_SHEET_BYTES (64u * 1024u * 1024u)

class CBitmapFont {
public:
    CBitmapFont();
    ~CBitmapFont();
    CBitmapFont(const CBitmapFont&) = delete;
    CBitmapFont& operator=(const CBitmapFont&) = delete;

    // Loads the three sheets from the archive (or from loose files in "./Data") and keeps the
    // glyph size. 1 when all three are loaded; otherwise 0 with nothing loaded.
    int Load(CArchive* archive, const char* sheet0, const char* sheet1, const char* sheet2,
             int glyphWidth, int glyphHeight);
    int LoadSheet(CArchive* archive, const char* name, GlyphSheet* out);
    void Release();

    static GlyphPlace FindGlyph(const unsigned char code[2]);
    // Glyphs held by sheet 0-2 according to the code table (524, 2965 and 3764).
    static int GetSheetGlyphCount(int sheet);

    // Draws the glyph of the two bytes at code with its top-left corner at (x, y) of the
    // target, composing each cell pixel over the target; pixels outside the target and cells
    // that reach outside their sheet are skipped. 1 when drawn; 0 when the code has no glyph
    // or the target cannot be locked.
    int DrawChar(CGraphic* target, int x, int y, const char* code, int r, int g, int b,
                 int edgeR, int edgeG, int edgeB);

    void GetGlyphSize(int* w, int* h) const;
    const GlyphSheet* GetSheet(int sheet) const;
    bool IsLoaded() const { return m_sheets[0].pixels != nullptr; }

private:
    // The 256 pixel colours of the coverage values for one pair of colours, kept for the next
    // glyph in the same colours.
    const uint32_t* Colours(int r, int g, int b, int edgeR, int edgeG, int edgeB);

    GlyphSheet m_sheets[3];
    int32_t m_glyphWidth;
    int32_t m_glyphHeight;
    uint32_t m_colours[256] = {};
    int m_coloursKey[6] = {};
    bool m_coloursValid = false;
};

extern CBitmapFont g_BitmapFont;

// Encodes width x height coverage bytes (rows of width bytes, top first) as an 8-bit palette
// PNG with a grey palette: the form the font reads. The fontsheet tool and the tests make
// their sheets with it. 1 on success, 0 on failure (out is then empty).
int EncodeGlyphSheetPng(int width, int height, const uint8_t* pixels, std::vector<uint8_t>& out);
// The same into a file on a system path; 0 when it cannot be written.
int WriteGlyphSheetPng(const char* path, int width, int height, const uint8_t* pixels);
