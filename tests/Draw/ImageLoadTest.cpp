/*
 * Checks image loading against pictures made on the spot: one coordinate formula supplies the
 * pixels, small builders wrap them as BMP, PNG or JPEG bytes, and the tests write those bytes to a
 * temporary folder and load them by relative name. What comes back is compared with the same
 * formula, or with libjpeg's own decode where JPEG loses precision, and ERRORLOG.TXT is compared
 * as whole text. That text also shows the order of decoders: an accepted BMP logs nothing, while a
 * JPEG first leaves the line saying it is no PNG. Since names are relative, a TempDir has to exist
 * before the first write or load.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Base/Archive.h"
#include "Base/ArchiveFormat.h"
#include "Draw/D3DImage.h"
#include "Draw/DIB32.h"
#include "Draw/GraphicLoader.h"
#include "Platform/Win32.h"
#include "support/D3DTestDevice.h"
#include "support/ImageFiles.h"
#include "support/TempDir.h"

namespace {

// ---- fixtures ------------------------------------------------------------------------------

struct Rgba {
    uint8_t r, g, b, a;
};
// The four channels follow different formulas, so swapped channels, rows or columns show up as
// wrong values. The casts wrap modulo 256, which lets the larger pictures use it too. Pattern(2,
// 1) is r 81, g 57, b 5, a 81.
Rgba Pattern(int x, int y) {
    return Rgba{uint8_t(x * 40 + y), uint8_t(y * 50 + 7), uint8_t(x * y + 3),
                uint8_t(x * 30 + y * 20 + 1)};
}
uint32_t Opaque(Rgba p) { return 0xFF000000u | (p.r << 16) | (p.g << 8) | p.b; }
// Alpha is widened to uint32_t before the shift, because a promoted int of 128 or more shifted by
// 24 would reach the sign bit.
uint32_t WithAlpha(Rgba p) { return (uint32_t(p.a) << 24) | (p.r << 16) | (p.g << 8) | p.b; }

// Low byte first, the order BMP headers use; Put32 builds on it by writing the low half before the
// high half.
void Put16(std::string& s, uint32_t v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF); Put16(s, v >> 16); }

// A BMP of the pattern; bottom-up unless height is given negative.
std::string MakeBmp(int w, int h, int bpp, uint32_t compression = 0) {
    const int rows = h < 0 ? -h : h;
    // BMP rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, so the
    // row becomes 16.
    const int rowBytes = ((w * bpp / 8) + 3) & ~3;
    std::string s = "BM";
    // The pixels start at 54, which is the 14-byte file header plus the 40-byte info header. No
    // colour table is written, even for 8 bits.
    Put32(s, 54 + rowBytes * rows);
    Put32(s, 0);
    Put32(s, 54);
    Put32(s, 40);
    Put32(s, uint32_t(w));
    // A negative height goes in as its two's complement bits, which is how the format marks a
    // top-down picture.
    Put32(s, uint32_t(h));
    Put16(s, 1);
    Put16(s, uint32_t(bpp));
    Put32(s, compression);
    Put32(s, rowBytes * rows);
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, 0);
    Put32(s, 0);
    for (int i = 0; i < rows; ++i) {
        // The first row stored is the bottom one for a positive height: with 3 rows, i = 0 writes
        // y = 2. A negative height stores y = 0 first.
        const int y = h < 0 ? i : rows - 1 - i;
        std::string row;
        for (int x = 0; x < w; ++x) {
            Rgba p = Pattern(x, y);
            // At 8 bits a pixel is one index byte, filled with the red level; the test that uses
            // this depth expects a refusal, so its colours don't matter.
            if (bpp == 8) {
                row += char(p.r);
                continue;
            }
            row += char(p.b);
            row += char(p.g);
            row += char(p.r);
            if (bpp == 32) row += char(p.a);
        }
        row.resize(rowBytes, '\0');
        s += row;
    }
    return s;
}

std::string MakePng(int w, int h, int colorType, int depth, bool interlaced = false) {
    // Grey and palette pictures both have one channel per pixel.
    const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : colorType == PNG_COLOR_TYPE_RGBA ? 4 : 1;
    // Bytes per sample, at least one: depth 16 gives 2. The loop below writes the same value into
    // both bytes of a 16-bit sample, so their order makes no difference.
    const int bytes = depth / 8 > 0 ? depth / 8 : 1;
    std::vector<png_color> palette;
    // Two entries are enough, as palette pixels are x & 1 and so alternate between index 0 and 1.
    if (colorType == PNG_COLOR_TYPE_PALETTE) palette = {{0, 0, 0}, {255, 255, 255}};
    const std::vector<uint8_t> png = EncodePng(
        w, h, depth, colorType, size_t(w) * channels * bytes,
        [&](int y, uint8_t* row) {
            for (int x = 0; x < w; ++x) {
                Rgba p = Pattern(x, y);
                const uint8_t v[4] = {p.r, p.g, p.b, p.a};
                for (int c = 0; c < channels; ++c)
                    for (int b = 0; b < bytes; ++b)
                        row[(size_t(x) * channels + c) * bytes + b] = colorType == PNG_COLOR_TYPE_PALETTE ? (x & 1) : v[c];
            }
        },
        palette, interlaced);
    return std::string(png.begin(), png.end());
}

// The samples are the first components of r, g, b, a in that order: one for grey, three for RGB,
// and alpha standing in as the fourth for CMYK.
std::string MakeJpeg(int w, int h, int components, J_COLOR_SPACE space) {
    const std::vector<uint8_t> jpeg = EncodeJpeg(w, h, components, space, 90, [&](int y, uint8_t* row) {
        for (int x = 0; x < w; ++x) {
            Rgba p = Pattern(x, y);
            const uint8_t v[4] = {p.r, p.g, p.b, p.a};
            for (int k = 0; k < components; ++k) row[size_t(x) * components + k] = v[k];
        }
    });
    return std::string(jpeg.begin(), jpeg.end());
}

// What libjpeg itself decodes from the bytes (as RGB, a cut-off file finished with grey),
// as opaque pixels.
std::vector<uint32_t> DecodeJpeg(const std::string& bytes, int* w, int* h) {
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal error, so the bytes passed in need a
    // readable header and a colour space libjpeg can turn into RGB. A missing tail is merely a
    // warning, silenced below.
    c.err = jpeg_std_error(&err);
    err.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&c);
    // When the bytes run out, the memory source supplies an end-of-image marker itself, which is
    // what lets a cut file decode to its full height.
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&c, TRUE);
    // Set between reading the header and starting: jpeg_read_header fills in defaults that would
    // overwrite an earlier choice, and the start fixes it. Grey files come out as three equal
    // channels this way.
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    *w = int(c.output_width);
    *h = int(c.output_height);
    std::vector<uint32_t> px;
    std::vector<JSAMPLE> row(size_t(*w) * 3);
    while (c.output_scanline < c.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&c, &r, 1);
        for (int x = 0; x < *w; ++x)
            px.push_back(0xFF000000u | (row[x * 3] << 16) | (row[x * 3 + 1] << 8) | row[x * 3 + 2]);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return px;
}

// The expected log lines are compared byte for byte, including the final newline, so a change to a
// message in the loader has to be matched here.
const std::string kNotPng = "CGraphicLoader::LoadPNG失敗。PNGファイルではない。\n";
const std::string kUnsupported = "CGraphicLoader::Load失敗。未対応の画像フォーマット。\n";
std::string NotLoaded(const std::string& path) {
    return "CDIB32::Load失敗。画像がロード出来ない。" + path + "\n";
}
// The type is passed as eight digits of text, because it is pasted into the message as it stands.
std::string PngUnsupported(int depth, const char* type) {
    return std::string("CGraphicLoader::LoadPNG失敗。未対応フォーマット。(bit_depth=") +
           std::to_string(depth) + ", color_type=" + type + "…RGB:00000002/RGBA:00000006)\n";
}

// The ASSERT macros need a function returning void, and a failure leaves this helper but not the
// calling test. The size is compared first so that GetPixel stays within the picture.
void ExpectPixels(const CDIB32& s, int w, int h, uint32_t (*want)(Rgba)) {
    int gw = 0, gh = 0;
    const_cast<CDIB32&>(s).GetSize(&gw, &gh);
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(s.GetPixel(x, y), want(Pattern(x, y))) << "at " << x << "," << y;
}

// ---- accepted images -------------------------------------------------------------------

TEST(ImageLoad, AcceptedFormatsGiveTheirExactPixels) {
    struct Case {
        const char* name;
        std::string bytes;
        int hasAlpha;
        // Opaque where the format has no alpha channel, WithAlpha where the stored alpha must
        // survive the load.
        uint32_t (*want)(Rgba);
        std::string log;
    };
    const Case cases[] = {
        {"rgb24.bmp", MakeBmp(5, 3, 24), 0, Opaque, ""},
        {"argb32.bmp", MakeBmp(5, 3, 32), 1, WithAlpha, ""},
        {"rgb.png", MakePng(5, 3, PNG_COLOR_TYPE_RGB, 8), 0, Opaque, ""},
        {"rgba.png", MakePng(5, 3, PNG_COLOR_TYPE_RGBA, 8), 1, WithAlpha, ""},
        {"interlaced.png", MakePng(5, 3, PNG_COLOR_TYPE_RGBA, 8, true), 1, WithAlpha, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the log read at the end holds lines from this load alone.
        TempDir t;
        t.Write(std::string("data/") + c.name, c.bytes);
        CDIB32 s;
        ASSERT_TRUE(s.Load(nullptr, c.name));
        EXPECT_STREQ(s.GetName(), c.name);
        EXPECT_EQ(s.HasAlpha(), c.hasAlpha);
        ExpectPixels(s, 5, 3, c.want);
        EXPECT_EQ(t.Read("ERRORLOG.TXT"), c.log);
    }
}

TEST(ImageLoad, JpegDecodesAfterThePngSignatureLine) {
    TempDir t;
    const std::string jpg = MakeJpeg(9, 7, 3, JCS_RGB);
    t.Write("data/photo.jpg", jpg);
    int w = 0, h = 0;
    // JPEG is lossy, so the pattern itself can't be expected back; libjpeg's decode of the same
    // bytes is the reference.
    const std::vector<uint32_t> want = DecodeJpeg(jpg, &w, &h);
    CDIB32 s;
    ASSERT_TRUE(s.Load(nullptr, "photo.jpg"));
    EXPECT_EQ(s.HasAlpha(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(s.GetPixel(x, y), want[size_t(y) * w + x]);
    EXPECT_EQ(t.Read("ERRORLOG.TXT"), kNotPng);
}

// ---- refused images ----------------------------------------------------------------------

TEST(ImageLoad, RefusedFilesWriteTheirLogLinesAndLeaveTheSurfaceEmpty) {
    std::string corrupt = MakePng(5, 3, PNG_COLOR_TYPE_RGB, 8);
    const size_t idat = corrupt.find("IDAT");
    // Chunk data begins four bytes after the find position, at idat + 4. Starting at + 6 keeps the
    // two-byte zlib header and spoils the eight bytes after it. Signature and header chunk stay
    // whole, so the file still counts as a PNG and the "not a PNG" line is absent from its
    // expected log.
    for (size_t i = idat + 6; i < idat + 14 && i < corrupt.size(); ++i) corrupt[i] ^= 0x5A;

    const std::string plain = kUnsupported;
    struct Case {
        const char* name;
        std::string bytes;
        std::string log;  // before the CDIB32::Load line
    };
    const Case cases[] = {
        {"topdown.bmp", MakeBmp(4, -3, 24), kNotPng + plain},
        {"bitfields.bmp", MakeBmp(4, 3, 32, BI_BITFIELDS), kNotPng + plain},
        {"eight.bmp", MakeBmp(4, 3, 8), kNotPng + plain},
        {"palette.png", MakePng(4, 3, PNG_COLOR_TYPE_PALETTE, 8), PngUnsupported(8, "00000003") + plain},
        {"grey.png", MakePng(4, 3, PNG_COLOR_TYPE_GRAY, 8), PngUnsupported(8, "00000000") + plain},
        {"deep.png", MakePng(4, 3, PNG_COLOR_TYPE_RGB, 16), PngUnsupported(16, "00000002") + plain},
        {"corrupt.png", corrupt, plain},
        {"grey.jpg", MakeJpeg(8, 8, 1, JCS_GRAYSCALE), kNotPng + plain},
        {"cmyk.jpg", MakeJpeg(8, 8, 4, JCS_CMYK), kNotPng + plain},
        {"notes.txt", "just some words, no picture at all", kNotPng + plain},
        {"tiny.bin", "BM", "CGraphicLoader::LoadPNG失敗。8バイトの読み込み失敗\n" + plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        t.Write(std::string("data/") + c.name, c.bytes);
        CDIB32 s;
        // The surface gets pixels first, so the null GetBits below proves that a failed load drops
        // the old picture.
        ASSERT_TRUE(s.Create(2, 2));
        EXPECT_FALSE(s.Load(nullptr, c.name));
        EXPECT_EQ(s.GetBits(), nullptr);
        EXPECT_EQ(t.Read("ERRORLOG.TXT"), c.log + NotLoaded(std::string(".\\data\\") + c.name));
    }
}

TEST(ImageLoad, OversizedAndEmptyHeadersAreRefused) {
    // A BMP header asking for 20000 x 20000 pixels over a few bytes; a PNG of width 16384.
    std::string huge = MakeBmp(2, 2, 24);
    // Offsets 18 and 22 hold width and height; 20 4E 00 00 is 0x4E20, or 20000, low byte first.
    // The explicit length 4 is needed because the string would otherwise end at its first zero
    // byte.
    huge.replace(18, 4, std::string("\x20\x4E\x00\x00", 4));
    huge.replace(22, 4, std::string("\x20\x4E\x00\x00", 4));
    std::string zero = MakeBmp(2, 2, 24);
    zero.replace(18, 4, std::string(4, '\0'));
    // The signature and format are acceptable here, so the refusal comes from creating the bitmap,
    // and its log line replaces the "not a PNG" one.
    const std::string wide = MakePng(16384, 1, PNG_COLOR_TYPE_RGB, 8);
    const std::string wideLog =
        "CGraphicLoader::LoadPNG失敗。CreateDIB失敗。(width=16384, height=1, iBPP=24)\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string log;
    };
    const Case cases[] = {
        {"huge.bmp", huge, kNotPng + kUnsupported},
        {"zero.bmp", zero, kNotPng + kUnsupported},
        {"wide.png", wide, wideLog + kUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        t.Write(std::string("data/") + c.name, c.bytes);
        CDIB32 s;
        EXPECT_FALSE(s.Load(nullptr, c.name));
        EXPECT_EQ(t.Read("ERRORLOG.TXT"), c.log + NotLoaded(std::string(".\\data\\") + c.name));

        FILE* f = fopen((std::string("data/") + c.name).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int w = 0, h = 0, a = 0;
        // Probing must refuse the same headers as loading, or a caller could size something for a
        // picture that never loads.
        EXPECT_FALSE(ProbeImage(f, &w, &h, &a));
        std::fclose(f);
    }
}

// Every shorter copy of every accepted BMP and PNG fixture fails, and nothing reads past its
// end. (A JPEG cut short is finished with grey rows: below.)
TEST(ImageLoad, TruncatedCopiesFailWithoutACrash) {
    const std::string fixtures[] = {
        MakeBmp(5, 3, 24),
        MakeBmp(5, 3, 32),
        MakePng(5, 3, PNG_COLOR_TYPE_RGB, 8),
        MakePng(6, 5, PNG_COLOR_TYPE_RGBA, 8, true),
    };
    TempDir t;
    for (const std::string& full : fixtures) {
        // A PNG is whole once its image data is read; its closing chunk (12 bytes) is not
        // needed.
        const bool png = full.compare(1, 3, "PNG") == 0;
        // The PNG limit leaves out the closing chunk, made of length, type and checksum at four
        // bytes each. Lengths from there up to the full size are left untested.
        const size_t needed = png ? full.size() - 12 : full.size();
        for (size_t n = 0; n < needed; ++n) {
            SCOPED_TRACE(testing::Message() << "bytes " << n << " of " << full.size());
            t.Write("data/cut.img", full.substr(0, n));
            CDIB32 s;
            ASSERT_FALSE(s.Load(nullptr, "cut.img"));
        }
        t.Write("data/cut.img", full);
        CDIB32 s;
        // The whole copy under the same name has to load, which shows that the failures above came
        // from the missing bytes.
        EXPECT_TRUE(s.Load(nullptr, "cut.img"));
    }
}

// Where the entropy-coded data of a JPEG begins: after the start-of-scan segment.
size_t JpegScanStart(const std::string& jpg, size_t* sos) {
    *sos = jpg.find("\xFF\xDA");
    // The two bytes after the marker are the segment length, high byte first, counting themselves
    // but not the marker. A scan of three components has length 12, so its data begins at sos +
    // 14. The caller also gets the marker's own position through sos.
    return *sos + 2 + (uint8_t(jpg[*sos + 2]) << 8 | uint8_t(jpg[*sos + 3]));
}

// A JPEG cut short decodes as libjpeg finishes it: what was there, then grey. A copy cut
// before its scan has no picture and fails; none reads past its end.
TEST(ImageLoad, ACutJpegDecodesWithItsMissingRowsGrey) {
    TempDir t;
    const std::string small = MakeJpeg(9, 7, 3, JCS_RGB);
    size_t sos = 0;
    const size_t scan = JpegScanStart(small, &sos);
    for (size_t n = 0; n < small.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "bytes " << n << " of " << small.size());
        t.Write("data/cut.jpg", small.substr(0, n));
        CDIB32 s;
        const bool loaded = s.Load(nullptr, "cut.jpg");
        // Cuts inside the scan header, from sos up to scan, may go either way and have no expected
        // result; they just have to return.
        if (n < sos) {
            EXPECT_FALSE(loaded);
        }
        if (n >= scan) {
            ASSERT_TRUE(loaded);
            int w = 0, h = 0;
            s.GetSize(&w, &h);
            EXPECT_EQ(w, 9);
            EXPECT_EQ(h, 7);
        }
    }

    const std::string big = MakeJpeg(32, 128, 3, JCS_RGB);
    const size_t bigScan = JpegScanStart(big, &sos);
    int fw = 0, fh = 0;
    const std::vector<uint32_t> full = DecodeJpeg(big, &fw, &fh);
    for (int quarter = 1; quarter <= 2; ++quarter) {
        SCOPED_TRACE(quarter);
        // Cuts keep the headers and a quarter, then half, of the scan data. Both leave the top row
        // decoded and the bottom row missing, which the checks after the comparison rely on.
        const std::string cut = big.substr(0, bigScan + (big.size() - bigScan) * quarter / 4);
        t.Write("data/big.jpg", cut);
        CDIB32 s;
        ASSERT_TRUE(s.Load(nullptr, "big.jpg"));
        int w = 0, h = 0;
        const std::vector<uint32_t> want = DecodeJpeg(cut, &w, &h);
        ASSERT_EQ(w, 32);
        ASSERT_EQ(h, 128);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(s.GetPixel(x, y), want[size_t(y) * w + x]) << x << "," << y;
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(s.GetPixel(x, 0), full[x]);             // the first rows were there
            // Missing blocks decode as zero coefficients, which is the middle level 128 (0x80) in
            // each channel.
            EXPECT_EQ(s.GetPixel(x, 127), 0xFF808080u);       // the last were not
        }
    }
}

// D3DX decodes what the format holds: a grey JPEG comes out as RGB in Direct3D mode (the
// software images still refuse it), and a JPEG cut short loads there too.
TEST(ImageLoad, Direct3DDecodesGreyAndCutJpegs) {
    TempDir t;
    D3DTestDevice d;
    ASSERT_TRUE(d.Create());
    const std::string grey = MakeJpeg(8, 8, 1, JCS_GRAYSCALE);
    const std::string colour = MakeJpeg(32, 32, 3, JCS_RGB);
    size_t sos = 0;
    const size_t scan = JpegScanStart(colour, &sos);
    const std::string cut = colour.substr(0, scan + (colour.size() - scan) / 2);
    for (const std::string* bytes : {&grey, &cut}) {
        t.Write("data/p.jpg", *bytes);
        int w = 0, h = 0;
        const std::vector<uint32_t> want = DecodeJpeg(*bytes, &w, &h);
        // Declared inside the loop, so the image is destroyed before the device it was loaded
        // with.
        CD3DImage img;
        ASSERT_TRUE(img.Load(nullptr, d.device, "p.jpg"));
        void* bits = nullptr;
        int pitch = 0;
        ASSERT_TRUE(img.Lock(nullptr, &bits, &pitch));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(static_cast<const uint32_t*>(bits)[y * (pitch / 4) + x], want[size_t(y) * w + x])
                    << x << "," << y;
        img.Unlock();
    }
}

// ---- where images come from ----------------------------------------------------------------

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// If building fails, the ASSERT returns from here before GRP.ARC is written, and the caller goes
// on.
void WriteArchive(const TempDir& t, const std::vector<ArchiveFile>& files) {
    std::vector<uint8_t> arc;
    ASSERT_TRUE(BuildChunkedArchive(files, arc));
    t.Write("GRP.ARC", std::string(arc.begin(), arc.end()));
}

TEST(ImageLoad, LooseFileFirstThenArchiveThenPlainName) {
    TempDir t;
    const std::string bmp24 = MakeBmp(5, 3, 24), bmp32 = MakeBmp(5, 3, 32);
    // The archive holds 32-bit pictures and the loose files are 24-bit, so HasAlpha tells which
    // source a load used.
    WriteArchive(t, {{"pic.bmp", Bytes(bmp32)}, {"only.bmp", Bytes(bmp32)}});
    t.Write("data/pic.bmp", bmp24);
    t.Write("plain.bmp", bmp24);
    CArchive arc;
    ASSERT_EQ(arc.Open("GRP.ARC"), 1);

    CDIB32 s;
    ASSERT_TRUE(s.Load(&arc, "pic.bmp"));  // the loose 24-bit file, not the entry
    EXPECT_EQ(s.HasAlpha(), 0);
    ASSERT_TRUE(s.Load(&arc, "only.bmp"));  // only in the archive
    EXPECT_EQ(s.HasAlpha(), 1);
    ExpectPixels(s, 5, 3, WithAlpha);
    ASSERT_TRUE(s.Load(&arc, "plain.bmp"));  // neither: the name itself
    EXPECT_STREQ(s.GetName(), "plain.bmp");
    EXPECT_FALSE(s.Load(&arc, "missing.bmp"));  // nowhere: no log line
    EXPECT_EQ(t.Read("ERRORLOG.TXT"), "");

    // The archive's stream stays open for the next lookup.
    FILE* f = nullptr;
    DWORD size = 0;
    // The stream handed out belongs to the archive, so the test does not close it.
    ASSERT_EQ(arc.Find("only.bmp", &f, &size), 1);
    EXPECT_EQ(size, bmp32.size());

    // A refused plain-name file is logged under the name itself.
    t.Write("junk.bin", "nothing here");
    EXPECT_FALSE(s.Load(nullptr, "junk.bin"));
    EXPECT_EQ(t.Read("ERRORLOG.TXT"), kNotPng + kUnsupported + NotLoaded("junk.bin"));
}

TEST(ImageLoad, ArchiveEntriesAreReadNoFurtherThanTheirSize) {
    TempDir t;
    const std::string whole = MakeBmp(4, 4, 24);
    // The first entry lacks half its pixels; the second would supply bytes enough.
    WriteArchive(t, {{"cut.bmp", Bytes(whole.substr(0, whole.size() - 24))},
                     {"next.bin", Bytes(std::string(4096, 'x'))},
                     {"empty.png", {}}});
    CArchive arc;
    ASSERT_EQ(arc.Open("GRP.ARC"), 1);
    CDIB32 s;
    EXPECT_FALSE(s.Load(&arc, "cut.bmp"));
    EXPECT_FALSE(s.Load(&arc, "empty.png"));
    EXPECT_EQ(t.Read("ERRORLOG.TXT"),
              kNotPng + kUnsupported + NotLoaded(".\\data\\cut.bmp") +
                  "CGraphicLoader::LoadPNG失敗。8バイトの読み込み失敗\n" + kUnsupported +
                  NotLoaded(".\\data\\empty.png"));
}

TEST(ImageLoad, NamesLeavingTheGameFolderAreNotOpened) {
    TempDir t;
    t.Write("inside/pic.bmp", MakeBmp(2, 2, 24));
    std::filesystem::create_directories("data/sub");
    CDIB32 s;
    EXPECT_TRUE(s.Load(nullptr, "inside\\pic.bmp"));
    // From inside data, the relative path below leads to a file that exists, so its refusal is due
    // to the path and not to a missing file. The absolute path names that same file.
    std::filesystem::current_path("data");
    EXPECT_FALSE(s.Load(nullptr, "..\\inside\\pic.bmp"));
    const std::string abs = (t.path() / "inside/pic.bmp").string();
    EXPECT_FALSE(s.Load(nullptr, abs.c_str()));
    // The current folder belongs to the whole process, so the change is undone before the test
    // ends.
    std::filesystem::current_path(t.path());
}

// ---- probing, the loader and the DIB section ----------------------------------------------

TEST(ImageLoad, ProbeGivesSizeAndAlphaAndRestoresThePosition) {
    struct Case {
        std::string bytes;
        bool ok;
        int w, h, alpha;
    };
    const Case cases[] = {
        {MakeBmp(5, 3, 32), true, 5, 3, 1},
        {MakeBmp(5, -3, 24), false, 0, 0, 0},
        {MakePng(7, 2, PNG_COLOR_TYPE_RGB, 8), true, 7, 2, 0},
        {MakePng(7, 2, PNG_COLOR_TYPE_RGBA, 8), true, 7, 2, 1},
        {MakePng(7, 2, PNG_COLOR_TYPE_GRAY, 8), false, 0, 0, 0},
        {MakeJpeg(100, 30, 3, JCS_RGB), true, 100, 30, 0},
        {"not an image", false, 0, 0, 0},
    };
    TempDir t;
    for (const Case& c : cases) {
        // Three bytes in front put the picture at offset 3, as inside a larger file. A probe that
        // counted from the start of the file, or rewound to 0, would fail.
        t.Write("probe.img", "xyz" + c.bytes);
        FILE* f = fopen("probe.img", "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, 3, SEEK_SET), 0);
        int w = 0, h = 0, a = 0;
        EXPECT_EQ(ProbeImage(f, &w, &h, &a), c.ok);
        EXPECT_EQ(std::ftell(f), 3);
        // Size and alpha are checked just for accepted pictures; the position must be back at 3
        // after a refusal too.
        if (c.ok) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
            EXPECT_EQ(a, c.alpha);
        }
        std::fclose(f);
    }
    EXPECT_EQ(t.Read("ERRORLOG.TXT"), "");
}

TEST(ImageLoad, LoaderLeavesThePngAtItsStartAndDrawsIntoADC) {
    TempDir t;
    t.Write("a.png", "pad" + MakePng(3, 2, PNG_COLOR_TYPE_RGB, 8));
    FILE* f = fopen("a.png", "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 3, SEEK_SET);
    CGraphicLoader loader;
    ASSERT_TRUE(loader.Load(f));
    EXPECT_EQ(std::ftell(f), 3);
    // Closed before drawing, so the loader has to hold the decoded pixels itself.
    std::fclose(f);
    EXPECT_EQ(loader.GetFormat(), CGraphicLoader::FORMAT_PNG);
    EXPECT_EQ(loader.GetBPP(), 24);
    EXPECT_FALSE(loader.Draw(nullptr));
    CDIB32 s;
    ASSERT_TRUE(s.Create(3, 2));
    // White with full alpha beforehand makes it visible that drawing replaces the colour and also
    // clears the alpha byte.
    s.Fill(0xFFFFFFFF, nullptr);
    ASSERT_TRUE(loader.Draw(s.GetDC()));
    // Pattern(2, 1) gives 0xFF513905 as an opaque pixel, and 0x00513905 is expected here.
    EXPECT_EQ(s.GetPixel(2, 1), Opaque(Pattern(2, 1)) & 0x00FFFFFF);  // 24 bits: alpha 0
    loader.Free();
    EXPECT_FALSE(loader.Draw(s.GetDC()));
}

TEST(ImageLoad, SaveBmpWritesABottomUpFileAndReportsFailedWrites) {
    TempDir t;
    CDIBSection d;
    EXPECT_FALSE(d.CreateDIB(0, 3, 24));
    EXPECT_FALSE(d.CreateDIB(3, 16384, 24));
    ASSERT_TRUE(d.CreateDIB(3, 2, 24));
    // Three pixels take 9 bytes, rounded up to 12.
    EXPECT_EQ(d.GetPitch(), 12);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            Rgba p = Pattern(x, y);
            // Row 0 of the table is the top of the picture, and each pixel is stored blue, green,
            // red.
            d.GetRowTable()[y][x * 3] = p.b;
            d.GetRowTable()[y][x * 3 + 1] = p.g;
            d.GetRowTable()[y][x * 3 + 2] = p.r;
        }
    ASSERT_TRUE(d.SaveBMP("out.bmp"));
    const std::string file = t.Read("out.bmp");
    ASSERT_EQ(file.size(), 54u + 24u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    // The sizes here are below 256, so the low byte of each header field is enough to check.
    EXPECT_EQ(uint8_t(file[2]), 78);   // the whole file
    EXPECT_EQ(uint8_t(file[10]), 54);  // pixels offset
    EXPECT_EQ(uint8_t(file[22]), 2);   // positive height: bottom-up
    EXPECT_EQ(uint8_t(file[28]), 24);
    EXPECT_EQ(uint8_t(file[34]), 24);  // image size
    // The first row in the file is the table's row 1, the bottom one, compared with its padding.
    EXPECT_EQ(file.substr(54, 12), std::string(reinterpret_cast<char*>(d.GetRowTable()[1]), 12));

    // What it wrote loads back.
    t.Write("data/out.bmp", file);
    CDIB32 s;
    ASSERT_TRUE(s.Load(nullptr, "out.bmp"));
    ExpectPixels(s, 3, 2, Opaque);

    EXPECT_FALSE(d.SaveBMP("no/such/folder/out.bmp"));
    // Where this device exists it opens normally but refuses the data, so it tests a failed write,
    // unlike the missing folder above, which fails on opening.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(d.SaveBMP("/dev/full"));
    }
}

// A section of another depth is written as the 24-bit picture its header says: the same
// file as from the 24-bit section of the same pixels.
TEST(ImageLoad, SaveBmpWritesSectionsOfAnyDepthAsTwentyFourBits) {
    TempDir t;
    CDIBSection d24;
    ASSERT_TRUE(d24.CreateDIB(3, 2, 24));
    CDIBSection d32;
    ASSERT_TRUE(d32.CreateDIB(3, 2, 32));
    CDIBSection d16;
    ASSERT_TRUE(d16.CreateDIB(3, 2, 16));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Levels whose low three bits repeat the high ones survive 5-5-5.
            const uint8_t b = uint8_t(0x21 * (x + 1)), g = uint8_t(0x84 + 0x21 * y), r = 0xFF;
            uint8_t* p24 = d24.GetRowTable()[y] + x * 3;
            p24[0] = b, p24[1] = g, p24[2] = r;
            uint8_t* p32 = d32.GetRowTable()[y] + x * 4;
            // The fourth byte is filled with a value that would break the comparison if it leaked
            // into the 24-bit file.
            p32[0] = b, p32[1] = g, p32[2] = r, p32[3] = 0x5A;
            // Five bits each, blue lowest. The first pixel has levels 0x21, 0x84, 0xFF, which
            // become 4, 16, 31 and pack to 0x7E04, stored as 04 7E. Widening 4 again as 4 << 3 | 4
            // >> 2 gives 0x21 back.
            const unsigned v = (b >> 3) | (g >> 3) << 5 | (r >> 3) << 10;
            d16.GetRowTable()[y][x * 2] = uint8_t(v);
            d16.GetRowTable()[y][x * 2 + 1] = uint8_t(v >> 8);
        }
    ASSERT_TRUE(d24.SaveBMP("out24.bmp"));
    ASSERT_TRUE(d32.SaveBMP("out32.bmp"));
    ASSERT_TRUE(d16.SaveBMP("out16.bmp"));
    // The 24-bit file is the reference, so headers, row order and padding must match as well as
    // the colours.
    const std::string want = t.Read("out24.bmp");
    ASSERT_EQ(want.size(), 54u + 24u);
    EXPECT_EQ(t.Read("out32.bmp"), want);
    EXPECT_EQ(t.Read("out16.bmp"), want);
}

}  // namespace
