// The layer's list, lists of rectangles and chain walk; the parts of the 2D variant.
#include "Src/layer.h"

#include <algorithm>
#include <new>

#include "Draw/Blit.h"
#include "Draw/DIB32.h"
#include "Src/compositor.h"
#include "Src/sprite.h"

namespace {

CDirtyRectList* ScreenList() { return g_Compositor ? g_Compositor->GetDirtyList() : nullptr; }

// The flag alone decides the downcasts to CButtonSprite below, so a part that is not a
// CButtonSprite must not carry it.
bool IsButton(const CSprite* part) { return (part->GetDrawFlags() & SPRITE_BUTTON) != 0; }

}  // namespace

// ---- the base: shared list handling and neutral defaults ---------------------------------

CLayer::~CLayer() { CLayer::Release(); }

int CLayer::Create(int, int, int, int) { return 1; }

// A second call returns at once. The redraw and coverage lists, the chain links and the callbacks
// survive; CLayer2D::Release clears the two lists itself.
void CLayer::Release() {
    if (!m_created) return;
    delete m_surface;
    m_surface = nullptr;
    m_parts.clear();  // the parts belong to their owners
    m_regions.Clear();
    m_type = 0;
    m_created = 0;
    m_alphaFlag = 0;
}

std::list<CSprite*>::iterator CLayer::Find(const CSprite* part) {
    return std::find(m_parts.begin(), m_parts.end(), part);
}

bool CLayer::Contains(const CSprite* part) const {
    return std::find(m_parts.begin(), m_parts.end(), part) != m_parts.end();
}

// The end position is both the answer for a missing part and the position after the last one, so
// only *found tells them apart.
std::list<CSprite*>::iterator CLayer::Unlink(CSprite* part, bool* found) {
    auto it = Find(part);
    *found = it != m_parts.end();
    return *found ? m_parts.erase(it) : m_parts.end();
}

int CLayer::AddObject(CSprite* before, CSprite* part) {
    if (!m_created || !part) return 0;
    // Where the part goes is settled first: a failed add leaves no click region behind.
    auto at = before ? Find(before) : m_parts.end();
    // A null before also gives the end position, but there it means append on top; only a non-null
    // one that was not found fails the add.
    const bool beforeMissing = before && at == m_parts.end();

    CDirtyRectList shown;
    part->GetShowRects(&shown);
    CDirtyRectList* screen = ScreenList();
    // In the 2D variant the redraw list makes the parts draw into the layer, the coverage list
    // lets Render blend the area, and the screen list passes it to the compositor.
    for (int i = 0; i < shown.count; ++i) {
        m_redraw.Add(&shown.rect[i]);
        m_coverage.Add(&shown.rect[i]);
        if (screen) screen->Add(&shown.rect[i]);
    }
    if (beforeMissing) return 0;
    // The region is registered before the list changes, so a refused mask returns with nothing to
    // unlink; the insert below takes the region back if memory runs out.
    if (IsButton(part)) {
        const CButtonSprite* b = static_cast<const CButtonSprite*>(part);
        if (m_regions.AddFromMask(part->GetX(), part->GetY(), part->GetW(), part->GetH(), b->GetId(),
                                  b->GetHitMask(), b->GetHitMaskW(), b->GetHitMaskH()) == 0)
            return 0;
    }
    try {
        m_parts.insert(at, part);
    } catch (const std::bad_alloc&) {
        if (IsButton(part)) m_regions.RemoveRegion(static_cast<const CButtonSprite*>(part)->GetId());
        return 0;
    }
    return 1;
}

CSprite* CLayer::RemoveObject(CSprite*) { return nullptr; }

int CLayer::MoveObject(CSprite*, CSprite*) { return 1; }

int CLayer::Update(CDirtyRectList*) { return 1; }

int CLayer::Render(CGraphic*, const RECT*, int) { return 1; }

// Built anew from the linked parts, so an area that a removed part shared with another stays
// covered. RemoveObject therefore calls it after the unlinking.
void CLayer::RecalcCoverage() {
    m_coverage.Clear();
    for (const CSprite* p : m_parts) {
        const RECT r = p->GetRect();
        m_coverage.Add(&r);
    }
    m_coverage.Optimize();
}

int CLayer::ClipToObject(RECT* out, const RECT* rect, const CSprite* part) {
    if (!out || !rect || !part) return 0;
    return ClipSpriteRect(out, rect, part);
}

void CLayer::ApplyInputState(CSprite* part, int enabled) {
    if (IsButton(part)) {
        CButtonSprite* b = static_cast<CButtonSprite*>(part);
        if (enabled)
            b->RestoreState();
        else
            b->SetState(1, b->GetState());
    }
    for (CSprite* child : part->GetChildren()) ApplyInputState(child, enabled);
}

void CLayer::EnableInput(int enabled) {
    if (enabled == m_inputEnabled) return;
    m_inputEnabled = enabled;
    for (CSprite* p : m_parts) ApplyInputState(p, enabled);
}

void InvalidateLayerRect(CLayer* layer, const RECT* rect) {
    if (!layer || !rect) return;
    layer->GetRedrawList()->Add(rect);
    layer->GetCoverageList()->Add(rect);
}

// ---- shared steps of both variants --------------------------------------------------------

