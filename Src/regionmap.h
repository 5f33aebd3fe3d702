// The click-region map of a layer: for every pixel of the 800x600 screen, the slot of the
// clickable region on top there. Buttons stamp their hit masks into it when a layer takes
// them; hit tests of the cursor and the keyboard focus (previous, next region) read it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Src/tasklist.h"

class CArchive;

// One stamped region: its slot in the map, its screen rectangle and its own copy of the mask
// (w x h bytes row by row, nonzero = inside).
struct RegionRecord {
    uint8_t slot;
    int32_t x, y, w, h;
    std::unique_ptr<uint8_t[]> mask;
};

class CRegionMap {
public:
    static constexpr int WIDTH = 800;
    static constexpr int HEIGHT = 600;
    // Slots are kept in a byte and 0 means "no region": one map holds at most 255 regions.
    static constexpr int MAX_SLOT = 255;

    CRegionMap();
    ~CRegionMap();
    CRegionMap(const CRegionMap&) = delete;
    CRegionMap& operator=(const CRegionMap&) = delete;

    void Clear();
    // Stamps the region (x, y, w, h) with the mask of maskW x maskH bytes; where the region
    // reaches past the mask, it is outside. 1 added; 0 refused (outside the map, no free slot,
    // no memory for the mask copy); -1 no memory for the record.
    int AddFromMask(int x, int y, int w, int h, int userId, const uint8_t* mask, int maskW,
                    int maskH);
    // The same with a mask read by LoadMaskBitmap at its own size; 1 or 0.
    int AddFromBitmap(CArchive* archive, int x, int y, int userId, const char* name);
    // Takes out the region of the user id and stamps the rest again; 1, or 0 when absent.
    int RemoveRegion(int userId);
    void Rebuild();
    // The user id of the region at (x, y), or 0. With select, that region (or none) becomes
    // the selection.
    int HitTest(int x, int y, int select);
    int SelectRegion(int userId);
    uint8_t SelectPrev();
    uint8_t SelectNext();
    // The low byte of the selected region's user id; 0 when nothing (valid) is selected.
    uint8_t GetSelectedId() const;
    uint8_t GetSelectedRect(int* x, int* y, int* w, int* h) const;
    // The first pixel, row by row from the top, where the selected region is still on top.
    int GetSelectedPoint(int* x, int* y) const;

    // Reads a 1-bit click-mask BMP from the archive, else from "./Data/<name>": one byte per
    // pixel, top row first, 1 inside. Null for a missing or damaged file.
    static std::unique_ptr<uint8_t[]> LoadMaskBitmap(CArchive* archive, const char* name,
                                                     int* w, int* h);

    // What the map holds at (x, y): 0 or a slot (for tests and tools).
    uint8_t SlotAt(int x, int y) const;
    int GetRecordCount() const { return static_cast<int>(m_records.size()); }
    int GetSelectedIndex() const { return m_selected; }

private:
    void Stamp(const RegionRecord& r);
    // The selected record, or null when nothing is selected or the index went stale.
    const RegionRecord* Selected() const;
    // The user id of the first id-map entry (in user-id order) holding the slot; false if none.
    bool UserIdOfSlot(uint8_t slot, int* userId) const;

    std::unique_ptr<uint8_t[]> m_map;  // column-major: pixel (x, y) at x * HEIGHT + y
    int32_t m_width = WIDTH;
    int32_t m_height = HEIGHT;
    int32_t m_selected = -1;
    std::vector<std::unique_ptr<RegionRecord>> m_records;  // stamping order, last on top
    CIdTable m_slots;
    std::map<int32_t, uint8_t> m_ids;  // user id -> slot
};

// The click-mask BMP of a w x h mask (nonzero = inside), as LoadMaskBitmap reads it back: the
// writer of the format for the tools and tests.
std::vector<uint8_t> WriteMaskBitmap(const uint8_t* mask, int w, int h);
