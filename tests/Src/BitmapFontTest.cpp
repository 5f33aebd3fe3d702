// The bitmap font: the code table, loading the three sheets (and refusing damaged ones), and
// composing cells into a surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Base/Archive.h"
#include "Base/ArchiveFormat.h"
#include "Draw/Blit.h"
#include "Draw/DIB32.h"
#include "FontFixture.h"
#include "Src/bitmapfont.h"
#include "support/ImageFiles.h"

using fontfixture::GameFolder;

namespace {

// Taking ints lets callers pass hex literals and shifted codes without casts. Each value is
// narrowed to one byte, so both must lie in 0 to 255.
GlyphPlace Find(int lead, int trail) {
    const unsigned char code[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
    return CBitmapFont::FindGlyph(code);
}

// A PNG in memory of any kind libpng writes: rows of rowBytes zero bytes.
std::vector<uint8_t> BlankPng(int width, int height, int bitDepth, int colorType, int rowBytes) {
    std::vector<png_color> palette;
    // A palette image cannot be written without a palette, so one is made only for that colour
    // type. The size is capped at 16 entries: bit depth 4 gives 1 << 4 = 16, and so does depth 8.
    // Every pixel is index 0, so even the short palette covers the whole image.
    if (colorType == PNG_COLOR_TYPE_PALETTE) palette.resize(size_t(1) << std::min(bitDepth, 4));
    return EncodePng(width, height, bitDepth, colorType, size_t(rowBytes),
                       [rowBytes](int, uint8_t* row) { std::fill(row, row + rowBytes, uint8_t(0)); }, palette);
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    // A file that cannot be opened yields an empty vector, not an error, so callers that depend on
    // the content check the size or the later load.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    // An existing file is replaced, which lets tests overwrite a good sheet with a damaged one.
    // The temporary stream closes at the end of this statement, so the data is on disk before the
    // next call reads it. Empty data leaves an empty file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<std::streamsize>(data.size()));
}

// The default cell size of 4 matches the size most tests pass to WriteSheets; a test that draws
// sheets at another size must pass w and h too.
bool LoadGameSheets(CBitmapFont& font, CArchive* archive = nullptr, int w = 4, int h = 4) {
    return font.Load(archive, BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2, w, h) == 1;
}

// GetSheet must go on returning a usable, cleared record after a failed load or a release, since
// the pointer is followed here without a check.
void ExpectEmpty(const CBitmapFont& font) {
    for (int s = 0; s < 3; ++s) {
        const GlyphSheet* sheet = font.GetSheet(s);
        EXPECT_EQ(sheet->pixels, nullptr) << "sheet " << s;
        EXPECT_EQ(sheet->rows, nullptr) << "sheet " << s;
        EXPECT_EQ(sheet->width, 0) << "sheet " << s;
    }
    // Starting at -1 shows that GetGlyphSize really writes both zeros and does not just leave its
    // arguments alone.
    int w = -1, h = -1;
    font.GetGlyphSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

}  // namespace

TEST(BitmapFontTable, SheetAndCellOfBoundaryCodes) {
    struct Case {
        int lead, trail, sheet, cell;
    };
    // Cells are counted over the valid codes only. Trail 0x7F is skipped, so 0x81 0x80 is 0x80 -
    // 0x40 - 1 = 63. On sheet 1, lead 0x88 supplies 94 cells (0x9F to 0xFC) and each later full
    // lead 188, so 0x8A 0x40 is 94 + 188 = 282 and 0x98 0x72 is 282 + 14 * 188 + 50 = 2964. Sheet
    // 3 with cell 0 stands for a code without a glyph.
    const Case cases[] = {
        {0x81, 0x40, 0, 0},    {0x81, 0x80, 0, 63},   {0x81, 0xFC, 0, 146},  {0x82, 0x4F, 0, 147},
        {0x84, 0xBE, 0, 523},  {0x88, 0x9F, 1, 0},    {0x89, 0x40, 1, 94},   {0x89, 0x80, 1, 157},
        {0x8A, 0x40, 1, 282},  {0x98, 0x72, 1, 2964}, {0x98, 0x9F, 2, 0},    {0xEE, 0xEF, 2, 3750},
        {0xEE, 0xFC, 2, 3763}, {0x81, 0xAD, 3, 0},    {0x85, 0x40, 3, 0},    {0xEE, 0xED, 3, 0},
        {0xEE, 0xEE, 3, 0},    {0x98, 0x73, 3, 0},    {0x98, 0x9E, 3, 0},    {0x41, 0x41, 3, 0},
        {0x88, 0x9E, 3, 0},    {0xEB, 0x40, 3, 0},    {0xEF, 0x40, 3, 0},    {0x81, 0x7F, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.lead << " " << c.trail);
        const GlyphPlace place = Find(c.lead, c.trail);
        EXPECT_EQ(place.sheet, c.sheet);
        EXPECT_EQ(place.cell, c.cell);
    }
}

// Walking every double-byte code in ascending order meets each cell of each sheet exactly
// once and in order: the sheets can be drawn from the table alone.
TEST(BitmapFontTable, EveryCellOnceInCodeOrder) {
    EXPECT_EQ(CBitmapFont::GetSheetGlyphCount(0), 524);
    EXPECT_EQ(CBitmapFont::GetSheetGlyphCount(1), 2965);
    EXPECT_EQ(CBitmapFont::GetSheetGlyphCount(2), 3764);
    // Holds the cell expected next on each sheet. The three counters are separate because each
    // sheet numbers its cells from 0.
    int next[3] = {0, 0, 0};
    for (int code = 0; code <= 0xFFFF; ++code) {
        const GlyphPlace place = Find(code >> 8, code & 0xFF);
        // Codes without a glyph must be left out before the counters are used, because their sheet
        // number is no valid index into next.
        if (place.sheet == BITMAPFONT_NO_SHEET) {
            EXPECT_EQ(place.cell, 0);
            continue;
        }
        // For example 0x817E gives cell 62, 0x817F has no glyph, and 0x8180 must then give 63. A
        // fatal check is used because after one gap or repeat the following codes of that sheet
        // would fail as well.
        ASSERT_EQ(place.cell, next[place.sheet]) << std::hex << code;
        ++next[place.sheet];
    }
    // The walk alone would not notice cells missing at the end of a sheet; comparing the final
    // counters with the glyph counts does.
    for (int s = 0; s < 3; ++s) EXPECT_EQ(next[s], CBitmapFont::GetSheetGlyphCount(s));
}

TEST(BitmapFontLoad, LoadsLooseSheetsAndReleases) {
    GameFolder folder;
    ASSERT_TRUE(fontfixture::WriteSheets(folder, 4));
    CBitmapFont font;
    // Width and height differ so that swapping them would show. The sheets were drawn with 4-pixel
    // cells, so this also shows that Load accepts a glyph size that does not match the image.
    ASSERT_TRUE(LoadGameSheets(font, nullptr, 4, 5));
    int w = 0, h = 0;
    font.GetGlyphSize(&w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 5);
    const GlyphSheet* sheet2 = font.GetSheet(2);
    EXPECT_EQ(sheet2->width, 64);
    // Sheets have 16 cells to a row, and the + 15 rounds up to whole rows: 3779 / 16 = 236 rows,
    // times 4 is 944 pixels. The last row holds only 4 cells.
    EXPECT_EQ(sheet2->height, (3764 + 15) / 16 * 4);
    EXPECT_EQ(sheet2->rowBytes, 64);
    // Palette indices come through untouched: cell 17 of a stamped sheet holds 18.
    EXPECT_EQ(sheet2->rows[4][4], 18);
    font.Release();
    ExpectEmpty(font);
}

TEST(BitmapFontLoad, LoadsFromTheArchiveBeforeLooseFiles) {
    GameFolder folder;
    ASSERT_TRUE(fontfixture::WriteSheets(folder, 4));
    std::vector<ArchiveFile> files;
    for (const char* name : {BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2}) {
        files.push_back({name, ReadFile(folder.Data(name))});
        // Each loose file is deleted once its bytes are in the list, so the load below can succeed
        // only through the archive.
        std::filesystem::remove(folder.Data(name));
    }
    std::vector<uint8_t> arc;
    ASSERT_TRUE(BuildChunkedArchive(files, arc));
    WriteFile(folder.Data("GRP.ARC"), arc);
    CArchive archive;
    // The path is relative, so it reaches the file written above only while the fixture's root is
    // the working directory.
    ASSERT_EQ(archive.Open("./Data/GRP.ARC"), 1);
    CBitmapFont font;
    EXPECT_TRUE(LoadGameSheets(font, &archive));
    EXPECT_EQ(font.GetSheet(1)->height, (2965 + 15) / 16 * 4);
}

// An archive entry is read only up to its size, even where the stream goes on with the rest
// of the image (the next entry).
TEST(BitmapFontLoad, ReadsNoFurtherThanTheArchiveEntry) {
    GameFolder folder;
    ASSERT_TRUE(fontfixture::WriteSheets(folder, 4));
    std::vector<uint8_t> png = ReadFile(folder.Data(BITMAPFONT_SHEET0));
    ASSERT_GT(png.size(), 100u);
    const size_t half = png.size() / 2;
    // The two halves are stored as neighbouring entries. A reader that ran past the first would
    // find the rest of a valid PNG and wrongly succeed.
    std::vector<ArchiveFile> files = {
        {BITMAPFONT_SHEET0, std::vector<uint8_t>(png.begin(), png.begin() + half)},
        {"zzrest", std::vector<uint8_t>(png.begin() + half, png.end())},
    };
    std::vector<uint8_t> arc;
    ASSERT_TRUE(BuildChunkedArchive(files, arc));
    WriteFile(folder.Data("GRP.ARC"), arc);
    CArchive archive;
    ASSERT_EQ(archive.Open("./Data/GRP.ARC"), 1);
    CBitmapFont font;
    GlyphSheet sheet = {};
    // LoadSheet is called directly to see the result for this one sheet, and the null pixels show
    // that a failure leaves the caller nothing to free.
    EXPECT_EQ(font.LoadSheet(&archive, BITMAPFONT_SHEET0, &sheet), 0);
    EXPECT_EQ(sheet.pixels, nullptr);
}

TEST(BitmapFontLoad, RefusedSheetsLeaveAllSheetsFree) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The row sizes follow from 16 pixels: 48 bytes at three bytes each, 8 bytes at 4 bits, 16
    // bytes at 8 bits. These are well-formed PNGs, so it is their pixel format that gets them
    // refused.
    cases.push_back({"24-bit", BlankPng(16, 4, 8, PNG_COLOR_TYPE_RGB, 48)});
    cases.push_back({"4-bit palette", BlankPng(16, 4, 4, PNG_COLOR_TYPE_PALETTE, 8)});
    cases.push_back({"8-bit grey", BlankPng(16, 4, 8, PNG_COLOR_TYPE_GRAY, 16)});
    cases.push_back({"not PNG", std::vector<uint8_t>(200, 'x')});
    cases.push_back({"empty", {}});
    // One pixel too wide but a single row high, so the side limit is tested with a small image.
    cases.push_back({"wider than the limit", BlankPng(BITMAPFONT_MAX_SHEET_SIDE + 1, 1, 8, PNG_COLOR_TYPE_PALETTE,
                                                       BITMAPFONT_MAX_SHEET_SIDE + 1)});
    // 16384 * 4097 is 67125248 pixels, one row more than 2^26.
    cases.push_back({"more pixels than the limit", BlankPng(16384, 4097, 8, PNG_COLOR_TYPE_PALETTE, 16384)});
    {
        // The block ends this folder's life before the loop below creates its own.
        GameFolder folder;
        ASSERT_TRUE(fontfixture::WriteSheets(folder, 4));
        std::vector<uint8_t> good = ReadFile(folder.Data(BITMAPFONT_SHEET1));
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)});
        // A PNG signature is 8 bytes long, so this file passes for a PNG at first and then ends
        // before any header.
        cases.push_back({"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder folder;
        ASSERT_TRUE(fontfixture::WriteSheets(folder, 4));
        WriteFile(folder.Data(BITMAPFONT_SHEET1), c.bytes);
        CBitmapFont font;
        EXPECT_FALSE(LoadGameSheets(font));
        ExpectEmpty(font);
        // A damaged last sheet frees the two loaded before it.
        WriteFile(folder.Data(BITMAPFONT_SHEET1), ReadFile(folder.Data(BITMAPFONT_SHEET0)));
        // Sheet 1 now holds a copy of the good sheet 0, so the refusal can come only from this
        // last file. The same font object is used again after its failed load.
        WriteFile(folder.Data(BITMAPFONT_SHEET2), c.bytes);
        EXPECT_FALSE(LoadGameSheets(font));
        ExpectEmpty(font);
    }
}

