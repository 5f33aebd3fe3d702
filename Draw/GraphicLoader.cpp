#include "Draw/GraphicLoader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "Base/Log.h"
#include "Platform/Crt.h"
#include "Platform/WinGdi.h"

// The PNG and JPEG libraries report errors by longjmp. The functions that set the jump point
// (DecodePNG, ProbePNG, DecodeJPEG, ProbeJPEG) and the callbacks the libraries call hold
// only plain C data: nothing with a destructor lies within a jump's reach.

namespace imageio {

// The window begins at the file's current position. A negative limit becomes -1, meaning no limit
// but the file's end. On failure *out is untouched.
bool Stream::Open(FILE* f, int64_t lim, Stream* out) {
    if (!f || !out) return false;
    long here = std::ftell(f);
    if (here < 0) return false;
    *out = Stream{f, here, lim < 0 ? -1 : lim, 0};
    return true;
}

size_t Stream::Read(void* out, size_t n) {
    // Cuts the request at the window's end: with limit 100 and pos 90, a request for 4096 bytes
    // becomes 10. SeekTo refuses offsets past the limit, so the difference does not go negative.
    if (limit >= 0) n = static_cast<size_t>(std::min<int64_t>(int64_t(n), limit - pos));
    if (n == 0) return 0;
    size_t got = std::fread(out, 1, n, file);
    // Counts what really arrived, as the file may end before the window does.
    pos += int64_t(got);
    return got;
}

// Offsets count from the window's start, not the file's. The limit itself is a legal place, where
// reads give 0 bytes. pos changes after the seek has worked, so a refused offset leaves it alone.
bool Stream::SeekTo(int64_t offset) {
    if (offset < 0 || (limit >= 0 && offset > limit)) return false;
    if (std::fseek(file, static_cast<long>(start + offset), SEEK_SET) != 0) return false;
    pos = offset;
    return true;
}

namespace {

// Bytes that can still be read from the current position.
int64_t Remaining(Stream& s) {
    // Trusts the stated window without asking the file; a shorter file shows up later as a short
    // Read.
    if (s.limit >= 0) return s.limit - s.pos;
    long here = std::ftell(s.file);
    // Without a limit the size is found by seeking to the end and back. Failure gives 0, which the
    // BMP loader takes as too little data.
    if (here < 0 || std::fseek(s.file, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(s.file);
    if (std::fseek(s.file, here, SEEK_SET) != 0) return 0;
    return end > here ? end - here : 0;
}

}  // namespace

}  // namespace imageio

using imageio::Stream;

namespace {

// Low byte first, whatever the processor: the bytes 42 4D give 0x4D42.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    // Each byte is widened before the shift; as a plain int, a top byte of 128 or more would shift
    // into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Takes 64-bit values so that large unsigned sizes from the libraries do not turn negative. The
// largest side accepted is 16383.
bool SizeAccepted(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w < kMaxImageSide && h < kMaxImageSide;
}

// Whether the rest of a PNG file, read up to its image data, can hold the pixels its header
// promises: deflate makes at most 1032 bytes of one, so a header that promises more belongs
// to a cut or damaged file.
bool PngDataCanHold(Stream& s, int64_t w, int64_t h, int type) {
    constexpr int64_t kDeflateMaxRatio = 1032;
    const int64_t channels = type == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    return w * h * channels <= imageio::Remaining(s) * kDeflateMaxRatio;
}

// Whether a JPEG file of that many bytes can hold the image its header describes: with
// Huffman coding every 8 x 8 block of the full-size component takes at least one bit (its DC
// code), so a header that promises more blocks belongs to a cut or damaged file, which the
// library would fill out with grey for seconds. Arithmetic coding has no such floor.
bool JpegDataCanHold(const jpeg_decompress_struct& c, int64_t bytes) {
    const int64_t blocks = (int64_t(c.image_width) + 7) / 8 * ((int64_t(c.image_height) + 7) / 8);
    return c.arith_code || blocks <= bytes * 8;
}

// The BMP headers: "BM", then the first 40 bytes of the info header; 24 bits or more, BI_RGB.
struct BmpHeader {
    // Counted from the start of the picture, so it can go straight to SeekTo.
    uint32_t offBits;
    int32_t width;
    // Negative in a top-down file; SizeAccepted refuses those, so the loader deals with bottom-up
    // rows alone.
    int32_t height;
    int bitCount;
};

// Leaves the stream behind the 54 header bytes. The size is not judged here; both callers pass it
// to SizeAccepted.
bool ReadBmpHeader(Stream& s, BmpHeader* h) {
    uint8_t fh[14], ih[40];
    if (s.Read(fh, sizeof fh) != sizeof fh || U16(fh) != 0x4D42) return false;
    if (s.Read(ih, sizeof ih) != sizeof ih) return false;
    h->offBits = U32(fh + 10);
    h->width = static_cast<int32_t>(U32(ih + 4));
    h->height = static_cast<int32_t>(U32(ih + 8));
    h->bitCount = U16(ih + 14);
    const uint32_t compression = U32(ih + 16);
    return h->bitCount >= 24 && compression == BI_RGB;
}

// ---- libpng glue ---------------------------------------------------------------------------

void PngRead(png_structp png, png_bytep out, size_t n) {
    Stream* s = static_cast<Stream*>(png_get_io_ptr(png));
    // libpng expects the full count, so a short read has to end in png_error, which does not
    // return.
    if (s->Read(out, n) != n) png_error(png, "image data ends early");
}

// libpng forbids its error handler to return. The jump lands at the setjmp of the function that is
// reading, which cleans up.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// The library's read of the header from the stream; its errors jump to the caller's set-jump.
void PngReadHeader(png_structp png, png_infop info, Stream* s, png_uint_32* w, png_uint_32* h, int* depth, int* type) {
    png_set_read_fn(png, s, PngRead);
    png_read_info(png, info);
    png_get_IHDR(png, info, w, h, depth, type, nullptr, nullptr, nullptr);
}

// The kinds of PNG the game reads: 8-bit RGB and RGBA.
bool PngTypeAccepted(int depth, int type) {
    return depth == 8 && (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGBA);
}

// ---- libjpeg glue --------------------------------------------------------------------------

struct JpegError {
    // Must stay the first member: the handlers turn libjpeg's pointer to pub back into a
    // JpegError.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void JpegOutputMessage(j_common_ptr) {}
// The probe's hooks are the load's: both end at the caller's set-jump and print nothing.
void JpegProbeErrorExit(j_common_ptr c) { JpegErrorExit(c); }
void JpegProbeOutputMessage(j_common_ptr c) { JpegOutputMessage(c); }

void JpegSetHooks(jpeg_decompress_struct* c, JpegError* err, void (*errorExit)(j_common_ptr),
                  void (*outputMessage)(j_common_ptr)) {
    c->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = errorExit;
    err->pub.output_message = outputMessage;
}

// Reads the stream's window as the library's own stream source does: an empty stream is an
// error, while a stream that ends early gets an end-of-image marker with a (silent) warning,
// so that a cut-off file decodes with its missing rows grey.
struct JpegSource {
    jpeg_source_mgr pub;
    Stream* stream;
    boolean startOfFile;
    JOCTET buffer[4096];
};

void JpegInit(j_decompress_ptr c) { reinterpret_cast<JpegSource*>(c->src)->startOfFile = TRUE; }
void JpegTerm(j_decompress_ptr) {}

boolean JpegFill(j_decompress_ptr c) {
    JpegSource* src = reinterpret_cast<JpegSource*>(c->src);
    size_t n = src->stream->Read(src->buffer, sizeof src->buffer);
    if (n == 0) {
        if (src->startOfFile) ERREXIT(c, JERR_INPUT_EMPTY);
        WARNMS(c, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    src->startOfFile = FALSE;
    return TRUE;
}

// Skips data libjpeg does not want, refilling as needed. With 1000 bytes buffered and 5000 to
// skip, 4000 remain after the first round; a full refill of 4096 then leaves 96 unread bytes.
void JpegSkip(j_decompress_ptr c, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = c->src;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        JpegFill(c);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

void JpegAttach(jpeg_decompress_struct* c, JpegSource* src, Stream* s) {
    src->pub.init_source = JpegInit;
    src->pub.fill_input_buffer = JpegFill;
    src->pub.skip_input_data = JpegSkip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = JpegTerm;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->stream = s;
    src->startOfFile = TRUE;
    c->src = &src->pub;
}

}  // namespace

// ---- probes --------------------------------------------------------------------------------

bool ProbeBMP(Stream& s, int* width, int* height, int* alpha) {
    BmpHeader h;
    if (!ReadBmpHeader(s, &h) || !SizeAccepted(h.width, h.height)) return false;
    *width = h.width;
    *height = h.height;
    *alpha = h.bitCount == 32;
    return true;
}

bool ProbePNG(Stream& s, int* width, int* height, int* alpha) {
    png_byte sig[8];
    if (s.Read(sig, 8) != 8 || png_sig_cmp(sig, 0, 8) != 0 || !s.SeekTo(0)) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0;
    PngReadHeader(png, info, &s, &w, &h, &depth, &type);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!PngTypeAccepted(depth, type)) return false;
    if (!SizeAccepted(w, h)) return false;
    *width = int(w);
    *height = int(h);
    *alpha = type == PNG_COLOR_TYPE_RGBA;
    return true;
}

bool ProbeJPEG(Stream& s, int* width, int* height, int* alpha) {
    jpeg_decompress_struct c{};  // zeroed: a failed creation is destroyed safely
    JpegError err;
    JpegSource src;
    JpegSetHooks(&c, &err, JpegProbeErrorExit, JpegProbeOutputMessage);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    jpeg_create_decompress(&c);
    JpegAttach(&c, &src, &s);
    jpeg_read_header(&c, TRUE);
    const JDIMENSION w = c.image_width, h = c.image_height;
    jpeg_destroy_decompress(&c);
    if (!SizeAccepted(w, h)) return false;
    *width = int(w);
    *height = int(h);
    *alpha = 0;
    return true;
}

// Tries the three formats and leaves the stream at its start, ready for loading. The results pass
// through locals, so a failed probe does not touch the caller's variables, and null pointers are
// allowed here though the single probes need real ones.
static bool ProbeStream(Stream& s, int* width, int* height, int* alpha) {
    int w = 0, h = 0, a = 0;
    bool ok = ProbeBMP(s, &w, &h, &a);
    if (!ok) {
        if (!s.SeekTo(0)) return false;
        ok = ProbePNG(s, &w, &h, &a);
    }
    if (!ok) {
        if (!s.SeekTo(0)) return false;
        ok = ProbeJPEG(s, &w, &h, &a);
    }
    const bool back = s.SeekTo(0);
    // A recognised picture still counts as a failure if the stream could not be put back.
    if (!ok || !back) return false;
    if (width) *width = w;
    if (height) *height = h;
    if (alpha) *alpha = a;
    return true;
}

bool ProbeImage(FILE* file, int* width, int* height, int* alpha) {
    // -1 lets the picture run to the end of the file.
    return ProbeImage(file, -1, width, height, alpha);
}

bool ProbeImage(FILE* file, int64_t size, int* width, int* height, int* alpha) {
    Stream s;
    if (!Stream::Open(file, size, &s)) return false;
    return ProbeStream(s, width, height, alpha);
}

// ---- the loader ----------------------------------------------------------------------------

CGraphicLoader::~CGraphicLoader() { Free(); }

void CGraphicLoader::Free() {
    // The class name is needed: a bare Free() would call this method again without end.
    CDIBSection::Free();
    m_format = FORMAT_NONE;
    m_width = 0;
    m_height = 0;
    m_alpha = 0;
}

void CGraphicLoader::GetSize(int* width, int* height) const {
    if (width) *width = m_width;
    if (height) *height = m_height;
}

bool CGraphicLoader::Draw(HDC dc) {
    if (!dc || m_format == FORMAT_NONE || !m_gdi.dc) return false;
    return BitBlt(dc, 0, 0, m_width, m_height, m_gdi.dc, 0, 0, SRCCOPY) != FALSE;
}

bool CGraphicLoader::Load(FILE* file) { return Load(file, -1); }

bool CGraphicLoader::Load(FILE* file, int64_t size) {
    Stream s;
    if (!Stream::Open(file, size, &s)) {
        // The previous picture goes even when the new file cannot be read at all.
        Free();
        return false;
    }
    return LoadFrom(s);
}

bool CGraphicLoader::LoadFrom(Stream& s) {
    Free();
    int w = 0, h = 0, a = 0;
    int format = FORMAT_NONE;
    if (LoadBMP(s, &w, &h, &a)) {
        format = FORMAT_BMP;
    } else {
        if (!s.SeekTo(0)) {
            ErrorLogPrintf("CGraphicLoader::Load失敗。不正なファイルアクセス。%d\n", int(s.start));
            return false;
        }
        if (LoadPNG(s, &w, &h, &a)) {
            format = FORMAT_PNG;
        } else {
            if (!s.SeekTo(0)) {
                ErrorLogPrintf("CGraphicLoader::Load失敗。不正なファイルアクセス。%d\n", int(s.start));
                return false;
            }
            if (LoadJPEG(s, &w, &h, &a, false)) {
                format = FORMAT_JPEG;
            } else {
                if (!s.SeekTo(0))
                    ErrorLogPrintf("CGraphicLoader::Load失敗。不正なファイルアクセス。%d\n",
                                   int(s.start));
                else
                    ErrorLogPrintf("CGraphicLoader::Load失敗。未対応の画像フォーマット。\n");
                return false;
            }
        }
    }
    m_format = format;
    m_width = w;
    m_height = h;
    m_alpha = a;
    return true;
}

// The three FILE versions read from the current position with no limit. They fill the section and
// the results, while m_format and the size members are set by LoadFrom.
bool CGraphicLoader::LoadBMP(FILE* file, int* width, int* height, int* alpha) {
    Stream s;
    return Stream::Open(file, -1, &s) && LoadBMP(s, width, height, alpha);
}

bool CGraphicLoader::LoadPNG(FILE* file, int* width, int* height, int* alpha) {
    Stream s;
    return Stream::Open(file, -1, &s) && LoadPNG(s, width, height, alpha);
}

bool CGraphicLoader::LoadJPEG(FILE* file, int* width, int* height, int* alpha) {
    Stream s;
    return Stream::Open(file, -1, &s) && LoadJPEG(s, width, height, alpha, false);
}

bool CGraphicLoader::LoadJPEGAsRGB(FILE* file, int* width, int* height, int* alpha) {
    Stream s;
    return Stream::Open(file, -1, &s) && LoadJPEG(s, width, height, alpha, true);
}

// Reads the pixel block in one piece and then turns it over in place. The results are written on
// success; a failure frees the section and goes back to the start.
bool CGraphicLoader::LoadBMP(Stream& s, int* width, int* height, int* alpha) {
    BmpHeader h;
    bool ok = ReadBmpHeader(s, &h) && s.SeekTo(h.offBits);
    // The pixel rows must all be there before any memory is taken for them.
    const int64_t rowBytes = ((int64_t(h.width) * h.bitCount / 8) + 3) & ~int64_t(3);
    // The order matters: the size is checked before it is multiplied, and the data's length before
    // CreateDIB allocates. A width of 5 at 24 bits takes 15 bytes, padded to 16, and must equal
    // m_pitch, because the file's rows are read straight over the section's.
    ok = ok && SizeAccepted(h.width, h.height) &&
         rowBytes * h.height <= imageio::Remaining(s) &&
         CreateDIB(h.width, h.height, h.bitCount) && rowBytes == m_pitch;
    if (ok) {
        const size_t total = size_t(rowBytes) * size_t(h.height);
        // The rows lie one after another in m_bits, so a single read fills them, still upside
        // down.
        ok = s.Read(m_bits, total) == total;
    }
    if (!ok) {
        CDIBSection::Free();
        s.SeekTo(0);
        return false;
    }
    // The file's rows run bottom to top.
    for (int top = 0, bottom = h.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(m_rows[top], m_rows[top] + rowBytes, m_rows[bottom]);
    *width = h.width;
    *height = h.height;
    *alpha = h.bitCount == 32;
    return true;
}

// Checks the signature before libpng is involved, so a file of another kind is turned away with a
// plain log line.
bool CGraphicLoader::LoadPNG(Stream& s, int* width, int* height, int* alpha) {
    png_byte sig[8];
    if (s.Read(sig, 8) != 8) {
        ErrorLogPrintf("CGraphicLoader::LoadPNG失敗。%dバイトの読み込み失敗\n", 8);
        return false;
    }
    if (png_sig_cmp(sig, 0, 8) != 0) {
        ErrorLogPrintf("CGraphicLoader::LoadPNG失敗。PNGファイルではない。\n");
        return false;
    }
    if (!s.SeekTo(0)) {
        ErrorLogPrintf("CGraphicLoader::LoadPNG失敗。不正なファイルアクセス。%d\n", int(s.start));
        return false;
    }
    return DecodePNG(s, width, height, alpha);
}

bool CGraphicLoader::DecodePNG(Stream& s, int* width, int* height, int* alpha) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        if (png) png_destroy_read_struct(&png, nullptr, nullptr);
        ErrorLogPrintf("CGraphicLoader::LoadPNG失敗。ライブラリ初期化失敗。\n");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        // Corrupt or cut-off data.
        png_destroy_read_struct(&png, &info, nullptr);
        CDIBSection::Free();
        return false;
    }
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0;
    PngReadHeader(png, info, &s, &w, &h, &depth, &type);
    if (!PngTypeAccepted(depth, type)) {
        png_destroy_read_struct(&png, &info, nullptr);
        ErrorLogPrintf("CGraphicLoader::LoadPNG失敗。未対応フォーマット。(bit_depth=%d, "
                       "color_type=%08x…RGB:%08x/RGBA:%08x)\n",
                       depth, type, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA);
        return false;
    }
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int bpp = type == PNG_COLOR_TYPE_RGBA ? 32 : 24;
    // A cut or damaged file ends as the library's read of it would, without taking the
    // picture's memory and reading for seconds first.
    if (w <= png_uint_32(kMaxImageSide) && h <= png_uint_32(kMaxImageSide) && !PngDataCanHold(s, w, h, type)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (w > png_uint_32(kMaxImageSide) || h > png_uint_32(kMaxImageSide) ||
        !CreateDIB(int(w), int(h), bpp)) {
        png_destroy_read_struct(&png, &info, nullptr);
        ErrorLogPrintf("CGraphicLoader::LoadPNG失敗。CreateDIB失敗。(width=%d, height=%d, iBPP=%d)\n",
                       int(w), int(h), bpp);
        return false;
    }
    png_read_image(png, m_rows);
    png_destroy_read_struct(&png, &info, nullptr);
    s.SeekTo(0);
    *width = int(w);
    *height = int(h);
    *alpha = type == PNG_COLOR_TYPE_RGBA;
    return true;
}

bool CGraphicLoader::LoadJPEG(Stream& s, int* width, int* height, int* alpha, bool asRgb) {
    jpeg_decompress_struct c{};  // zeroed: a failed creation is destroyed safely
    JpegError err;
    JpegSource src;
    JpegSetHooks(&c, &err, JpegErrorExit, JpegOutputMessage);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&c);
        CDIBSection::Free();
        return false;
    }
    const int64_t bytes = imageio::Remaining(s);
    jpeg_create_decompress(&c);
    JpegAttach(&c, &src, &s);
    jpeg_read_header(&c, TRUE);
    if (!SizeAccepted(c.image_width, c.image_height) || !JpegDataCanHold(c, bytes)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    // Grey (and whatever else the library turns into RGB) is asked for as RGB; a colour
    // space it cannot turn into RGB ends here through the error hook.
    if (asRgb) c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    if (c.output_components != 3 || !CreateDIB(int(c.output_width), int(c.output_height), 24)) {
        jpeg_destroy_decompress(&c);
        CDIBSection::Free();
        return false;
    }
    JSAMPARRAY line = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                             c.output_width * 3, 1);
    while (c.output_scanline < c.output_height) {
        const JDIMENSION y = c.output_scanline;
        if (jpeg_read_scanlines(&c, line, 1) != 1) ERREXIT(&c, JERR_INPUT_EOF);
        uint8_t* out = m_rows[y];
        const JSAMPLE* in = line[0];
        for (JDIMENSION x = 0; x < c.output_width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    const int w = int(c.output_width), h = int(c.output_height);
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    *width = w;
    *height = h;
    *alpha = 0;
    return true;
}
