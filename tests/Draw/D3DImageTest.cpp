/*
 * Exercises CD3DImage and its draw functions on a real test device: how a picture is cut into
 * square tiles, drawn, clipped, locked, blended and uploaded. Most tests write a generated BMP or
 * PNG under relative paths, load it into an image, draw it to an 800-pixel-wide target and compare
 * pixels read back with the formula that produced the picture. CountingDevice can stand between an
 * image and the device to count draws or refuse a surface. In each test the TempDir is declared
 * first, then the device, then the images, so destruction runs the other way and images go before
 * their device.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Base/Archive.h"
#include "Base/ArchiveFormat.h"
#include "Draw/D3DImage.h"
#include "Platform/D3DX8.h"
#include "Platform/DisplayHooks.h"
#include "support/BmpFile.h"
#include "support/D3DTestDevice.h"
#include "support/TempDir.h"

namespace {

// Neighbouring pixels differ by far more than the drawing tolerance (red steps by 29 a column,
// green by 53 a row), and so do pixels a tile side (256) apart, so that a draw shifted by one
// pixel or by a tile does not pass for the right one.
uint32_t Picture(int x, int y) {
    // Stepping x by 256 adds 29 * 256 to red and 7 * 256 to blue, which both vanish in 8 bits, so
    // without the (x >> 8) term in green two tiles side by side would look alike; (y >> 8) in red
    // does the same for rows. For example Picture(0, 0) is black while Picture(256, 0) has green
    // 97.
    const uint32_t r = (x * 29 + (y >> 8) * 101) & 0xFF, g = (y * 53 + (x >> 8) * 97) & 0xFF;
    const uint32_t b = (x * 7 + y * 11) & 0xFF;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Loads an image of that size (drawn by Picture) from a loose BMP under ./data.
bool LoadPicture(CD3DImage& img, IDirect3DDevice8* dev, int w, int h, const char* name = "pic.bmp") {
    // The file goes under data/, but Load gets the bare name: with a null archive it finds the
    // loose file there by itself. A second call with the same name overwrites the first picture.
    WriteFile(std::filesystem::path("data") / name, MakeBmp(w, h, 24, Picture));
    return img.Load(nullptr, dev, name);
}

// Forwards to a device and records the draws.
struct CountingDevice : IDirect3DDevice8 {
    IDirect3DDevice8* d;
    int draws = 0;
    std::vector<IDirect3DBaseTexture8*> textures;
    explicit CountingDevice(IDirect3DDevice8* dev) : d(dev) {}
    // Fixed counts: references taken here neither keep this object alive nor pass to the wrapped
    // device, so an unmatched AddRef or Release cannot delete a stack object.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT TestCooperativeLevel() override { return d->TestCooperativeLevel(); }
    UINT GetAvailableTextureMem() override { return d->GetAvailableTextureMem(); }
    HRESULT Reset(D3DPRESENT_PARAMETERS* p) override { return d->Reset(p); }
    HRESULT Present(const RECT* a, const RECT* b, HWND w, const RGNDATA* r) override { return d->Present(a, b, w, r); }
    HRESULT CreateTexture(UINT a, UINT b, UINT c, DWORD e, D3DFORMAT f, D3DPOOL g, IDirect3DTexture8** t) override {
        return d->CreateTexture(a, b, c, e, f, g, t);
    }
    // When set, CreateImageSurface fails before it reaches the device and leaves the out pointer
    // untouched, which imitates a shortage of memory at just that step of a load.
    bool refuseImageSurfaces = false;
    HRESULT CreateImageSurface(UINT a, UINT b, D3DFORMAT f, IDirect3DSurface8** s) override {
        if (refuseImageSurfaces) return E_OUTOFMEMORY;
        return d->CreateImageSurface(a, b, f, s);
    }
    HRESULT CopyRects(IDirect3DSurface8* a, const RECT* b, UINT c, IDirect3DSurface8* e, const POINT* f) override {
        return d->CopyRects(a, b, c, e, f);
    }
    HRESULT SetRenderTarget(IDirect3DSurface8* a, IDirect3DSurface8* b) override { return d->SetRenderTarget(a, b); }
    HRESULT GetRenderTarget(IDirect3DSurface8** a) override { return d->GetRenderTarget(a); }
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** a) override { return d->GetDepthStencilSurface(a); }
    HRESULT BeginScene() override { return d->BeginScene(); }
    HRESULT EndScene() override { return d->EndScene(); }
    HRESULT Clear(DWORD a, const D3DRECT* b, DWORD c, D3DCOLOR e, float z, DWORD s) override {
        return d->Clear(a, b, c, e, z, s);
    }
    HRESULT SetViewport(const D3DVIEWPORT8* v) override { return d->SetViewport(v); }
    HRESULT GetViewport(D3DVIEWPORT8* v) override { return d->GetViewport(v); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override { return d->SetRenderState(s, v); }
    HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override { return d->GetRenderState(s, v); }
    HRESULT SetTexture(DWORD s, IDirect3DBaseTexture8* t) override {
        textures.push_back(t);
        return d->SetTexture(s, t);
    }
    HRESULT GetTextureStageState(DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD* v) override {
        return d->GetTextureStageState(s, t, v);
    }
    HRESULT SetTextureStageState(DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
        return d->SetTextureStageState(s, t, v);
    }
    HRESULT SetVertexShader(DWORD h) override { return d->SetVertexShader(h); }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE t, UINT c, const void* v, UINT s) override {
        // Counted before forwarding, so a draw the device rejects counts too.
        ++draws;
        return d->DrawPrimitiveUP(t, c, v, s);
    }
};

// Pins both the tile sizes and their order. Sides are rounded up to multiples of 64, so 800 x 600
// becomes 832 x 640, while GetSize still reports the picture's own size.
TEST(D3DImage, APictureIsCutIntoTheTwentyTwoTilesInOrder) {
    TempDir dir;
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    CD3DImage img;
    ASSERT_TRUE(LoadPicture(img, t.device, 800, 600));
    int w = 0, h = 0;
    img.GetSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(img.IsMultiTile(), 1);
    EXPECT_EQ(img.HasAlpha(), 0);
    EXPECT_STREQ(img.GetName(), "pic.bmp");
    std::vector<RECT> want;
    // Each 256-pixel band holds three 256 tiles and then, for the last 64 columns, four 64 tiles
    // stacked downwards: 7 tiles a band, 14 for both.
    for (int band = 0; band < 2; ++band) {
        for (int x = 0; x < 768; x += 256) want.push_back({x, band * 256, x + 256, band * 256 + 256});
        for (int y = 0; y < 256; y += 64) want.push_back({768, band * 256 + y, 832, band * 256 + y + 64});
    }
    // The remaining 128 rows take six 128 tiles across and two 64 tiles stacked at the right: 14 +
    // 6 + 2 = 22.
    for (int x = 0; x < 768; x += 128) want.push_back({x, 512, x + 128, 640});
    want.push_back({768, 512, 832, 576});
    want.push_back({768, 576, 832, 640});
    // An ASSERT, because the loop below indexes both the tiles and the expected list up to 21.
    ASSERT_EQ(img.GetTileCount(), 22);
    for (int i = 0; i < 22; ++i) {
        RECT r;
        GetTileRect(&img.GetTile(i), &r);
        EXPECT_TRUE(r.left == want[i].left && r.top == want[i].top && r.right == want[i].right &&
                    r.bottom == want[i].bottom)
            << "tile " << i << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }

    // Drawn whole it lands where it belongs.
    t.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawImage(t.device, &img, 0, 0, nullptr), 1);
    std::vector<uint32_t> px = t.ReadTarget();
    int bad = 0;
    // Steps of 7 and 3 share no factor with the power-of-two tile sides, so the samples fall at
    // changing offsets within the tiles instead of the same few columns and rows.
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 3)
            if (!NearColor(px[y * 800 + x], Picture(x, y), 2)) ++bad;
    EXPECT_EQ(bad, 0);
}

TEST(D3DImage, SmallImagesTheirTilesAndWhatCanBeFilled) {
    TempDir dir;
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    CD3DImage one, two, odd, empty;
    ASSERT_TRUE(LoadPicture(one, t.device, 64, 64, "a.bmp"));
    EXPECT_EQ(one.GetTileCount(), 1);
    EXPECT_EQ(one.IsMultiTile(), 0);
    // Fill and Lock are tried here on an image of one tile; the two-tile image further down shows
    // Fill refusing.
    EXPECT_TRUE(one.Fill(0xFF00FF00u, nullptr));
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_TRUE(one.Lock(nullptr, &bits, &pitch));
    // The pitch is in bytes, so it is divided by 4 to step in pixels. With a pitch of 256 the
    // index is 63 * 256 / 4 + 63 = 4095, the last pixel, which shows that Fill reached the far
    // corner.
    EXPECT_EQ(static_cast<uint32_t*>(bits)[63 * pitch / 4 + 63], 0xFF00FF00u);
    // A second Lock while the first is held must fail.
    EXPECT_FALSE(one.Lock(nullptr, &bits, &pitch));
    EXPECT_TRUE(one.Unlock());
    EXPECT_TRUE(one.Unlock());  // not locked: nothing to do

    ASSERT_TRUE(LoadPicture(two, t.device, 128, 64, "b.bmp"));
    EXPECT_EQ(two.GetTileCount(), 2);
    EXPECT_FALSE(two.Fill(0, nullptr));

    // 100 x 30 rounds up to 128 x 64, hence two 64 tiles. The second keeps its full width of 64
    // although only 36 columns of the picture fall in it.
    ASSERT_TRUE(LoadPicture(odd, t.device, 100, 30, "c.bmp"));
    int w = 0, h = 0;
    odd.GetSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(odd.GetTileCount(), 2);
    D3DSURFACE_DESC d{};
    odd.GetTile(1).texture->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 64u);

    // An image that was never loaded answers with failure on each of these calls instead of
    // crashing. Unlock differs from the case above: false with no texture, true with a texture
    // that is not locked.
    EXPECT_EQ(empty.GetSurface(), nullptr);
    EXPECT_FALSE(empty.Lock(nullptr, &bits, &pitch));
    EXPECT_FALSE(empty.Unlock());
    EXPECT_FALSE(empty.Fill(0, nullptr));
    EXPECT_FALSE(empty.Load(nullptr, t.device, "missing.bmp"));
}

TEST(D3DImage, ASourceRectangleTouchesOnlyItsTilesAndClipsToTheViewport) {
    TempDir dir;
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    CD3DImage img;
    ASSERT_TRUE(LoadPicture(img, t.device, 800, 600));
    CountingDevice dev(t.device);
    t.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The right and bottom edges are exclusive: 200 x 50 pixels land on columns 10 to 209 and rows
    // 20 to 69. The checks below take the first and last pixel drawn, then one just below and one
    // just to the right, which must stay black.
    RECT src{100, 0, 300, 50};
    ASSERT_EQ(DrawImage(&dev, &img, 10, 20, &src), 1);
    EXPECT_EQ(dev.draws, 2);  // the tiles at x = 0 and 256 of the first row
    std::vector<uint32_t> px = t.ReadTarget();
    EXPECT_TRUE(NearColor(px[20 * 800 + 10], Picture(100, 0), 2));
    EXPECT_TRUE(NearColor(px[69 * 800 + 209], Picture(299, 49), 2));
    EXPECT_EQ(px[70 * 800 + 100], 0xFF000000u);
    EXPECT_EQ(px[30 * 800 + 210], 0xFF000000u);

    // At x = -50 the draw starts 50 pixels into the source.
    t.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawImage(t.device, &img, -50, 0, nullptr), 1);
    px = t.ReadTarget();
    EXPECT_TRUE(NearColor(px[5 * 800 + 0], Picture(50, 5), 2));
    RECT s, d;
    // A null source means the whole picture at its own size, not the rounded 832: the right edge
    // lands at -50 + 800 = 750.
    ASSERT_TRUE(ClipToViewport(t.device, nullptr, &s, &img, -50, 0, &d));
    EXPECT_EQ(s.left, 50);
    EXPECT_EQ(d.left, 0);
    EXPECT_EQ(d.right, 750);

    // Wholly outside: 1, and nothing drawn.
    dev.draws = 0;
    // The nearest positions that show nothing: column 800 is the first past the viewport, and at y
    // = -600 the last row lands on -1. The result 1 therefore means no error, not that something
    // was drawn.
    EXPECT_EQ(DrawImage(&dev, &img, 800, 0, nullptr), 1);
    EXPECT_EQ(DrawImageAlpha(&dev, &img, 0, -600, nullptr), 1);
    EXPECT_EQ(dev.draws, 0);
}

// Positions and source rectangles from data may reach the ends of int: the clip is figured
// in 64 bits, so a far-off draw is simply empty and a huge source is cut to the viewport.
TEST(D3DImage, ClipToViewportHoldsAtTheEndsOfInt) {
    TempDir dir;
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    CD3DImage img;
    ASSERT_TRUE(img.Create(t.device, 64, 64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
    // One position and source with the expected clip. When any is false the wanted rectangles are
    // left empty and not compared, since only the return value matters then.
    struct Case {
        int x, y;
        RECT source;
        bool any;
        RECT wantSource, wantDest;
    };
    // In 32 bits INT32_MAX - 10 + 64 would wrap to a negative edge, and negating INT32_MIN to find
    // how much to cut would overflow. In the fifth case 800 - 10 leaves 790 columns: the source is
    // cut by the viewport, not by the 64-pixel image. In the last, 5 of 100 columns fall off the
    // left, so both rectangles are 95 wide.
    const Case cases[] = {
        {INT32_MAX - 10, 0, {0, 0, 64, 64}, false, {}, {}},
        {0, INT32_MAX, {0, 0, 64, 64}, false, {}, {}},
        {INT32_MIN + 10, 0, {0, 0, 64, 64}, false, {}, {}},
        {0, INT32_MIN, {0, 0, 64, 64}, false, {}, {}},
        {10, 20, {0, 0, INT32_MAX, 30}, true, {0, 0, 790, 30}, {10, 20, 800, 50}},
        {-5, 0, {INT32_MAX - 100, 0, INT32_MAX, 4}, true, {INT32_MAX - 95, 0, INT32_MAX, 4}, {0, 0, 95, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        RECT s{}, d{};
        EXPECT_EQ(ClipToViewport(t.device, &c.source, &s, &img, c.x, c.y, &d), c.any);
        // DrawImage must also return 1 where the clipped source lies beyond the image's tiles, as
        // in the last case.
        EXPECT_EQ(DrawImage(t.device, &img, c.x, c.y, &c.source), 1);
        if (!c.any) continue;
        EXPECT_TRUE(s.left == c.wantSource.left && s.top == c.wantSource.top &&
                    s.right == c.wantSource.right && s.bottom == c.wantSource.bottom)
            << s.left << "," << s.top << "," << s.right << "," << s.bottom;
        EXPECT_TRUE(d.left == c.wantDest.left && d.top == c.wantDest.top && d.right == c.wantDest.right &&
                    d.bottom == c.wantDest.bottom)
            << d.left << "," << d.top << "," << d.right << "," << d.bottom;
    }
}

// An image made again while it was locked starts unlocked: its old textures are gone.
TEST(D3DImage, FreeingALockedImageUnlocksIt) {
    TempDir dir;
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    CD3DImage img;
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_TRUE(img.Create(t.device, 64, 64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
    ASSERT_TRUE(img.Lock(nullptr, &bits, &pitch));
    // Made again without an Unlock on purpose; if the locked state survived, the next Lock would
    // be refused as a second one.
    ASSERT_TRUE(img.Create(t.device, 64, 64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
    EXPECT_TRUE(img.Lock(nullptr, &bits, &pitch));
    // The lock just taken is still held, so this covers the other way out: Free, followed by Load.
    img.Free();
    ASSERT_TRUE(LoadPicture(img, t.device, 64, 64));
    EXPECT_TRUE(img.Lock(nullptr, &bits, &pitch));
    EXPECT_TRUE(img.Unlock());
}

// The CRC that PNG chunks carry, computed bit by bit without a table. It starts from all ones and
// is inverted at the end, so an empty input gives 0.
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// A PNG whose header claims w x h RGB pixels and whose image data stops after a few bytes.
std::vector<uint8_t> PngClaiming(uint32_t w, uint32_t h) {
    // The 8-byte PNG signature, then the header chunk's length, 13, and its type. PNG integers are
    // big-endian, so the loops below write the high byte first: 8000 goes out as 00 00 1F 40.
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace methods, all 0.
    for (uint8_t v : {8, 2, 0, 0, 0}) b.push_back(v);
    // A chunk's CRC covers its type and data but not its length: from offset 12, 4 + 13 = 17
    // bytes. It has to be right so that the header's size can be believed and the failure comes
    // from the image data.
    const uint32_t crc = Crc32(b.data() + 12, 17);
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(crc >> s));
    // The data chunk announces 0x4000 bytes, but only five follow, so decoding runs out of input.
    b.insert(b.end(), {0, 0, 0x40, 0, 'I', 'D', 'A', 'T', 0x78, 0x9C, 0x01, 0x02, 0x03});
    return b;
}

// The memory of the rounded-up surface is taken only once the picture has decoded, so a few
// bytes that claim 8000 x 8000 pixels cost nothing; and memory that cannot be had is a
// failed load, never the end of the program.
TEST(D3DImage, MemoryIsTakenOnlyForPicturesThatDecode) {
    TempDir dir;
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    WriteFile("data/claim.png", PngClaiming(8000, 8000));
    WriteFile("data/p.bmp", MakeBmp(100, 30, 24, Picture));
    // The limit is set through a free function and outlives the image and the device. A failed
    // ASSERT returns from the test early, and this destructor still lifts the limit then, so later
    // tests do not run under it.
    struct NoLimitAfter {
        ~NoLimitAfter() { plat::D3D8SetAllocationLimit(0); }
    } noLimitAfter;
    plat::D3D8SetAllocationLimit(64u << 20);  // less than the 244 MB the claim would need
    CD3DImage img;
    EXPECT_FALSE(img.Load(nullptr, t.device, "claim.png"));
    EXPECT_EQ(img.GetTileCount(), 0);
    EXPECT_EQ(dir.Read("ERRORLOG.TXT"), "");  // the surface was made; its memory never asked for

    // 128 * 64 * 4 = 32768 bytes are needed, far above 1000.
    plat::D3D8SetAllocationLimit(1000);  // not even the 128 x 64 surface of a real picture
    EXPECT_FALSE(img.Load(nullptr, t.device, "p.bmp"));
    EXPECT_EQ(img.GetTileCount(), 0);
    // 0 means no limit. The same object then loads the same file, so a failed load leaves the
    // image usable.
    plat::D3D8SetAllocationLimit(0);
    ASSERT_TRUE(img.Load(nullptr, t.device, "p.bmp"));
    EXPECT_EQ(img.GetTileCount(), 2);
}

// From the graphics archive the entry is read whole and decoded from memory; an entry that
// no probe knows and a refused image surface write their lines with the name asked for.
TEST(D3DImage, LoadsFromTheArchiveAndLogsWhatFails) {
    TempDir dir;
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    const std::vector<uint8_t> bmp = MakeBmp(100, 30, 24, Picture);
    std::vector<uint8_t> arc;
    // The second entry is four bytes of text under a .bmp name: it is found and read, but cannot
    // be recognised as a picture.
    ASSERT_TRUE(BuildChunkedArchive({{"sys\\p.bmp", bmp}, {"junk.bmp", {'n', 'o', 'p', 'e'}}}, arc));
    WriteFile("./GRP.ARC", arc);
    CArchive archive;
    ASSERT_EQ(archive.Open("GRP.ARC"), 1);

    CD3DImage img;
    // The entry is stored in lower case and found in upper case, so the lookup ignores case, while
    // GetName keeps the spelling of the request.
    ASSERT_TRUE(img.Load(&archive, t.device, "SYS\\P.BMP"));
    EXPECT_STREQ(img.GetName(), "SYS\\P.BMP");
    int w = 0, h = 0;
    img.GetSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 30);
    t.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawImage(t.device, &img, 0, 0, nullptr), 1);
    std::vector<uint32_t> px = t.ReadTarget();
    for (int y = 0; y < 30; y += 3)
        for (int x = 0; x < 100; x += 3) ASSERT_TRUE(NearColor(px[y * 800 + x], Picture(x, y), 2)) << x << "," << y;
    // Nothing may be logged up to here, so the two lines compared at the end come from the two
    // failing loads alone.
    EXPECT_EQ(dir.Read("ERRORLOG.TXT"), "");

    EXPECT_FALSE(img.Load(&archive, t.device, "junk.bmp"));
    CountingDevice refusing(t.device);
    refusing.refuseImageSurfaces = true;
    // The picture itself is good and its size is read, so this load gets as far as the surface.
    // The logged size is the rounded 128 x 64, not 100 x 30, and the tiles of the earlier
    // successful load are gone.
    EXPECT_FALSE(img.Load(&archive, &refusing, "sys\\p.bmp"));
    EXPECT_EQ(img.GetTileCount(), 0);
    EXPECT_EQ(dir.Read("ERRORLOG.TXT"),
              "画像のサイズ・αの有無が取得できませんでした。junk.bmp\n"
              "CreateImageSurface失敗。sys\\p.bmp(128,64)\n");
}

TEST(D3DImage, AlphaPresetsBlendAsTheirFormulas) {
    TempDir dir;
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    // Blue at alpha 0x80 in a 32-bit BMP, which is what makes HasAlpha 1; the 24-bit pictures
    // report 0.
    WriteFile("data/half.bmp", MakeBmp(64, 64, 32, [](int, int) { return 0x800000FFu; }));
    CD3DImage img;
    ASSERT_TRUE(img.Load(nullptr, t.device, "half.bmp"));
    EXPECT_EQ(img.HasAlpha(), 1);
    t.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    EXPECT_EQ(DrawImageAlpha(t.device, &img, 0, 0, nullptr), 1);
    EXPECT_EQ(DrawImageAlphaColor(t.device, &img, 100, 0, nullptr, 0x80FFFFFFu), 1);
    // Uses the render states the two presets left behind, so the order of these draws matters.
    // With blending off the texture's alpha is ignored and the red background is overwritten.
    EXPECT_EQ(DrawImageColor(t.device, &img, 200, 0, nullptr, 0xFF00FF00u), 1);  // states as left: blending off
    // Starts at 1 so that the check passes only if the device really reports FALSE.
    DWORD blend = 1;
    t.device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, (DWORD)FALSE);
    std::vector<uint32_t> px = t.ReadTarget();
    // d = s * a + d * (1 - a), a = 128/255.
    EXPECT_TRUE(NearColor(px[10 * 800 + 10], 0xFF7F0080u, 2)) << std::hex << px[10 * 800 + 10];
    // Tinted to half alpha: a = 64/255.
    EXPECT_TRUE(NearColor(px[10 * 800 + 110], 0xFFBF0040u, 2)) << std::hex << px[10 * 800 + 110];
    // Untinted stage arguments of the last preset: colour = texture x diffuse.
    EXPECT_TRUE(NearColor(px[10 * 800 + 210], 0xFF000000u, 2)) << std::hex << px[10 * 800 + 210];
}

TEST(D3DImage, StencilMaskHidesLaterMaskedDraws) {
    TempDir dir;
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    // The left half is fully opaque and the right half has alpha 0x7F. Only the opaque half should
    // enter the mask.
    WriteFile("data/mask.bmp", MakeBmp(64, 64, 32, [](int x, int) { return x < 32 ? 0xFFFFFFFFu : 0x7FFFFFFFu; }));
    WriteFile("data/green.bmp", MakeBmp(64, 64, 24, [](int, int) { return 0xFF00FF00u; }));
    CD3DImage mask, green;
    ASSERT_TRUE(mask.Load(nullptr, t.device, "mask.bmp"));
    ASSERT_TRUE(green.Load(nullptr, t.device, "green.bmp"));
    // The stencil must start at 0 across the target, or leftovers would hide pixels that the mask
    // never covered.
    t.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    EXPECT_EQ(DrawStencilMask(t.device, &mask, 0, 0, nullptr), 1);
    DWORD zfunc = 0;
    t.device->GetRenderState(D3DRS_ZFUNC, &zfunc);
    EXPECT_EQ(zfunc, (DWORD)D3DCMP_NEVER);  // left as set; see DrawStencilMask
    EXPECT_EQ(DrawImageAlphaMasked(t.device, &green, 0, 0, nullptr, 0xFFFFFFFFu), 1);
    // Column 10 lies under the opaque half and stays black. Column 40 turns green, which also
    // shows that the masked draw is not stopped by the depth function left at NEVER.
    std::vector<uint32_t> px = t.ReadTarget();
    EXPECT_EQ(px[10 * 800 + 10], 0xFF000000u);
    EXPECT_TRUE(NearColor(px[10 * 800 + 40], 0xFF00FF00u, 2));
}

// A managed texture keeps a copy in system memory, and a draw uploads the parts marked dirty. The
// test tells memory from upload by changing the whole copy and looking at which pixels change on
// screen.
TEST(D3DImage, ADirtyRectangleLimitsTheNextUploadOnly) {
    TempDir dir;
    D3DTestDevice t;
    ASSERT_TRUE(t.Create());
    CD3DImage img;
    ASSERT_TRUE(img.Create(t.device, 64, 64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
    ASSERT_TRUE(img.Fill(0xFF0000FFu, nullptr));
    t.device->SetVertexShader(kScreenVertexFvf);
    DrawImage(t.device, &img, 0, 0, nullptr);  // uploads the blue picture
    // Writes every pixel in memory, whatever the dirty rectangle says. An ASSERT that fails in
    // here leaves only the lambda, not the test.
    auto fillLocked = [&](uint32_t c) {
        void* bits = nullptr;
        int pitch = 0;
        ASSERT_TRUE(img.Lock(nullptr, &bits, &pitch));
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) static_cast<uint32_t*>(bits)[y * pitch / 4 + x] = c;
        ASSERT_TRUE(img.Unlock());
    };
    RECT r{0, 0, 8, 8};
    // Applies to the next Lock: the flag keeps that lock from marking the whole texture dirty, and
    // only the 8 x 8 rectangle is marked instead. Pixel (4, 4) is inside it and turns red; (20,
    // 20) is outside and stays blue.
    img.SetDirtyRect(D3DLOCK_NO_DIRTY_UPDATE, &r);
    fillLocked(0xFFFF0000u);
    DrawImage(t.device, &img, 0, 0, nullptr);
    std::vector<uint32_t> px = t.ReadTarget();
    EXPECT_EQ(px[4 * 800 + 4], 0xFFFF0000u);
    EXPECT_EQ(px[20 * 800 + 20], 0xFF0000FFu);  // changed in memory, not uploaded
    fillLocked(0xFF00FF00u);  // flags were consumed: the whole lock counts
    DrawImage(t.device, &img, 0, 0, nullptr);
    px = t.ReadTarget();
    EXPECT_EQ(px[20 * 800 + 20], 0xFF00FF00u);
    // GetSurface hands out a reference of its own, which the caller must release.
    IDirect3DSurface8* s = img.GetSurface();
    ASSERT_NE(s, nullptr);
    s->Release();
}

}  // namespace