TEST(BitmapFontLoad, MissingSheetNullNameOrNoGlyphSizeLoadsNothing) {
    GameFolder folder;
    ASSERT_TRUE(fontfixture::WriteSheets(folder, 4));
    CBitmapFont font;
    EXPECT_EQ(font.Load(nullptr, BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2, 0, 29), 0);
    EXPECT_EQ(font.Load(nullptr, BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2, 29, -1), 0);
    EXPECT_EQ(font.Load(nullptr, BITMAPFONT_SHEET0, nullptr, BITMAPFONT_SHEET2, 29, 29), 0);
    ExpectEmpty(font);
    // Here the names are all given but one file is not found, so the failure comes from reading
    // and not from the argument checks above.
    EXPECT_EQ(font.Load(nullptr, BITMAPFONT_SHEET0, "SJIS_9B.png", BITMAPFONT_SHEET2, 29, 29), 0);
    ExpectEmpty(font);
}

namespace {

// Cell n of every sheet is filled with value (n % 250) + 1 except for a 1-pixel frame of 0.
uint8_t FramedStamp(int cell, int x, int y) {
    // In a 4-pixel cell this leaves the 2x2 block at 1 to 2 in both directions, so a drawing that
    // is off by one pixel shows.
    if (x == 0 || y == 0 || x == 3 || y == 3) return 0;
    // The remainder keeps the stamp within 1 to 250, so it fits a byte and is never the
    // transparent 0. Cell 147 gets 148, cell 249 gets 250, and cell 250 starts again at 1.
    return static_cast<uint8_t>(1 + cell % 250);
}

}  // namespace

