#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <ostream>
#include <string>
#include <vector>

#include "Base/InputManager.h"
#include "Draw/DIB32.h"
#include "Platform/Win32.h"
#include "Src/GameState.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/sprite.h"

// Found by argument lookup, so it lives beside RECT in the global namespace.
static bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
static void PrintTo(const RECT& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

std::vector<RECT> Rects(const CDirtyRectList& l) { return std::vector<RECT>(l.rect, l.rect + l.count); }

// A part that fills its rectangle with one colour, can be a button with a solid hit mask,
// and marks itself changed when told.
class FakePart : public CButtonSprite {
public:
    FakePart(int x, int y, int w, int h, uint32_t argb, int buttonId = 0) : colour(argb) {
        m_x = x;
        m_y = y;
        m_w = w;
        m_h = h;
        m_drawFlags = SPRITE_ALPHA;
        if (buttonId) {
            m_drawFlags |= SPRITE_BUTTON;
            m_id = buttonId;
            m_hitMaskW = w;
            m_hitMaskH = h;
            m_hitMask.reset(new uint8_t[size_t(w) * h]);
            std::memset(m_hitMask.get(), 1, size_t(w) * h);
        }
    }
    int Update(CDirtyRectList* dirty, CRegionMap* regions, CGraphic* surface) override {
        ++updates;
        lastRegions = regions;
        lastSurface = surface;
        if (changed) {
            dirty->AddXYWH(m_x, m_y, m_w, m_h);
            changed = false;
        }
        return 1;
    }
    int Draw(CGraphic* target, const RECT* rects, int count) override {
        ++draws;
        for (int i = 0; i < count; ++i) {
            RECT r;
            if (!ClipSpriteRect(&r, &rects[i], this)) continue;
            RECT screen{r.left + m_x, r.top + m_y, r.right + m_x, r.bottom + m_y};
            target->Fill(colour, &screen);
        }
        return 1;
    }
    uint32_t colour;
    bool changed = false;
    int updates = 0, draws = 0;
    CRegionMap* lastRegions = nullptr;
    CGraphic* lastSurface = nullptr;
};

uint32_t Pixel(CGraphic* g, int x, int y) { return static_cast<CDIB32*>(g)->GetPixel(x, y); }

class Layer2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_SysConfig.DrawMode = 1;
        std::memset(&g_GameState, 0, sizeof g_GameState);
        ASSERT_EQ(LayerInitialize(), 1);
        screen = g_Compositor->GetDirtyList();
    }
    void TearDown() override {
        SetScreenCoverQuery(nullptr);
        LayerCleanup();
    }
    // One frame step: the chain's Update, then Present.
    int Frame() {
        g_Compositor->Update();
        return g_Compositor->Present();
    }
    CDirtyRectList* screen = nullptr;
};

}  // namespace

TEST_F(Layer2DTest, TheChainIsLinkedAsTheGameNeedsIt) {
    EXPECT_TRUE(dynamic_cast<CCompositor2D*>(g_Compositor));
    EXPECT_TRUE(dynamic_cast<CLayer2D*>(g_Layer4));
    EXPECT_EQ(g_Compositor->GetBottomLayer(), g_Layer1);
    CLayer* layers[] = {g_Layer1, g_Layer2, g_Layer3, g_Layer4, g_Layer5};
    CLayer* lower[] = {nullptr, g_Layer1, g_Layer1, g_Layer3, g_Layer4};
    CLayer* upper[] = {g_Layer2, g_Layer3, g_Layer4, g_Layer5, nullptr};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(layers[k]->GetType(), k + 1);
        EXPECT_EQ(layers[k]->GetAlphaFlag(), 1);
        EXPECT_EQ(layers[k]->GetLower(), lower[k]);
        EXPECT_EQ(layers[k]->GetUpper(), upper[k]);
        int w = 0, h = 0;
        layers[k]->GetSurface()->GetSize(&w, &h);
        EXPECT_EQ(w * 1000 + h, 800600);
    }
    for (int i = 0; i < 3; ++i) EXPECT_NE(g_Compositor->GetBuffer(i), nullptr);
    EXPECT_EQ(g_Compositor->GetBuffer(3), nullptr);
    EXPECT_EQ(g_Compositor->GetBuffer(-1), nullptr);
    EXPECT_EQ(g_Compositor->SetCurrentBuffer(3), 0);
    EXPECT_EQ(g_Compositor->SetCurrentBuffer(2), 1);
    EXPECT_EQ(g_Compositor->GetCurrentBuffer(), g_Compositor->GetBuffer(2));
    g_Compositor->FillBuffer(0, 0xFF123456);
    EXPECT_EQ(Pixel(g_Compositor->GetBuffer(0), 799, 599), 0xFF123456u);
    LayerCleanup();
    EXPECT_EQ(g_Compositor, nullptr);
    EXPECT_EQ(g_Layer1, nullptr);
    LayerCleanup();  // twice is harmless
}

