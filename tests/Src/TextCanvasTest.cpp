/*
 * Checks that text drawn through GDI onto a 32-bit canvas ends up opaque where glyphs touched it
 * and 0 elsewhere, and that a copy carries those pixels into a layer and on to the composed frame.
 * The fixture tests draw on a small canvas and compare sets of touched pixels. The last test sets
 * up the real layers itself, so it runs LayerInitialize first and LayerCleanup after its last use
 * of them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Draw/DIB32.h"
#include "Platform/WinGdi.h"
#include "Src/GameState.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/textcanvas.h"

namespace {

class TextCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_SysConfig.DrawMode = 1;
        std::memset(&g_GameState, 0, sizeof g_GameState);
        ASSERT_EQ(canvas.Create(200, 50), 1);
        ASSERT_EQ(canvas.SetFont(12, 0, nullptr), 1);
    }
    // The pixels that are not 0.
    std::set<std::pair<int, int>> Touched(const CDIB32& s) const {
        // Tests the whole 32-bit value, so a pixel with colour but zero alpha counts as well. That
        // lets the canvas be compared with plain GDI output by shape alone.
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < s.GetHeight(); ++y)
            for (int x = 0; x < s.GetWidth(); ++x)
                if (s.GetPixel(x, y)) out.insert({x, y});
        return out;
    }
    CTextCanvas canvas;
};

}  // namespace

TEST_F(TextCanvasTest, TextIsOpaqueWhereTouchedAndClearElsewhere) {
    EXPECT_EQ(canvas.PutText(0, 0, ""), 1);
    EXPECT_TRUE(Touched(canvas).empty());

    // Shift-JIS text, drawn the same as GDI draws it straight into a plain surface.
    const char* text = "セーブ漢字12";
    ASSERT_EQ(canvas.PutText(10, 20, text), 1);
    CDIB32 plain;
    ASSERT_TRUE(plain.Create(200, 50));
    HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 49,
                             "ＭＳ　ゴシック");
    HGDIOBJ old = SelectObject(plain.GetDC(), font);
    // White matches the colour expected of the canvas text. GDI does not make the alpha opaque
    // here, so only the positions are compared with this surface.
    SetTextColor(plain.GetDC(), 0xFFFFFF);
    SetBkMode(plain.GetDC(), TRANSPARENT);
    TextOutA(plain.GetDC(), 10, 20, text, int(std::strlen(text)));
    // The font has to leave the DC before DeleteObject, since GDI does not free an object that is
    // still selected.
    SelectObject(plain.GetDC(), old);
    DeleteObject(font);

    const auto touched = Touched(canvas);
    EXPECT_FALSE(touched.empty());
    EXPECT_EQ(touched, Touched(plain));
    for (auto [x, y] : touched) {
        EXPECT_EQ(canvas.GetPixel(x, y), 0xFFFFFFFFu);  // white text made opaque
        EXPECT_GE(x, 10);
        // Five full-width characters of 12 pixels and two half-width digits of 6: 10 + 60 + 12 =
        // 82, so the last column allowed is 81.
        EXPECT_LT(x, 10 + 12 * 5 + 6 * 2);
        EXPECT_GE(y, 20);
        EXPECT_LT(y, 32);
    }
    canvas.Clear();
    EXPECT_TRUE(Touched(canvas).empty());
}

TEST_F(TextCanvasTest, TextPastTheEdgesBecomesOpaqueOnlyInsideTheCanvas) {
    // On the 200x50 canvas these starts cut the text at the bottom right, cut it at the top left,
    // and put it wholly outside on the left and far beyond both edges.
    for (auto [x, y] : {std::pair{190, 44}, {-6, -6}, {-1000, 10}, {5000, 5000}}) {
        canvas.Clear();
        EXPECT_EQ(canvas.PutText(x, y, "ああああ"), 1);
        for (auto [px, py] : Touched(canvas)) EXPECT_EQ(canvas.GetPixel(px, py) >> 24, 0xFFu);
    }
    canvas.Clear();
    canvas.PutText(190, 44, "ああ");
    // Shows that the clipped case does draw something; the loop above would also pass on an empty
    // canvas.
    EXPECT_FALSE(Touched(canvas).empty());

    // Pixels already there but outside the text's box keep their alpha.
    canvas.Clear();
    // Colour with zero alpha, in a row the text covers but far to the right of it, so an opaque
    // pass over whole rows would be caught.
    canvas.SetPixel(150, 5, 0x00123456);
    canvas.PutText(0, 0, "a");
    EXPECT_EQ(canvas.GetPixel(150, 5), 0x00123456u);
}

TEST_F(TextCanvasTest, WithoutADeviceContextNothingIsDrawn) {
    // Create is not called, so there is no DC to select a font into or draw with; empty text still
    // reports success.
    CTextCanvas none;
    EXPECT_EQ(none.SetFont(12, 0, nullptr), 0);
    EXPECT_EQ(none.PutText(0, 0, "a"), 0);
    EXPECT_EQ(none.PutText(0, 0, ""), 1);
    EXPECT_EQ(none.CopyToLayer(nullptr), 0);
    EXPECT_NE(canvas.GetFont(), nullptr);
    EXPECT_EQ(canvas.SetFont(16, 1, "ＭＳ Ｐゴシック"), 1);  // the old font goes first
    canvas.ReleaseFont();
    EXPECT_EQ(canvas.GetFont(), nullptr);
    EXPECT_EQ(canvas.PutText(0, 0, "a"), 1);  // the DC's own font again
}

TEST(TextCanvasLayers, CopyToLayerReplacesLayerFoursPixels) {
    g_SysConfig.DrawMode = 1;
    std::memset(&g_GameState, 0, sizeof g_GameState);
    ASSERT_EQ(LayerInitialize(), 1);
    CTextCanvas canvas;
    ASSERT_EQ(canvas.Create(800, 600), 1);
    ASSERT_EQ(canvas.SetFont(12, 0, nullptr), 1);
    canvas.PutText(100, 100, "ロード");

    CDIB32* surface = static_cast<CDIB32*>(g_Layer4->GetSurface());
    // A nonzero fill makes the copy prove itself where the canvas is 0 too: those pixels must
    // become 0, not keep the fill as a blend would.
    surface->Fill(0xFF112233, nullptr);
    g_Compositor->GetDirtyList()->Clear();
    g_Layer4->GetRedrawList()->Clear();
    ASSERT_EQ(canvas.CopyToLayer(g_Layer4), 1);
    // A coarse sample of the full surface; the loop after it checks every pixel of the text's box,
    // three characters of 12 pixels wide.
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 3) ASSERT_EQ(surface->GetPixel(x, y), canvas.GetPixel(x, y));
    for (int y = 100; y < 112; ++y)
        for (int x = 100; x < 136; ++x) ASSERT_EQ(surface->GetPixel(x, y), canvas.GetPixel(x, y));
    const RECT whole{0, 0, 800, 600};
    for (CDirtyRectList* l : {g_Compositor->GetDirtyList(), g_Layer4->GetRedrawList(),
                              g_Layer4->GetCoverageList()}) {
        // One rectangle covering the layer is expected in each list, the coverage list included,
        // though that one was not cleared above.
        ASSERT_EQ(l->count, 1);
        EXPECT_EQ(std::memcmp(&l->rect[0], &whole, sizeof whole), 0);
    }

    // The composed frame shows the text over the layers below it.
    g_Compositor->Update();
    ASSERT_EQ(g_Compositor->Present(), 1);
    CDIB32* out = static_cast<CDIB32*>(g_Compositor->GetCurrentBuffer());
    int shown = 0;
    // Alpha is masked off and only pure white counted.
    for (int y = 100; y < 112; ++y)
        for (int x = 100; x < 136; ++x) shown += (out->GetPixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(shown, 10);

    // A surface of another size, or none, takes nothing.
    CLayer2D small;
    ASSERT_EQ(small.Create(4, 400, 300, 1), 1);
    static_cast<CDIB32*>(small.GetSurface())->Fill(0xFF445566, nullptr);
    EXPECT_EQ(canvas.CopyToLayer(&small), 0);
    EXPECT_EQ(static_cast<CDIB32*>(small.GetSurface())->GetPixel(100, 100), 0xFF445566u);
    EXPECT_EQ(canvas.CopyToLayer(nullptr), 0);
    // Never created, so it has no surface to copy into.
    CLayer2D released;
    EXPECT_EQ(canvas.CopyToLayer(&released), 0);
    // The canvas is not left locked by a refused copy.
    EXPECT_EQ(canvas.CopyToLayer(g_Layer4), 1);
    LayerCleanup();
}