TEST(BitmapFontDraw, ComposesTheCellAndClipsAtTheTargetsEdge) {
    GameFolder folder;
    ASSERT_TRUE(fontfixture::WriteSheets(folder, 4, FramedStamp));
    CBitmapFont font;
    ASSERT_TRUE(LoadGameSheets(font));
    CDIB32 target;
    ASSERT_TRUE(target.Create(10, 10));
    const uint32_t background = 0xFF204060;
    target.Fill(background, nullptr);

    // Code 0x82 0x4F is cell 147 of sheet 0: value 148, a body value.
    const char code[2] = {static_cast<char>(0x82), 0x4F};
    uint32_t expected = background;
    // The expected colour comes from the same pixel function that the font's drawing is checked
    // against, so this test is about position and clipping, not about the blend itself.
    PutGlyphPixel(&expected, 148, 200, 100, 50, 0, 0, 0);
    EXPECT_EQ(font.DrawChar(&target, -2, 8, code, 200, 100, 50, 0, 0, 0), 1);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // The cell's inner 2x2 lands at x -1..0 and y 9..10: only (0, 9) is on the target.
            const bool inner = (x == 0 && y == 9);
            EXPECT_EQ(target.GetPixel(x, y), inner ? expected : background) << x << "," << y;
        }
    }
    // Wholly outside, or a code without a glyph, or a locked target.
    EXPECT_EQ(font.DrawChar(&target, 100, 100, code, 200, 100, 50, 0, 0, 0), 1);
    const char none[2] = {static_cast<char>(0x85), 0x40};
    // The result tells whether the code could be drawn, not whether pixels changed: a glyph fully
    // off the target gives 1 above, while a missing glyph gives 0.
    EXPECT_EQ(font.DrawChar(&target, 0, 0, none, 200, 100, 50, 0, 0, 0), 0);
    void* bits = nullptr;
    int pitch = 0;
    // While the lock is held, DrawChar has to report 0 and leave the pixels alone.
    ASSERT_TRUE(target.Lock(nullptr, &bits, &pitch));
    EXPECT_EQ(font.DrawChar(&target, 0, 0, code, 200, 100, 50, 0, 0, 0), 0);
    target.Unlock();
    // (1, 1) is an inner pixel of a cell drawn at 0, 0, so it would have changed if the refused
    // call had drawn anything.
    EXPECT_EQ(target.GetPixel(1, 1), background);
}

