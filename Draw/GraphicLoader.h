// The image decoder: uncompressed BMP (24 and 32 bits), PNG (8-bit RGB and RGBA) and JPEG
// (three components; a file cut short decodes with its missing rows grey) from an open
// stream into a DIB section, top-down, blue-green-red(-alpha).
//
// A stream may be bounded: an archive entry is read no further than its size, so a damaged
// entry can never make the decoder read the next entry's bytes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "Draw/DIBSection.h"

namespace imageio {

// A read window on a stream: from the position it was made at, at most limit bytes
// (unbounded when limit is negative). Plain data, so that it may live across a longjmp.
struct Stream {
    FILE* file;
    long start;      // absolute position of byte 0
    int64_t limit;   // bytes available from start, or -1
    int64_t pos;     // bytes from start

    static bool Open(FILE* file, int64_t limit, Stream* out);
    size_t Read(void* out, size_t n);
    bool SeekTo(int64_t offset);  // from start; false outside the window or when it fails
};

}  // namespace imageio

class CGraphicLoader : public CDIBSection {
public:
    enum Format { FORMAT_NONE = 0, FORMAT_BMP = 1, FORMAT_PNG = 2, FORMAT_JPEG = 3 };

    CGraphicLoader() = default;
    ~CGraphicLoader() override;

    // Decodes the image that starts at the stream's position; the second form reads no
    // more than size bytes (an archive entry).
    bool Load(FILE* file);
    bool Load(FILE* file, int64_t size);
    bool LoadBMP(FILE* file, int* width, int* height, int* alpha);
    bool LoadPNG(FILE* file, int* width, int* height, int* alpha);
    bool LoadJPEG(FILE* file, int* width, int* height, int* alpha);
    // As LoadJPEG, with every colour space that libjpeg turns into RGB (grey among them)
    // decoded as RGB: the decoding of JPEG files that D3DX does.
    bool LoadJPEGAsRGB(FILE* file, int* width, int* height, int* alpha);

    void GetSize(int* width, int* height) const;
    int GetFormat() const { return m_format; }
    int HasAlpha() const { return m_alpha; }
    // Copies the decoded pixels to (0, 0) of dc.
    bool Draw(HDC dc);
    void Free();

private:
    bool LoadFrom(imageio::Stream& s);
    bool LoadBMP(imageio::Stream& s, int* width, int* height, int* alpha);
    bool LoadPNG(imageio::Stream& s, int* width, int* height, int* alpha);
    bool DecodePNG(imageio::Stream& s, int* width, int* height, int* alpha);
    bool LoadJPEG(imageio::Stream& s, int* width, int* height, int* alpha, bool asRgb);

    int m_format = FORMAT_NONE;
    int m_width = 0;
    int m_height = 0;
    int m_alpha = 0;
};

// The size and alpha of the image at the stream's position, without decoding it; the
// position is restored. The second form reads no more than size bytes.
bool ProbeImage(FILE* file, int* width, int* height, int* alpha);
bool ProbeImage(FILE* file, int64_t size, int* width, int* height, int* alpha);
bool ProbeBMP(imageio::Stream& s, int* width, int* height, int* alpha);
bool ProbePNG(imageio::Stream& s, int* width, int* height, int* alpha);
bool ProbeJPEG(imageio::Stream& s, int* width, int* height, int* alpha);
