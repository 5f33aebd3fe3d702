/*
 * Hands out shared images by name and deletes each when its last user lets go. Get finds or loads
 * an image and counts the use, Release takes one use back, and Clear drops the lot. The mode given
 * at construction decides which kind of image is loaded.
 */
#include "Draw/GraphicCache.h"

#include <algorithm>
#include <new>

#include "Draw/D3DImage.h"
#include "Draw/DIB32.h"
#include "Platform/Win32.h"

CGraphicCache* g_GraphicCache = nullptr;

CGraphicCache::CGraphicCache(int mode) : m_mode(mode) {}

CGraphicCache::~CGraphicCache() { Clear(); }

GraphicCacheEntry* CGraphicCache::Find(const char* name) const {
    if (!name) return nullptr;
    for (GraphicCacheEntry* e : m_entries)
        if (lstrcmpiA(e->graphic->GetName(), name) == 0) return e;
    return nullptr;
}

CGraphic* CGraphicCache::Get(CArchive* archive, const char* name, IDirect3DDevice8* device) {
    if (!name) return nullptr;
    if (GraphicCacheEntry* e = Find(name)) {
        // Archive and device play no part here; they matter just for the first load.
        ++e->refCount;
        return e->graphic;
    }
    CGraphic* g = nullptr;
    if (m_mode == MODE_DIB32)
        g = LoadDIB32(archive, name);
    else if (m_mode == MODE_D3DIMAGE)
        g = LoadD3DImage(archive, name, device);
    // A failed load, or a mode that is neither of the two, ends here with nothing stored.
    if (!g) return nullptr;
    auto* e = new (std::nothrow) GraphicCacheEntry{g, 1};
    if (!e) {
        delete g;
        return nullptr;
    }
    m_entries.push_back(e);
    return g;
}

void CGraphicCache::Release(const char* name) {
    GraphicCacheEntry* e = Find(name);
    // An unknown name is ignored. Two uses become one and the image stays; one becomes zero and it
    // goes. The name is not read after Find, so it may be the image's own string.
    if (!e || --e->refCount > 0) return;
    m_entries.erase(std::find(m_entries.begin(), m_entries.end(), e));
    delete e->graphic;
    delete e;
}

// Ignores the reference counts, so pointers handed out by Get are invalid afterwards.
void CGraphicCache::Clear() {
    for (GraphicCacheEntry* e : m_entries) {
        delete e->graphic;
        delete e;
    }
    m_entries.clear();
}

int CGraphicCache::GetRefCount(const char* name) const {
    GraphicCacheEntry* e = Find(name);
    return e ? e->refCount : 0;
}

CDIB32* CGraphicCache::LoadDIB32(CArchive* archive, const char* name) {
    auto* d = new (std::nothrow) CDIB32;
    // When the allocation fails, d is null and is returned as such.
    if (d && !d->Load(archive, name)) {
        delete d;
        return nullptr;
    }
    return d;
}

CD3DImage* CGraphicCache::LoadD3DImage(CArchive* archive, const char* name, IDirect3DDevice8* device) {
    auto* d = new (std::nothrow) CD3DImage;
    if (d && !d->Load(archive, device, name)) {
        delete d;
        return nullptr;
    }
    return d;
}