TEST_F(Layer2DTest, RedrawAndCoverageListsFollowAddMoveHideAndRemove) {
    CLayer* layer = g_Layer2;
    FakePart a(10, 10, 50, 50, 0xFFFF0000), b(100, 100, 20, 20, 0xFF00FF00),
        c(300, 300, 10, 10, 0xFF0000FF);
    const RECT ra{10, 10, 60, 60}, rb{100, 100, 120, 120}, rc{300, 300, 310, 310};

    EXPECT_EQ(layer->AddObject(nullptr, nullptr), 0);
    ASSERT_EQ(layer->AddObject(nullptr, &a), 1);
    ASSERT_EQ(layer->AddObject(nullptr, &b), 1);
    EXPECT_EQ(Rects(*layer->GetRedrawList()), (std::vector<RECT>{ra, rb}));
    EXPECT_EQ(Rects(*layer->GetCoverageList()), (std::vector<RECT>{ra, rb}));
    EXPECT_EQ(Rects(*screen), (std::vector<RECT>{ra, rb}));
    // Ahead of a: c goes first in the drawing order.
    ASSERT_EQ(layer->AddObject(&a, &c), 1);
    EXPECT_EQ(layer->GetParts(), (std::list<CSprite*>{&c, &a, &b}));

    // A before that is not on the layer: nothing inserted, but the rectangles are listed.
    FakePart stranger(0, 0, 1, 1, 0), d(500, 500, 5, 5, 0);
    EXPECT_EQ(layer->AddObject(&stranger, &d), 0);
    EXPECT_FALSE(layer->Contains(&d));
    EXPECT_EQ(layer->GetCoverageList()->count, 4);

    // Frame: the redraw list reaches the screen list, the parts draw, the list empties.
    ASSERT_EQ(Frame(), 1);
    EXPECT_EQ(layer->GetRedrawList()->count, 0);
    EXPECT_EQ(screen->count, 0);
    EXPECT_EQ(Pixel(layer->GetSurface(), 10, 10), 0xFFFF0000u);
    EXPECT_EQ(a.lastSurface, layer->GetSurface());
    EXPECT_EQ(a.lastRegions, layer->GetRegions());

    // Hide (remove) a: its area is cleared, drawn again and presented; coverage rebuilt.
    EXPECT_EQ(layer->RemoveObject(&a), &b);
    EXPECT_EQ(Pixel(layer->GetSurface(), 10, 10), 0u);
    EXPECT_EQ(Rects(*layer->GetRedrawList()), (std::vector<RECT>{ra}));
    EXPECT_EQ(Rects(*screen), (std::vector<RECT>{ra}));
    EXPECT_EQ(Rects(*layer->GetCoverageList()), (std::vector<RECT>{rc, rb}));
    EXPECT_EQ(layer->RemoveObject(&a), nullptr);   // not there any more
    EXPECT_EQ(layer->RemoveObject(&b), nullptr);   // the last part
    EXPECT_EQ(layer->RemoveObject(nullptr), nullptr);
    EXPECT_EQ(layer->GetParts(), (std::list<CSprite*>{&c}));

    // Move: c to the end, clearing and redrawing its rectangle; an absent before answers 0.
    ASSERT_EQ(layer->AddObject(nullptr, &b), 1);
    layer->GetRedrawList()->Clear();
    EXPECT_EQ(layer->MoveObject(nullptr, &c), 1);
    EXPECT_EQ(layer->GetParts(), (std::list<CSprite*>{&b, &c}));
    EXPECT_EQ(Rects(*layer->GetRedrawList()), (std::vector<RECT>{rc}));
    EXPECT_EQ(layer->MoveObject(&b, &c), 1);
    EXPECT_EQ(layer->GetParts(), (std::list<CSprite*>{&c, &b}));
    EXPECT_EQ(layer->MoveObject(&stranger, &c), 0);
    EXPECT_EQ(layer->GetParts(), (std::list<CSprite*>{&b}));
    EXPECT_EQ(layer->MoveObject(nullptr, nullptr), 0);

    layer->Release();
    EXPECT_EQ(layer->IsCreated(), 0);
    EXPECT_EQ(layer->GetParts().size(), 0u);
    EXPECT_EQ(layer->AddObject(nullptr, &a), 0);
    EXPECT_EQ(layer->Update(screen), 0);
    EXPECT_EQ(layer->GetUpper(), g_Layer3);  // links stay
}

