/*
 * Checks the D3DX loading functions with an image format small enough to build in memory:
 * TinyImage writes it, TinyDecoder reads it back through the decoder hook, and At picks single
 * pixels out of the result. The first test loads the same bytes before and after a decoder is
 * registered, then damaged, then from a file; the second copies between surfaces and needs no
 * decoder. Pixel values are made from their coordinates, so a shifted or scaled result shows as a
 * wrong number.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Platform/D3DX8.h"
#include "support/D3DTestDevice.h"
#include "support/TempDir.h"

namespace {

// A stand-in for the system's decoder: "TI" + width + height (one byte each) + pixels.
bool TinyDecoder(FILE* stream, int64_t size, plat::D3DXDecodedImage* out) {
    // A size of 0, a negative one or one of 1 MiB and more gives an empty buffer, which the next
    // line refuses before anything is read.
    std::vector<uint8_t> bytes(size > 0 && size < (1 << 20) ? size_t(size) : 0);
    if (bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return false;
    const uint8_t* p = bytes.data();
    if (size < 4 || p[0] != 'T' || p[1] != 'I') return false;
    out->width = p[2];
    out->height = p[3];
    // The length must match exactly: 100 x 30 pixels need 4 + 100 * 30 * 4 = 12004 bytes, so the
    // test's file with its last byte gone (12003) fails here.
    if (size_t(size) != 4 + size_t(out->width) * out->height * 4) return false;
    out->pixels.resize(size_t(out->width) * out->height);
    std::memcpy(out->pixels.data(), p + 4, out->pixels.size() * 4);
    out->format = D3DXIFF_PNG;
    return true;
}

// Width and height are stored in one byte each, so neither may exceed 255.
std::vector<uint8_t> TinyImage(int w, int h) {
    std::vector<uint8_t> f = {'T', 'I', uint8_t(w), uint8_t(h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha is 0x80, green holds x and blue holds y: pixel (99, 29) becomes 0x8000631D.
            uint32_t p = 0x80000000u | (x << 8) | y;
            f.insert(f.end(), reinterpret_cast<uint8_t*>(&p), reinterpret_cast<uint8_t*>(&p) + 4);
        }
    return f;
}

// Works for 32-bit formats only. A failed lock gives 0xDEADBEEF, which no test here expects as a
// pixel.
uint32_t At(IDirect3DSurface8* s, int x, int y) {
    D3DLOCKED_RECT lr{};
    if (FAILED(s->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
    // Pitch counts bytes, so a quarter of it is the step from row to row in pixels.
    uint32_t v = static_cast<uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x];
    s->UnlockRect();
    return v;
}

TEST(D3DX8, DecodesWithoutScalingAndLeavesTheRestTransparent) {
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    IDirect3DSurface8* img = nullptr;
    ASSERT_EQ(t.device->CreateImageSurface(128, 64, D3DFMT_A8R8G8B8, &img), D3D_OK);
    std::vector<uint8_t> file = TinyImage(100, 30);
    // Without a registered decoder nothing can be read.
    EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(img, nullptr, nullptr, file.data(), (UINT)file.size(),
                                              nullptr, D3DX_FILTER_NONE, 0, nullptr),
              D3DXERR_INVALIDDATA);
    // Registered for this test only: the next one finds no decoder, as this one did.
    struct Registered {
        Registered() { plat::SetD3DXImageDecoder(TinyDecoder); }
        // A failed ASSERT returns from the test at once; the destructor takes the decoder away
        // then too.
        ~Registered() { plat::SetD3DXImageDecoder(nullptr); }
    } registered;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(img, nullptr, nullptr, file.data(), (UINT)file.size(),
                                              nullptr, D3DX_FILTER_NONE, 0, &info),
              D3D_OK);
    EXPECT_EQ(info.Width, 100u);
    EXPECT_EQ(info.Height, 30u);
    EXPECT_EQ(At(img, 0, 0), 0x80000000u);
    EXPECT_EQ(At(img, 99, 29), 0x8000631Du);
    // The first column to the right of the image, and below it the first row under the image.
    EXPECT_EQ(At(img, 100, 0), 0u);
    EXPECT_EQ(At(img, 0, 30), 0u);
    // Damaged data is refused.
    file.pop_back();
    EXPECT_EQ(D3DXLoadSurfaceFromFileInMemory(img, nullptr, nullptr, file.data(), (UINT)file.size(),
                                              nullptr, D3DX_FILTER_NONE, 0, nullptr),
              D3DXERR_INVALIDDATA);

    // From a file, by a system path.
    TempDir dir;
    std::vector<uint8_t> small = TinyImage(4, 4);
    std::ofstream(dir.path() / "a.img", std::ios::binary).write((const char*)small.data(), small.size());
    ASSERT_EQ(D3DXLoadSurfaceFromFileA(img, nullptr, nullptr, "./a.img", nullptr,
                                       D3DX_FILTER_NONE, 0, nullptr),
              D3D_OK);
    EXPECT_EQ(At(img, 3, 2), 0x80000302u);
    // The 100 x 30 image had 0x80000400 here, so 0 means that old pixels outside the new 4 x 4
    // image do not survive.
    EXPECT_EQ(At(img, 4, 0), 0u);
    EXPECT_NE(D3DXLoadSurfaceFromFileA(img, nullptr, nullptr, "./none.img",
                                       nullptr, D3DX_FILTER_NONE, 0, nullptr),
              D3D_OK);
    img->Release();
}

TEST(D3DX8, SurfaceToTextureCopyIsExact) {
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    IDirect3DSurface8* img = nullptr;
    ASSERT_EQ(t.device->CreateImageSurface(128, 64, D3DFMT_A8R8G8B8, &img), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(img->LockRect(&lr, nullptr, 0), D3D_OK);
    // Red holds x, green y and blue 7, so (64, 0) is 0x00400007 and (127, 63) is 0x007F3F07.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) static_cast<uint32_t*>(lr.pBits)[y * 128 + x] = (x << 16) | (y << 8) | 7;
    img->UnlockRect();
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(t.device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    tex->GetSurfaceLevel(0, &level);
    // The right half of the image, 64 x 64 like the texture level, so nothing has to be scaled.
    RECT r{64, 0, 128, 64};
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(level, nullptr, nullptr, img, nullptr, &r, D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(At(level, 0, 0), 0x00400007u);   // alpha 0 kept: no conversion
    EXPECT_EQ(At(level, 63, 63), 0x007F3F07u);
    // One column past the 128 of the source: the call is refused, not clipped.
    RECT bad{64, 0, 129, 64};
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(level, nullptr, nullptr, img, nullptr, &bad, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    level->Release();
    tex->Release();
    img->Release();
}

}  // namespace
