// Images shared by name with reference counts: software surfaces in the 2D emulation,
// Direct3D images in Direct3D mode.
#pragma once

#include <vector>

#include "Draw/Graphic.h"
#include "Platform/D3D8.h"

class CArchive;
class CDIB32;
class CD3DImage;

struct GraphicCacheEntry {
    CGraphic* graphic;  // owned
    int refCount;       // at least 1 while the entry exists
};

class CGraphicCache {
public:
    enum { MODE_DIB32 = 0, MODE_D3DIMAGE = 1 };

    explicit CGraphicCache(int mode);
    ~CGraphicCache();
    CGraphicCache(const CGraphicCache&) = delete;
    CGraphicCache& operator=(const CGraphicCache&) = delete;

    // The image of that name (case does not matter), loaded on first use; null when it
    // cannot be loaded, and then nothing is remembered. Each success pairs with a Release.
    CGraphic* Get(CArchive* archive, const char* name, IDirect3DDevice8* device);
    void Release(const char* name);
    void Clear();

    int GetMode() const { return m_mode; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // The reference count of the image of that name, 0 when it is not in the cache.
    int GetRefCount(const char* name) const;

private:
    CDIB32* LoadDIB32(CArchive* archive, const char* name);
    CD3DImage* LoadD3DImage(CArchive* archive, const char* name, IDirect3DDevice8* device);
    GraphicCacheEntry* Find(const char* name) const;

    int m_mode;
    std::vector<GraphicCacheEntry*> m_entries;
};

extern CGraphicCache* g_GraphicCache;