// A cell that reaches past the bottom of its sheet draws only its part on the sheet.
TEST(BitmapFontDraw, CellsOutsideTheSheetAreSkipped) {
    GameFolder folder;
    ASSERT_TRUE(fontfixture::WriteSheets(folder, 4, FramedStamp));
    CBitmapFont font;
    // Cells of 29 pixels are claimed for sheets drawn with 4, so most cell positions lie beyond
    // the image.
    ASSERT_TRUE(font.Load(nullptr, BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2, 29, 29));
    CDIB32 target;
    ASSERT_TRUE(target.Create(64, 64));
    const char last[2] = {static_cast<char>(0xEE), static_cast<char>(0xFC)};  // far below sheet 2
    // Cell 3763 is row 235, column 3, so it would start at x 87, y 6815 on a sheet of 64 by 944.
    // No pixel may be read there, yet the call still reports 1 because the code has a glyph.
    EXPECT_EQ(font.DrawChar(&target, 0, 0, last, 255, 255, 255, 0, 0, 0), 1);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(target.GetPixel(x, y), 0u);
}

TEST(BitmapFontDraw, CoverageValuesAsPutGlyphPixelComposesThem) {
    GameFolder folder;
    // One sheet holds cells 0 to 4 as solid blocks of the five values under test.
    static const uint8_t kValues[5] = {0, 1, 127, 128, 255};
    // The lambda needs no capture because kValues is static. Each of the first five cells is one
    // solid value, so any pixel of the cell can be tested.
    ASSERT_TRUE(fontfixture::WriteSheets(folder, 4, [](int cell, int, int) -> uint8_t {
        return cell < 5 ? kValues[cell] : 0;
    }));
    CBitmapFont font;
    ASSERT_TRUE(LoadGameSheets(font));
    // The backgrounds have alpha 0, 255 and 128, since the result may depend on what is already in
    // the target.
    for (uint32_t background : {0x00000000u, 0xFF102030u, 0x80FFFFFFu}) {
        for (int cell = 0; cell < 5; ++cell) {
            SCOPED_TRACE(testing::Message() << "value " << int(kValues[cell]) << " over " << std::hex << background);
            CDIB32 target;
            ASSERT_TRUE(target.Create(4, 4));
            target.Fill(background, nullptr);
            // Trails 0x40 to 0x44 are cells 0 to 4 of sheet 0, well before the gap at 0x7F.
            const char code[2] = {static_cast<char>(0x81), static_cast<char>(0x40 + cell)};
            ASSERT_EQ(font.DrawChar(&target, 0, 0, code, 250, 128, 10, 30, 60, 90), 1);
            uint32_t expected = background;
            PutGlyphPixel(&expected, kValues[cell], 250, 128, 10, 30, 60, 90);
            EXPECT_EQ(target.GetPixel(2, 2), expected);
            if (kValues[cell] == 0) {
                EXPECT_EQ(target.GetPixel(2, 2), background);
            }
            // From 128 up the pixel must end fully opaque, even over the background whose alpha is
            // 0.
            if (kValues[cell] >= 128) {
                EXPECT_EQ(PixelA(target.GetPixel(2, 2)), 255);
            }
        }
    }
}

