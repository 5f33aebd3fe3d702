// The writer of glyph sheets, beside their reader: an 8-bit palette PNG whose palette is a
// grey ramp, so that a sheet also looks sensible in an image viewer.
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "Platform/Crt.h"
#include "Src/bitmapfont.h"

namespace {

void WriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WriteWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t n) {
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

// Plain data only between setjmp and the end: a libpng error returns here. The vector is
// the caller's and outlives the jump.
int EncodeSheet(std::vector<uint8_t>* out, int width, int height, const uint8_t* pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, WriteError, WriteWarning);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        const png_byte grey = static_cast<png_byte>(i);
        palette[i].red = palette[i].green = palette[i].blue = grey;
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 1;
}

}  // namespace

int EncodeGlyphSheetPng(int width, int height, const uint8_t* pixels, std::vector<uint8_t>& out) {
    out.clear();
    if (!pixels || width <= 0 || height <= 0) return 0;
    if (!EncodeSheet(&out, width, height, pixels)) {
        out.clear();
        return 0;
    }
    return 1;
}

int WriteGlyphSheetPng(const char* path, int width, int height, const uint8_t* pixels) {
    std::vector<uint8_t> png;
    if (!path || !EncodeGlyphSheetPng(width, height, pixels, png)) return 0;
    FILE* file = fopen(path, "wb");
    if (!file) return 0;
    int ok = fwrite(png.data(), 1, png.size(), file) == png.size();
    if (fclose(file) != 0) ok = 0;
    return ok;
}
