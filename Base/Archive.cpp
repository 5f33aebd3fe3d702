/*
 * Opening walks the chunks in file order, checks them against the real file size and loads the
 * directory into one heap array. Lookups scan that array and seek the same stream, so the archive
 * and its caller share one file position. A lookup finds nothing until an open has succeeded, and
 * closing resets the object so that it can be opened again.
 */
#include "Base/Archive.h"

#include <cstring>
#include <new>

#include "Platform/Crt.h"

namespace {

bool ReadU32(FILE* f, uint32_t& v) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    // The lowest byte comes first: 28 01 00 00 (hex) gives 0x128, which is 296.
    v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

bool ReadTag(FILE* f, const char (&want)[4]) {
    char tag[4];
    return std::fread(tag, 1, 4, f) == 4 && std::memcmp(tag, want, 4) == 0;
}

// The size of the open file, or -1.
int64_t FileSize(FILE* f) {
    long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(f);
    // The old position is restored because Open goes on reading the header from there.
    if (std::fseek(f, here, SEEK_SET) != 0) return -1;
    return end;
}

}  // namespace

CArchive::CArchive() : m_file(nullptr), m_count(0), m_entries(nullptr), m_fileSize(0) {}

CArchive::~CArchive() { Close(); }

int CArchive::Open(const char* path) {
    if (m_file || !path) return 0;
    m_file = fopen(path, "rb");
    if (!m_file) return 0;

    const int64_t fileSize = FileSize(m_file);
    uint32_t version = 0, dataSize = 0, headSize = 0;
    bool ok = fileSize >= 0 && ReadTag(m_file, ARCHIVE_MAGIC) && ReadU32(m_file, version) &&
              version == ARCHIVE_VERSION && ReadTag(m_file, ARCHIVE_DATA_TAG) &&
              ReadU32(m_file, dataSize);
    // The directory chunk must lie inside the file before anything is skipped or allocated.
    const int64_t headAt = int64_t(ARCHIVE_DATA_OFFSET) + dataSize;
    // The bounds test precedes the seek because fseek can succeed past the end of a file. With a
    // data size of 1000, headAt is 1016 and the file needs at least 1024 bytes.
    ok = ok && headAt + int64_t(ARCHIVE_CHUNK_HEADER_SIZE) <= fileSize &&
         std::fseek(m_file, long(dataSize), SEEK_CUR) == 0 && ReadTag(m_file, ARCHIVE_HEAD_TAG) &&
         ReadU32(m_file, headSize);
    // A partial last entry is dropped: a directory size of 600 gives 2 entries, 592 bytes.
    const uint32_t count = headSize / ARCHIVE_ENTRY_SIZE;
    const int64_t dirEnd = headAt + int64_t(ARCHIVE_CHUNK_HEADER_SIZE) + int64_t(count) * int64_t(ARCHIVE_ENTRY_SIZE);
    ok = ok && count > 0 && dirEnd <= fileSize;
    if (ok) {
        m_entries = new (std::nothrow) ArchiveEntry[count];
        ok = m_entries && std::fread(m_entries, ARCHIVE_ENTRY_SIZE, count, m_file) == count;
    }
    if (ok) {
        m_count = count;
        m_fileSize = fileSize;
        // A forced terminator keeps the strlen in Find inside the name field.
        for (uint32_t i = 0; i < count; ++i) m_entries[i].name[ARCHIVE_NAME_SIZE - 1] = '\0';
    }
    if (!ok) {
        Close();
        return 0;
    }
    return 1;
}

int CArchive::Find(const char* name, FILE** file, DWORD* size) {
    if (!m_file || !name) return 0;
    const size_t nameLen = std::strlen(name);
    for (uint32_t i = 0; i < m_count; ++i) {
        const ArchiveEntry& e = m_entries[i];
        const size_t entryLen = std::strlen(e.name);
        // Directory order decides between several matches. Asking for "A.BMP" also matches a
        // stored "a.bm", as only 4 characters are compared.
        if (_strnicmp(e.name, name, entryLen < nameLen ? entryLen : nameLen) != 0) continue;
        // A damaged entry is refused on its own; the rest of the archive stays usable.
        if (int64_t(e.offset) + int64_t(e.size) > m_fileSize) return 0;
        if (std::fseek(m_file, long(e.offset), SEEK_SET) != 0) return 0;
        if (file) *file = m_file;
        if (size) *size = e.size;
        return 1;
    }
    return 0;
}

void CArchive::Close() {
    delete[] m_entries;
    m_entries = nullptr;
    m_count = 0;
    m_fileSize = 0;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}