// The sheets the fontsheet tool renders from the installed Japanese face load, and a glyph
// has body values with an edge around it and transparent pixels beyond.
TEST(BitmapFontTool, RendersSheetsTheFontLoads) {
    const std::string tool = std::string(SP_TOOLS_DIR) + "/fontsheet";
    // The tool is a separate program that may not have been built, so its absence skips the test
    // instead of failing it.
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "fontsheet is not built";
    GameFolder folder;
    const std::string command = tool + " -s 12 " + (folder.Root() / "Data").string() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    CBitmapFont font;
    // The glyph size must equal the 12 given to the tool with -s, or the cells would be cut at the
    // wrong places.
    ASSERT_TRUE(LoadGameSheets(font, nullptr, 12, 12));
    const GlyphSheet* sheet = font.GetSheet(0);
    EXPECT_EQ(sheet->width, 16 * 12);
    EXPECT_EQ(sheet->height, (524 + 15) / 16 * 12);

    const GlyphPlace a = Find(0x82, 0xA0);  // あ
    ASSERT_EQ(a.sheet, 0);
    int body = 0, edge = 0, clear = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // A cell's place comes from its number: the quotient by 16 is the row and the
            // remainder the column, each times the 12-pixel cell side.
            const uint8_t v = sheet->rows[(a.cell / 16) * 12 + y][(a.cell % 16) * 12 + x];
            // The three ranges cover each byte value once, so the counts add up to 144. The limits
            // below are loose because the exact shape depends on the installed face.
            body += v >= 128;
            edge += v >= 1 && v <= 127;
            clear += v == 0;
        }
    }
    EXPECT_GT(body, 10);
    EXPECT_GT(edge, 10);
    EXPECT_GT(clear, 0);
    // The full-width space is blank.
    const GlyphPlace space = Find(0x81, 0x40);
    // No row offset is needed: code 0x81 0x40 is cell 0, in the first row of the sheet.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(sheet->rows[y][(space.cell % 16) * 12 + x], 0);
}