TEST_F(Layer2DTest, ButtonsRegisterTheirRegionsOnlyWhenAdded) {
    CLayer* layer = g_Layer5;
    FakePart ok(100, 100, 40, 20, 0xFFFFFFFF, 1100);
    ASSERT_EQ(layer->AddObject(nullptr, &ok), 1);
    EXPECT_EQ(layer->GetRegions()->HitTest(110, 110, 0), 1100);

    // A failed add (absent before) leaves no click region behind.
    FakePart stranger(0, 0, 1, 1, 0), lost(300, 300, 10, 10, 0, 7);
    EXPECT_EQ(layer->AddObject(&stranger, &lost), 0);
    EXPECT_EQ(layer->GetRegions()->HitTest(305, 305, 0), 0);
    EXPECT_EQ(layer->GetRegions()->GetRecordCount(), 1);

    // A mask that reaches past x 800 keeps the part off the layer.
    FakePart edge(790, 0, 20, 20, 0, 8);
    EXPECT_EQ(layer->AddObject(nullptr, &edge), 0);
    EXPECT_FALSE(layer->Contains(&edge));

    EXPECT_EQ(layer->RemoveObject(&ok), nullptr);
    EXPECT_EQ(layer->GetRegions()->HitTest(110, 110, 0), 0);
}

TEST_F(Layer2DTest, EnableInputFreezesAndRestoresButtonsDepthFirst) {
    CLayer* layer = g_Layer5;
    FakePart a(0, 0, 10, 10, 0, 1), child(20, 0, 10, 10, 0, 2), plain(40, 0, 10, 10, 0);
    plain.AddChild(&child);
    a.SetState(0, 1);  // hovered, following the mouse
    child.SetState(1, 3);  // greyed by its owner
    layer->AddObject(nullptr, &a);
    layer->AddObject(nullptr, &plain);

    layer->EnableInput(0);
    layer->EnableInput(0);  // the same value: nothing happens
    EXPECT_EQ(layer->IsInputEnabled(), 0);
    EXPECT_EQ(a.IsForced(), 1);
    EXPECT_EQ(a.GetState(), 1);
    EXPECT_EQ(child.IsForced(), 1);
    EXPECT_EQ(child.GetState(), 3);
    layer->EnableInput(1);
    EXPECT_EQ(a.IsForced(), 0);
    EXPECT_EQ(a.GetState(), 1);
    EXPECT_EQ(child.IsForced(), 1);  // back to its own forced greyed state
    EXPECT_EQ(child.GetState(), 3);
}

TEST_F(Layer2DTest, ClipToObjectAnswersThePartsOwnCoordinates) {
    FakePart p(100, 50, 40, 30, 0);
    RECT out{};
    const RECT inside{90, 60, 120, 200};
    EXPECT_EQ(g_Layer1->ClipToObject(&out, &inside, &p), 1);
    EXPECT_EQ(out, (RECT{0, 10, 20, 30}));
    const RECT touching{140, 50, 200, 80};
    EXPECT_EQ(g_Layer1->ClipToObject(&out, &touching, &p), 0);
}

