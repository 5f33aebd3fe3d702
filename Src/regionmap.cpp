/*
 * Keeps a byte grid with the topmost clickable slot per screen pixel, beside a list of records
 * holding each region's rectangle and mask copy. Adding a region takes a slot, ties the user id to
 * it, appends a record and stamps its mask, so later regions cover earlier ones. The grid alone
 * can't tell what lies beneath a region, so removal wipes it and stamps the remaining records
 * again. Hit tests go from pixel to slot to user id, while keyboard selection is an index into the
 * record list. Mask bitmaps are decoded to one byte per pixel before they are added.
 */
#include "Src/regionmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "Base/Archive.h"
#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Platform/Path.h"
#include "Platform/WinGdi.h"

namespace {

constexpr size_t kMapBytes = size_t(CRegionMap::WIDTH) * CRegionMap::HEIGHT;
// 14 + 40 = 54 bytes, the least a mask file must hold before its fields are read.
constexpr uint64_t kBmpHeadersSize = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);

// Bytes of one 1-bit row, padded to four bytes.
int64_t MaskStride(int64_t width) { return ((width + 31) >> 3) & ~int64_t(3); }

}  // namespace

// The grid is allocated once and keeps its size; new leaves the bytes unset, so Clear must zero
// them before the first hit test.
CRegionMap::CRegionMap() : m_map(new uint8_t[kMapBytes]) { Clear(); }

CRegionMap::~CRegionMap() { Clear(); }

// Grid, records, selection, slots and ids refer to one another, so they are emptied together.
void CRegionMap::Clear() {
    std::memset(m_map.get(), 0, kMapBytes);
    m_records.clear();
    m_selected = -1;
    m_slots.Clear();
    m_ids.clear();
}

// Writes without bounds checks and relies on AddFromMask having refused rectangles outside the
// map. Zero mask bytes are skipped, so a region beneath still shows through the holes. Pixel (2,
// 3) is byte 2 * 600 + 3 = 1203.
void CRegionMap::Stamp(const RegionRecord& r) {
    for (int j = 0; j < r.h; ++j) {
        const uint8_t* row = r.mask.get() + size_t(j) * r.w;
        for (int k = 0; k < r.w; ++k)
            if (row[k]) m_map[size_t(r.x + k) * HEIGHT + r.y + j] = r.slot;
    }
}

int CRegionMap::AddFromMask(int x, int y, int w, int h, int userId, const uint8_t* mask,
                            int maskW, int maskH) {
    // The slot is taken first, so each refusal below has to give it back.
    const int slot = m_slots.Alloc();
    // Slot 256 would be stored as 0 and a failed allocation as 255: both are refused, so
    // that every stamped region can be hit and removed again.
    if (slot < 1 || slot > MAX_SLOT) {
        m_slots.Free(slot);
        return 0;
    }
    // The sums are made in 64 bits so that a huge x or w cannot wrap and pass. Touching the edge
    // is allowed: x 700 with w 100 gives 800. A zero width or height is accepted and gives a
    // record without pixels.
    if (x < 0 || y < 0 || w < 0 || h < 0 || int64_t(x) + w > m_width ||
        int64_t(y) + h > m_height) {
        m_slots.Free(slot);
        return 0;
    }
    // The extra byte keeps the allocation at one byte or more for an empty region.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size_t(w) * h + 1]);
    if (!copy) {
        m_slots.Free(slot);
        return 0;
    }
    // Only what the mask holds is copied; where the region reaches past it, it is outside.
    const int cw = (mask && maskW > 0) ? std::min(w, maskW) : 0;
    const int ch = (mask && maskH > 0) ? std::min(h, maskH) : 0;
    std::memset(copy.get(), 0, size_t(w) * h);
    // Source and copy have different row lengths. With w 10 and maskW 8, each row copies 8 bytes
    // and its last 2 stay 0 from the memset.
    for (int j = 0; j < ch; ++j)
        std::memcpy(copy.get() + size_t(j) * w, mask + size_t(j) * maskW, size_t(cw));

    std::unique_ptr<RegionRecord> record(new (std::nothrow) RegionRecord);
    if (!record) {
        m_slots.Free(slot);
        return -1;
    }
    record->slot = static_cast<uint8_t>(slot);
    record->x = x;
    record->y = y;
    record->w = w;
    record->h = h;
    record->mask = std::move(copy);
    // Both containers may throw. The grid is stamped only after they succeed, so running out of
    // memory leaves no pixels of a slot that was given back.
    try {
        m_ids[userId] = record->slot;
        m_records.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        m_ids.erase(userId);
        m_slots.Free(slot);
        return -1;
    }
    Stamp(*m_records.back());
    return 1;
}

