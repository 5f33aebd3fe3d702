// The chunked archive layout of GRP.ARC and SND.ARC, shared by the reader (CArchive), the
// packing tool and the tests, so that the one layout has one home.
//
//   0        "ARC1"
//   4        version, uint32 = 1
//   8        "DATA", data size D (uint32)
//   16       D bytes: the entries' contents, in any order
//   16 + D   "HEAD", directory size H (uint32)
//   24 + D   H / 296 directory entries
//
// All numbers are little-endian; an entry's offset counts from the start of the file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "directory entries are read straight into memory");

inline constexpr char ARCHIVE_MAGIC[4] = {'A', 'R', 'C', '1'};
inline constexpr uint32_t ARCHIVE_VERSION = 1;
inline constexpr char ARCHIVE_DATA_TAG[4] = {'D', 'A', 'T', 'A'};
inline constexpr char ARCHIVE_HEAD_TAG[4] = {'H', 'E', 'A', 'D'};

inline constexpr size_t ARCHIVE_VERSION_OFFSET = 4;
inline constexpr size_t ARCHIVE_DATA_SIZE_OFFSET = 12;
inline constexpr size_t ARCHIVE_DATA_OFFSET = 16;      // first byte of the data chunk
inline constexpr size_t ARCHIVE_CHUNK_HEADER_SIZE = 8;  // tag and size
inline constexpr size_t ARCHIVE_NAME_SIZE = 264;        // with the terminating NUL

// One directory entry, exactly as stored.
struct ArchiveEntry {
    char name[ARCHIVE_NAME_SIZE];  // NUL-terminated, Shift-JIS, folders joined with '\'
    uint32_t size;                 // bytes of the entry
    uint32_t offset;               // of its first byte, from the start of the file
    uint8_t reserved[24];          // not read
};
static_assert(sizeof(ArchiveEntry) == 296 && offsetof(ArchiveEntry, size) == 264 &&
              offsetof(ArchiveEntry, offset) == 268);
inline constexpr size_t ARCHIVE_ENTRY_SIZE = sizeof(ArchiveEntry);

// One file to pack: the name as the readers will ask for it, and its bytes.
struct ArchiveFile {
    std::string name;
    std::vector<uint8_t> data;
};

// Builds a whole chunked archive: the entries' bytes in the given order, then the directory
// in the same order. Fails (false, with a reason) for a name that does not fit an entry or
// contents that do not fit the 32-bit offsets.
bool BuildChunkedArchive(const std::vector<ArchiveFile>& files, std::vector<uint8_t>& out,
                         std::string* error = nullptr);