TEST_F(Layer2DTest, TheChainRendersBottomToTopWithLayerThreeOverLayerOne) {
    // Layer 1 red everywhere; layer 3 green in a square; layer 2 blue elsewhere; layer 5
    // half-transparent white.
    FakePart red(0, 0, 800, 600, 0xFFFF0000), green(100, 100, 100, 100, 0xFF00FF00),
        blue(300, 300, 50, 50, 0xFF0000FF), veil(100, 100, 10, 10, 0x80FFFFFF);
    g_Layer1->AddObject(nullptr, &red);
    g_Layer3->AddObject(nullptr, &green);
    g_Layer2->AddObject(nullptr, &blue);
    g_Layer5->AddObject(nullptr, &veil);
    ASSERT_EQ(Frame(), 1);
    CGraphic* out = g_Compositor->GetCurrentBuffer();
    EXPECT_EQ(Pixel(out, 0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(out, 150, 150) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel(out, 320, 320) & 0xFFFFFF, 0x0000FFu);
    // 0x80 of white over green: 255 * 128 / 256 + c * 128 / 256 per byte.
    const uint32_t g = 255 * 128 / 256 + 255 * 128 / 256, o = 255 * 128 / 256;
    EXPECT_EQ(Pixel(out, 105, 105) & 0xFFFFFF, (o << 16) | (g << 8) | o);

    // Only what changed is composed again: a marker outside the changed part survives.
    static_cast<CDIB32*>(out)->SetPixel(700, 500, 0xFF010203);
    green.changed = true;
    ASSERT_EQ(Frame(), 1);
    EXPECT_EQ(Pixel(out, 700, 500), 0xFF010203u);
    EXPECT_EQ(Pixel(out, 150, 150) & 0xFFFFFF, 0x00FF00u);

    // With nothing changed Present answers 1 and draws nothing.
    const int drawsBefore = red.draws;
    ASSERT_EQ(Frame(), 1);
    EXPECT_EQ(red.draws, drawsBefore);
    EXPECT_EQ(Pixel(out, 700, 500), 0xFF010203u);
}

TEST_F(Layer2DTest, AFailingPreRenderCallbackStopsTheRestOfTheChain) {
    FakePart one(0, 0, 10, 10, 0xFFFF0000), three(0, 0, 10, 10, 0xFF00FF00);
    g_Layer1->AddObject(nullptr, &one);
    g_Layer3->AddObject(nullptr, &three);
    static int calls;
    calls = 0;
    g_Layer2->SetPreRenderCallback([] { ++calls; return 0; });
    g_Compositor->Update();
    EXPECT_EQ(g_Compositor->Present(), 1);  // the bottom layer drew
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(three.draws, 0);
    EXPECT_EQ(one.draws, 1);

    // Stopped at the bottom, Present fails and drops the screen list.
    g_Layer1->SetPreRenderCallback([] { return 0; });
    screen->AddLTRB(0, 0, 5, 5);
    EXPECT_EQ(g_Compositor->Present(), 0);
    EXPECT_EQ(screen->count, 0);
    EXPECT_EQ(one.draws, 1);
    g_Layer1->SetPreRenderCallback(nullptr);
    g_Layer2->SetPreRenderCallback(nullptr);
    g_Layer2->SetPostRenderCallback([] { ++calls; return 1; });
    three.changed = true;
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(three.draws, 1);
}

TEST_F(Layer2DTest, FillModesClearTheChangedRectanglesUnlessPicturesCoverThem) {
    CDIB32* out = static_cast<CDIB32*>(g_Compositor->GetCurrentBuffer());
    struct Case {
        int mode;
        bool covered;
        uint32_t expect;  // the changed pixel that no layer draws
    };
    const Case cases[] = {
        {0, false, 0x00000000u}, {0, true, 0xFF777777u}, {1, false, 0x00000000u},
        {1, true, 0x00000000u}, {2, false, 0x00FFFFFFu}, {3, false, 0xFF777777u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.covered);
        out->Fill(0xFF777777u, nullptr);
        g_GameState.screenFillMode = c.mode;
        SetScreenCoverQuery(c.covered ? +[](int, int, int, int) { return 1; } : nullptr);
        screen->AddLTRB(10, 10, 20, 20);
        ASSERT_EQ(g_Compositor->Present(), 1);
        EXPECT_EQ(out->GetPixel(15, 15), c.expect);
        EXPECT_EQ(out->GetPixel(25, 25), 0xFF777777u);  // outside the changed rectangle

        // PresentRect composes its rectangle; modes 1 and 2 clear the whole buffer.
        out->Fill(0xFF777777u, nullptr);
        const RECT r{30, 30, 40, 40};
        ASSERT_EQ(g_Compositor->PresentRect(&r), 1);
        EXPECT_EQ(out->GetPixel(35, 35), c.expect);
        EXPECT_EQ(out->GetPixel(500, 500), c.mode == 1 || c.mode == 2 ? c.expect : 0xFF777777u);
    }
}

TEST_F(Layer2DTest, TheCursorHitsButtonsAndMovesTheFocus) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "LayerTestWindow";
    RegisterClassExA(&wc);
    HWND hwnd = CreateWindowExA(0, "LayerTestWindow", "layers", WS_VISIBLE | WS_POPUP, 0, 0, 800,
                                600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    g_InputManager = new CInputManager(hwnd);

    CLayer* layer = g_Layer5;
    FakePart one(100, 100, 50, 50, 0, 1), two(300, 100, 50, 50, 0, 2), three(500, 100, 50, 50, 0, 3);
    for (FakePart* p : {&one, &two, &three}) layer->AddObject(nullptr, p);
    ASSERT_EQ(g_InputManager->SetMousePos(310, 120), 1);
    EXPECT_EQ(layer->HitTestCursor(), 2);
    EXPECT_EQ(layer->GetRegions()->GetSelectedId(), 2);
    layer->EnableInput(0);
    EXPECT_EQ(layer->HitTestCursor(), 0);
    // The focus moves from the region under the cursor, whatever the input state.
    EXPECT_EQ(layer->FocusNext(), 3);
    EXPECT_EQ(layer->FocusNext(), 3);  // from the one under the cursor again
    int x = -1, y = -1;
    layer->GetFocusPoint(&x, &y);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(layer->FocusPrev(), 1);
    g_InputManager->SetMousePos(10, 10);  // over no region: the selection is cleared first
    EXPECT_EQ(layer->FocusPrev(), 3);
    layer->EnableInput(1);
    layer->GetRegions()->HitTest(0, 0, 1);
    x = y = -7;
    layer->GetFocusPoint(&x, &y);  // nothing selected: left alone
    EXPECT_EQ(x, -7);

    delete g_InputManager;
    g_InputManager = nullptr;
    DestroyWindow(hwnd);
}
