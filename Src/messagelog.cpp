/*
 * Keeps the pages of read text in memory, walks through them and turns them into a block of bytes
 * and back. Add finds or makes the one page it writes to and appends to it, while StepBack and
 * StepForward move a position that the caller holds, so the log itself remembers no reading place.
 * Write and Read are thin stream forms of Serialize and Deserialize. Pages and entries are owned
 * through unique_ptr, so an entry pointer given out survives later additions but not Clear.
 */
#include "Src/messagelog.h"

#include <cstring>
#include <new>

#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Src/namedrecords.h"

CMessageLog g_MessageLog;

namespace {

// A stored string ends at its first zero byte.
size_t StoredLength(const std::string& s) { return std::strlen(s.c_str()); }

// Stores the length, then the bytes without a terminator: "abc" takes 4 + 3 = 7 bytes.
void PutString(std::vector<uint8_t>& out, const std::string& s) {
    size_t n = StoredLength(s);
    plat::PutU32(out, uint32_t(n));
    plat::PutBytes(out, s.data(), n);
}

bool ReadString(plat::ByteReader& r, std::string& out) {
    uint32_t n;
    if (!r.u32(n)) return false;
    const uint8_t* p = r.view(n);  // bounded by the bytes left
    if (!p) return false;
    out.assign(reinterpret_cast<const char*>(p), n);
    return true;
}

// The smallest stored entry: three empty strings.
constexpr size_t kMinEntrySize = 12;

}  // namespace