// The decoded mask lives only for this call, since AddFromMask keeps its own copy. Its -1 is
// folded into 0 here.
int CRegionMap::AddFromBitmap(CArchive* archive, int x, int y, int userId, const char* name) {
    int w = 0, h = 0;
    std::unique_ptr<uint8_t[]> mask = LoadMaskBitmap(archive, name, &w, &h);
    if (!mask) return 0;
    return AddFromMask(x, y, w, h, userId, mask.get(), w, h) == 1 ? 1 : 0;
}

int CRegionMap::RemoveRegion(int userId) {
    if (m_records.empty()) return 0;
    auto id = m_ids.find(userId);
    if (id == m_ids.end()) return 0;  // an absent user id names slot 0, which no record has
    // The slot is copied out because it is still needed for the search and for Free, while the id
    // entry goes last.
    const uint8_t slot = id->second;
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if ((*it)->slot != slot) continue;
        m_records.erase(it);
        m_slots.Free(slot);
        m_ids.erase(id);
        Rebuild();
        return 1;
    }
    return 0;
}

// Stamping in list order restores the same overlaps as before, and pixels under a removed region
// fall back to the one beneath it.
void CRegionMap::Rebuild() {
    std::memset(m_map.get(), 0, kMapBytes);
    for (const auto& r : m_records) Stamp(*r);
}

// The table runs from user id to slot, so the reverse way is a linear search. userId is written
// only on success.
bool CRegionMap::UserIdOfSlot(uint8_t slot, int* userId) const {
    for (const auto& [id, s] : m_ids) {
        if (s == slot) {
            *userId = id;
            return true;
        }
    }
    return false;
}

// A point outside the map returns 0 and leaves the selection alone, even with select. An empty
// pixel inside the map clears it.
int CRegionMap::HitTest(int x, int y, int select) {
    if (x < 0 || x >= m_width || y < 0 || y >= m_height) return 0;
    const uint8_t s = m_map[size_t(x) * HEIGHT + y];
    int userId = 0;
    const bool known = s != 0 && UserIdOfSlot(s, &userId);
    if (select) {
        if (s == 0) {
            m_selected = -1;
            return 0;
        }
        if (known) SelectRegion(userId);
    }
    return known ? userId : 0;
}

// Turns the user id into a slot and the slot into a record index. A failed search leaves the
// selection as it was.
int CRegionMap::SelectRegion(int userId) {
    auto id = m_ids.find(userId);
    if (id == m_ids.end()) return 0;
    for (size_t i = 0; i < m_records.size(); ++i) {
        if (m_records[i]->slot == id->second) {
            m_selected = static_cast<int32_t>(i);
            return 1;
        }
    }
    return 0;
}

// Steps back in stamping order and wraps. With three records, no selection goes to 2, then 1, 0
// and 2 again.
uint8_t CRegionMap::SelectPrev() {
    if (m_records.empty()) return 0;
    const int32_t last = static_cast<int32_t>(m_records.size()) - 1;
    // A stale index (left by RemoveRegion) counts as no selection.
    if (m_selected <= 0 || m_selected > last)
        m_selected = last;
    else
        --m_selected;
    return GetSelectedId();
}

