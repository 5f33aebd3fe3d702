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

// Plain data only: a libpng error returns here through setjmp.
int EncodeSheet(FILE* file, int width, int height, const uint8_t* pixels) {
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
    png_init_io(png, file);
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

int WriteGlyphSheetPng(const char* path, int width, int height, const uint8_t* pixels) {
    if (!path || !pixels || width <= 0 || height <= 0) return 0;
    FILE* file = fopen(path, "wb");
    if (!file) return 0;
    int ok = EncodeSheet(file, width, height, pixels);
    if (fclose(file) != 0) ok = 0;
    return ok;
}