CSprite* CLayer::RemovePart(CSprite* part, bool* removed) {
    *removed = false;
    if (!m_created || !part) return nullptr;
    // Comes before the list check, so the region is removed even for a button that is not linked
    // here.
    if (IsButton(part)) m_regions.RemoveRegion(static_cast<CButtonSprite*>(part)->GetId());
    bool found = false;
    auto next = Unlink(part, &found);
    if (!found) return nullptr;
    *removed = true;
    return next == m_parts.end() ? nullptr : *next;
}

// With A B C on the list, moving C before A gives C A B, and a null before puts the part on top.
// Click regions are not touched.
int CLayer::MovePart(CSprite* before, CSprite* part) {
    if (!m_created || !part) return 0;
    bool found = false;
    Unlink(part, &found);
    if (!before) {
        m_parts.push_back(part);
    } else {
        auto at = Find(before);
        if (at == m_parts.end()) return 0;  // the part stays off the list
        m_parts.insert(at, part);
    }
    return 1;
}

int CLayer::UpdateParts(CDirtyRectList* screenList, CGraphic* surface) {
    if (!m_created || !screenList) return 0;
    for (CSprite* p : m_parts) p->Update(&m_redraw, &m_regions, surface);
    return 1;
}

// ---- 2D ------------------------------------------------------------------------------------

CLayer2D::~CLayer2D() { CLayer2D::Release(); }

CGraphic* CLayer2D::CreateSurface(int width, int height) {
    CDIB32* dib = new (std::nothrow) CDIB32;
    if (!dib) return nullptr;
    if (!dib->Create(width, height)) {
        delete dib;
        return nullptr;
    }
    // Zero is also what RemoveObject and MoveObject clear to, so an unused area looks the same as
    // a vacated one.
    dib->Fill(0, nullptr);
    return dib;
}

int CLayer2D::Create(int type, int width, int height, int alphaFlag) {
    if (m_created) Release();
    m_surface = CreateSurface(width, height);
    if (!m_surface) return 0;
    m_type = type;
    m_alphaFlag = alphaFlag;
    // Set only once the surface exists: the other methods take it as proof that m_surface can be
    // used.
    m_created = 1;
    return 1;
}

void CLayer2D::Release() {
    if (!m_created) return;
    CLayer::Release();
    m_coverage.Clear();
    m_redraw.Clear();
}

CSprite* CLayer2D::RemoveObject(CSprite* part) {
    bool removed = false;
    CSprite* next = RemovePart(part, &removed);
    if (!removed) return nullptr;
    CDirtyRectList hidden;
    part->GetHideRects(&hidden);
    hidden.Optimize();
    CDirtyRectList* screen = ScreenList();
    // Clearing wipes overlapping neighbours too; the redraw entry makes Render draw them again
    // there.
    for (int i = 0; i < hidden.count; ++i) {
        RECT r = hidden.rect[i];
        m_surface->Fill(0, &r);
        m_redraw.Add(&r);
        if (screen) screen->Add(&r);
    }
    RecalcCoverage();
    return next;
}

int CLayer2D::MoveObject(CSprite* before, CSprite* part) {
    if (!m_created || !part) return 0;
    const int moved = MovePart(before, part);
    // Cleared and drawn again also when the part could not be put back: it left its place.
    RECT r = part->GetRect();
    // The screen list is not told here; the next Update copies m_redraw into it.
    m_surface->Fill(0, &r);
    m_redraw.Add(&r);
    return moved;
}

int CLayer2D::Update(CDirtyRectList* screenList) {
    // An uncreated layer ends the walk here, and the layers above get no Update.
    if (!UpdateParts(screenList, m_surface)) return 0;
    // Follows the parts' Update, which is handed m_redraw and may extend it. The list is kept for
    // Render to draw from and clear.
    for (int i = 0; i < m_redraw.count; ++i) screenList->Add(&m_redraw.rect[i]);
    if (m_upper) m_upper->Update(screenList);
    return 1;
}

int CLayer2D::Render(CGraphic* target, const RECT* rects, int count) {
    if (!m_created || !target || !rects || count <= 0) return 0;
    CDIB32* dst = dynamic_cast<CDIB32*>(target);  // the compositor's buffers are surfaces
    if (!dst) return 0;
    // A 0 here leaves m_redraw as it is, so the pending areas are drawn by a later Render.
    if (m_preRender && !m_preRender()) return 0;

    m_redraw.Optimize();
    // Each part gets the same rectangles, lowest part first, so that higher ones end up on top;
    // clearing must wait until the last has drawn.
    for (CSprite* p : m_parts) p->Draw(m_surface, m_redraw.rect, m_redraw.count);
    m_redraw.Clear();

    m_coverage.Optimize();
    CDIB32* src = static_cast<CDIB32*>(m_surface);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < m_coverage.count; ++j) {
            const RECT& a = rects[i];
            const RECT& b = m_coverage.rect[j];
            // {0,0,100,100} and {60,40,200,80} give {60,40,100,80}. Rectangles that only touch at
            // a side come out with left equal to right, or top to bottom, and are skipped.
            RECT cut{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
            if (cut.left >= cut.right || cut.top >= cut.bottom) continue;
            if (m_alphaFlag)
                BltAlpha(dst, src, cut.left, cut.top, &cut);
            else
                Blt(dst, src, cut.left, cut.top, &cut);
        }
    }

    if (m_postRender && !m_postRender()) return 0;
    if (m_upper) m_upper->Render(target, rects, count);
    return 1;
}