uint8_t CRegionMap::SelectNext() {
    if (m_records.empty()) return 0;
    const int32_t last = static_cast<int32_t>(m_records.size()) - 1;
    // With three records, no selection and index 2 both lead to 0. The >= also catches an index
    // past the end.
    if (m_selected < 0 || m_selected >= last)
        m_selected = 0;
    else
        ++m_selected;
    return GetSelectedId();
}

const RegionRecord* CRegionMap::Selected() const {
    if (m_selected < 0 || size_t(m_selected) >= m_records.size()) return nullptr;
    return m_records[size_t(m_selected)].get();
}

uint8_t CRegionMap::GetSelectedId() const {
    const RegionRecord* r = Selected();
    int userId = 0;
    if (!r || !UserIdOfSlot(r->slot, &userId)) return 0;
    // User id 1105 comes back as 81 (1105 - 4 * 256), so callers can't compare the result with ids
    // above 255.
    return static_cast<uint8_t>(userId);
}

uint8_t CRegionMap::GetSelectedRect(int* x, int* y, int* w, int* h) const {
    const RegionRecord* r = Selected();
    if (x) *x = r ? r->x : 0;
    if (y) *y = r ? r->y : 0;
    if (w) *w = r ? r->w : 0;
    if (h) *h = r ? r->h : 0;
    return GetSelectedId();
}

int CRegionMap::GetSelectedPoint(int* x, int* y) const {
    const RegionRecord* r = Selected();
    if (!r) {
        if (x) *x = 0;
        if (y) *y = 0;
        return 0;
    }
    for (int j = 0; j < r->h; ++j) {
        for (int k = 0; k < r->w; ++k) {
            // The grid is tested rather than the region's mask, so pixels covered by a later
            // region are passed over. If it is covered whole, the result is 0 and x and y are not
            // written.
            if (m_map[size_t(r->x + k) * HEIGHT + r->y + j] == r->slot) {
                if (x) *x = r->x + k;
                if (y) *y = r->y + j;
                return 1;
            }
        }
    }
    return 0;
}

uint8_t CRegionMap::SlotAt(int x, int y) const {
    if (x < 0 || x >= m_width || y < 0 || y >= m_height) return 0;
    return m_map[size_t(x) * HEIGHT + y];
}