int CMessageLog::Add(int key, const char* scriptName, const char* name, const char* text,
                     const char* voice) {
    (void)scriptName;
    // An exception must not reach the message task. If memory runs out after NewPage, an empty
    // page can remain, which the navigation passes over.
    try {
        MessageLogPage* page = FindPage(MESSAGE_LOG_PAGE);
        if (!page) page = NewPage(MESSAGE_LOG_PAGE);
        if (!page) return 0;
        if (HasEntry(page, key, text)) return 1;
        // The entry is filled before it is appended, so a failed string copy leaves no half-filled
        // entry in the page.
        auto entry = std::make_unique<MessageLogEntry>();
        entry->key = key;
        entry->name = name ? name : "";
        entry->text = text ? text : "";
        entry->voice = voice ? voice : "";
        page->entries.push_back(std::move(entry));
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void CMessageLog::Clear() { m_pages.clear(); }

MessageLogPage* CMessageLog::FindPage(const char* name) {
    return FindNamedRecord(m_pages, &MessageLogPage::name, name);
}

MessageLogPage* CMessageLog::NewPage(const char* name) {
    return AppendNamedRecord(m_pages, &MessageLogPage::name, name);
}

// With (5, "A") and (5, "B") in the page, (5, "A") is a repeat but (5, "B") is not, because the
// search ends at the first key 5.
int CMessageLog::HasEntry(const MessageLogPage* page, int key, const char* text) {
    if (!page) return 0;
    for (const auto& entry : page->entries) {
        if (entry->key != key) continue;
        // Only the first entry with the key is compared.
        return entry->text == (text ? text : "") ? 1 : 0;
    }
    return 0;
}

int CMessageLog::GetCount() const {
    size_t n = 0;
    for (const auto& page : m_pages) n += page->entries.size();
    return n > size_t(INT32_MAX) ? INT32_MAX : int(n);
}

void CMessageLog::TakeEntries(CMessageLog& other) {
    // Taking from itself would end in the clear below and lose every page.
    if (&other == this) return;
    m_pages = std::move(other.m_pages);
    // A moved-from vector is valid but its content is unspecified; the clear makes the other log
    // surely empty.
    other.m_pages.clear();
}

// A header of 12 bytes, then for each page its 32-byte name, the entry count and the entries. One
// page with the single entry "A", "Hi" and an empty voice gives 12 + 36 + 15 = 63 bytes.
std::vector<uint8_t> CMessageLog::Serialize() const {
    std::vector<uint8_t> out;
    plat::PutBytes(out, MESSAGE_LOG_MAGIC, 4);
    plat::PutU32(out, MESSAGE_LOG_VERSION);
    plat::PutU32(out, uint32_t(m_pages.size()));
    for (const auto& page : m_pages) {
        plat::PutBytes(out, page->name, MESSAGE_LOG_NAME_SIZE);
        plat::PutU32(out, uint32_t(page->entries.size()));
        for (const auto& entry : page->entries) {
            PutString(out, entry->name);
            PutString(out, entry->text);
            PutString(out, entry->voice);
        }
    }
    return out;
}

int CMessageLog::Write(FILE* file) const {
    if (!file) return 0;
    try {
        // The whole block is built before the first byte is written, so running out of memory here
        // leaves the stream untouched.
        std::vector<uint8_t> block = Serialize();
        return std::fwrite(block.data(), 1, block.size(), file) == block.size() ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CMessageLog::Deserialize(const uint8_t* data, size_t size, size_t* used) {
    Clear();
    if (used) *used = 0;
    plat::ByteReader r(data, size);
    char magic[4];
    uint32_t version, pageCount;
    if (!r.bytes(magic, 4) || std::memcmp(magic, MESSAGE_LOG_MAGIC, 4) != 0) return 0;
    if (!r.u32(version) || version != MESSAGE_LOG_VERSION) return 0;
    if (!r.u32(pageCount)) return 0;
    try {
        // The page count needs no limit of its own: nothing is reserved for it, and reading a page
        // fails as soon as the data ends.
        for (uint32_t p = 0; p < pageCount; ++p) {
            auto page = std::make_unique<MessageLogPage>();
            uint32_t entryCount;
            if (!r.bytes(page->name, MESSAGE_LOG_NAME_SIZE)) return 0;
            // A stored name may fill all 32 bytes; the terminator keeps later string compares
            // inside the array.
            page->name[MESSAGE_LOG_NAME_SIZE - 1] = '\0';
            // Every entry takes at least its three lengths, so a count beyond what is left
            // is damage, not a reason to reserve memory.
            if (!r.u32(entryCount) || entryCount > r.left() / kMinEntrySize) return 0;
            // At most 8 entries can be claimed with 100 bytes left, since 100 / 12 = 8.
            page->entries.reserve(entryCount);
            for (uint32_t e = 0; e < entryCount; ++e) {
                auto entry = std::make_unique<MessageLogEntry>();
                if (!ReadString(r, entry->name) || !ReadString(r, entry->text) ||
                    !ReadString(r, entry->voice))
                    return 0;
                page->entries.push_back(std::move(entry));
            }
            // A page joins the log only when all its entries were read, so damage drops that page
            // and keeps the ones before it.
            m_pages.push_back(std::move(page));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (used) *used = r.pos();
    return 1;
}

int CMessageLog::Read(FILE* file) {
    Clear();
    if (!file) return 0;
    // The block is read from what is left of the stream; a seekable stream is then put
    // just behind the block so that whatever follows can be read on.
    std::vector<uint8_t> rest;
    // Gives -1 for a stream that cannot seek; the bytes behind the block are then used up.
    long start = std::ftell(file);
    try {
        uint8_t chunk[16384];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) rest.insert(rest.end(), chunk, chunk + n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    size_t used = 0;
    int ok = Deserialize(rest.data(), rest.size(), &used);
    // A block of 63 bytes that began at 100 leaves the stream at 163. After a failure the stream
    // is not moved back.
    if (ok && start >= 0) std::fseek(file, start + long(used), SEEK_SET);
    return ok;
}

int CMessageLog::FirstFilledPage(int from) const {
    for (int p = from < 0 ? 0 : from; p < int(m_pages.size()); ++p)
        if (!m_pages[p]->entries.empty()) return p;
    return -1;
}

// A start past the end is pulled back to the last page, and a start of -1 finds nothing, which is
// how StepBack asks for a page before the first.
int CMessageLog::LastFilledPage(int from) const {
    for (int p = from >= int(m_pages.size()) ? int(m_pages.size()) - 1 : from; p >= 0; --p)
        if (!m_pages[p]->entries.empty()) return p;
    return -1;
}

MessageLogEntry* CMessageLog::EntryAt(int page, int entry) const {
    if (page < 0 || page >= int(m_pages.size())) return nullptr;
    const auto& entries = m_pages[page]->entries;
    if (entry < 0 || entry >= int(entries.size())) return nullptr;
    return entries[entry].get();
}

// Walks toward older entries and crosses to the previous filled page from entry 0. When it returns
// 0, out is null even if the position rests on a real entry.
int CMessageLog::StepBack(int pos[2], MessageLogEntry** out) {
    if (out) *out = nullptr;
    const int count = int(m_pages.size());
    // No position yet (or one the log no longer has): start at the newest entry.
    if (pos[0] < 0 || pos[0] >= count) {
        int p = LastFilledPage(count - 1);
        if (p < 0) {
            pos[0] = -1;
            pos[1] = 0;
            return 0;
        }
        pos[0] = p;
        pos[1] = int(m_pages[p]->entries.size()) - 1;
        if (out) *out = EntryAt(pos[0], pos[1]);
        return 1;
    }
    int size = int(m_pages[pos[0]]->entries.size());
    // An index beyond the page is cut to its size first: with 3 entries, 9 becomes 3 and then 2,
    // the newest one.
    int e = (pos[1] > size ? size : pos[1]) - 1;
    if (e >= 0) {
        pos[1] = e;
        if (out) *out = EntryAt(pos[0], pos[1]);
        return 1;
    }
    int p = LastFilledPage(pos[0] - 1);
    if (p < 0) {
        // Past the oldest: rest on it.
        int first = FirstFilledPage(0);
        // When no page has entries the position becomes (0, 0), which IsAtOldest accepts for an
        // empty log.
        pos[0] = first < 0 ? 0 : first;
        pos[1] = 0;
        return 0;
    }
    pos[0] = p;
    pos[1] = int(m_pages[p]->entries.size()) - 1;
    if (out) *out = EntryAt(pos[0], pos[1]);
    return 1;
}

int CMessageLog::StepForward(int pos[2], MessageLogEntry** out) {
    if (out) *out = nullptr;
    const int count = int(m_pages.size());
    // Without a valid position this starts at the oldest entry, where StepBack starts at the
    // newest.
    if (pos[0] < 0 || pos[0] >= count) {
        int p = FirstFilledPage(0);
        if (p < 0) {
            pos[0] = -1;
            pos[1] = 0;
            return 0;
        }
        pos[0] = p;
        pos[1] = 0;
        if (out) *out = EntryAt(pos[0], pos[1]);
        return 1;
    }
    // Any negative index counts as just before the page, so the step lands on entry 0.
    int e = (pos[1] < 0 ? -1 : pos[1]) + 1;
    if (e < int(m_pages[pos[0]]->entries.size())) {
        pos[1] = e;
        if (out) *out = EntryAt(pos[0], pos[1]);
        return 1;
    }
    int p = FirstFilledPage(pos[0] + 1);
    if (p < 0) {
        // Past the newest: rest on it.
        int last = LastFilledPage(count - 1);
        if (last < 0) {
            pos[0] = -1;
            pos[1] = 0;
        } else {
            pos[0] = last;
            pos[1] = int(m_pages[last]->entries.size()) - 1;
        }
        return 0;
    }
    pos[0] = p;
    pos[1] = 0;
    if (out) *out = EntryAt(pos[0], pos[1]);
    return 1;
}

int CMessageLog::IsAtOldest(const int pos[2]) const {
    int first = FirstFilledPage(0);
    if (first < 0) return pos[0] == 0 && pos[1] == 0 ? 1 : 0;
    return pos[0] == first && pos[1] == 0 ? 1 : 0;
}

int CMessageLog::IsAtNewest(const int pos[2]) const {
    int last = LastFilledPage(int(m_pages.size()) - 1);
    // A log without entries has no newest position, so the answer is 0 for every position.
    if (last < 0) return 0;
    return pos[0] == last && pos[1] == int(m_pages[last]->entries.size()) - 1 ? 1 : 0;
}