std::unique_ptr<uint8_t[]> CRegionMap::LoadMaskBitmap(CArchive* archive, const char* name,
                                                       int* w, int* h) {
    if (!name) return nullptr;
    FILE* file = nullptr;
    DWORD entrySize = 0;
    bool fromArchive = false;
    // An archive entry is read through the archive's own handle, which this function must not
    // close; only a file opened below is closed here.
    if (archive && archive->Find(name, &file, &entrySize)) fromArchive = true;
    if (!fromArchive) {
        // Mask names come from window definitions: nothing outside the game folder opens.
        if (!plat::IsSafeRelativePath(name)) return nullptr;
        const std::string path = std::string("./Data/") + name;
        file = fopen(path.c_str(), "rb");
        if (!file) return nullptr;
    }
    // The bytes the mask may use: the archive entry, or the file from here to its end.
    const long start = std::ftell(file);
    uint64_t available = entrySize;
    if (!fromArchive) {
        if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) {
            std::fclose(file);
            return nullptr;
        }
        const long end = std::ftell(file);
        available = end > start ? uint64_t(end - start) : 0;
        std::fseek(file, start, SEEK_SET);
    }
    // Shared exit for every failure while the file is still open.
    auto fail = [&]() -> std::unique_ptr<uint8_t[]> {
        if (!fromArchive) std::fclose(file);
        return nullptr;
    };
    if (start < 0 || available < kBmpHeadersSize) return fail();

    uint8_t headers[kBmpHeadersSize];
    if (std::fread(headers, 1, sizeof headers, file) != sizeof headers) return fail();
    // The fields are read in file order, and each skip steps over those not needed: the first 8
    // bytes are the file size and two reserved words.
    plat::ByteReader r(headers, sizeof headers);
    uint16_t type = 0, bitCount = 0;
    uint32_t offBits = 0;
    int32_t width = 0, height = 0;
    r.u16(type);
    r.skip(8);
    r.u32(offBits);
    r.skip(4);  // biSize
    r.i32(width);
    r.i32(height);
    r.skip(2);  // biPlanes
    r.u16(bitCount);
    if (type != 0x4D42 || bitCount != 1) return fail();
    // A mask never exceeds the region map; bottom-up rows only.
    if (width <= 0 || height <= 0 || width > WIDTH || height > HEIGHT) return fail();
    // Width 10 gives 41 >> 3 = 5, rounded down to 4 bytes; width 800 gives 103, rounded down to
    // 100. The pixel data is thus at most 100 * 600 = 60000 bytes.
    const uint64_t stride = uint64_t(MaskStride(width));
    const uint64_t dataSize = stride * uint64_t(height);
    // Checked in 64 bits, so a large offset cannot wrap. Within an archive, this keeps the read
    // from running into the next entry.
    if (offBits < kBmpHeadersSize || uint64_t(offBits) + dataSize > available) return fail();
    if (std::fseek(file, start + long(offBits), SEEK_SET) != 0) return fail();

    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[dataSize]);
    if (!rows || std::fread(rows.get(), 1, dataSize, file) != dataSize) return fail();
    // The file is done with here, so the failure below returns directly; going through fail would
    // close it twice.
    if (!fromArchive) std::fclose(file);

    std::unique_ptr<uint8_t[]> mask(new (std::nothrow) uint8_t[size_t(width) * height]);
    if (!mask) return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        // Rows are stored bottom first, so output row 0 comes from the last stored row. The
        // leftmost pixel is the high bit: x = 10 reads byte 1, shifted by 7 - 2 = 5.
        const uint8_t* src = rows.get() + uint64_t(height - 1 - y) * stride;
        uint8_t* dst = mask.get() + size_t(y) * width;
        for (int32_t x = 0; x < width; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
    }
    if (w) *w = width;
    if (h) *h = height;
    return mask;
}

std::vector<uint8_t> WriteMaskBitmap(const uint8_t* mask, int w, int h) {
    std::vector<uint8_t> out;
    if (!mask || w <= 0 || h <= 0) return out;
    const uint32_t stride = uint32_t(MaskStride(w));
    // 54 + 8 = 62. A 10 x 2 mask has a stride of 4 and 8 data bytes, so the file is 70 bytes long.
    const uint32_t offBits = uint32_t(kBmpHeadersSize) + 8;  // two palette entries
    const uint32_t dataSize = stride * uint32_t(h);
    out.reserve(offBits + dataSize);
    plat::PutU16(out, 0x4D42);
    plat::PutU32(out, offBits + dataSize);
    plat::PutU32(out, 0);
    plat::PutU32(out, offBits);
    plat::PutU32(out, 40);
    plat::PutU32(out, uint32_t(w));
    plat::PutU32(out, uint32_t(h));
    plat::PutU16(out, 1);
    plat::PutU16(out, 1);
    plat::PutU32(out, 0);  // BI_RGB
    plat::PutU32(out, dataSize);
    plat::PutU32(out, 2835);
    plat::PutU32(out, 2835);
    plat::PutU32(out, 2);
    plat::PutU32(out, 2);
    plat::PutU32(out, 0x00000000);  // palette: black outside
    plat::PutU32(out, 0x00FFFFFF);  // white inside
    // Bottom row first, as the loader expects. Each row starts zeroed, which also fills its
    // padding.
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < w; ++x)
            if (mask[size_t(y) * w + x]) row[size_t(x) >> 3] |= uint8_t(0x80 >> (x & 7));
        plat::PutBytes(out, row.data(), row.size());
    }
    return out;
}
