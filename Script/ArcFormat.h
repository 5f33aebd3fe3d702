// The directory archive layout of SCR.ARC (and of archives nested inside one of its
// entries), shared by the reader (the arc functions), the packing tool and the tests.
//
//   0    "ARC1"
//   4    entry count, int32
//   8    directory offset, uint32
//   12   8 reserved bytes
//   ...  count x 24-byte entries at the directory offset: name[16], size, offset
//
// All numbers are little-endian. Offsets are absolute in a top-level archive and relative to
// the start of the enclosing entry in a nested one; the writer below writes offsets from the
// start of the bytes it builds, which serves both.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "the directory is read straight into memory");

inline constexpr char ARC_MAGIC[4] = {'A', 'R', 'C', '1'};
inline constexpr size_t ARC_HEADER_SIZE = 20;
inline constexpr size_t ARC_COUNT_OFFSET = 4;
inline constexpr size_t ARC_DIRECTORY_OFFSET = 8;
inline constexpr size_t ARC_NAME_SIZE = 16;     // the name field, terminator included
inline constexpr size_t ARC_NAME_MAX = ARC_NAME_SIZE - 1;

// One directory entry, exactly as stored.
struct ArcEntry {
    char name[ARC_NAME_SIZE];  // NUL-terminated, compared without regard to case
    uint32_t size;
    uint32_t offset;
};
static_assert(sizeof(ArcEntry) == 24 && offsetof(ArcEntry, size) == 16 && offsetof(ArcEntry, offset) == 20);
inline constexpr size_t ARC_ENTRY_SIZE = sizeof(ArcEntry);

// One file to pack: its entry name (at most 15 bytes) and its bytes.
struct ArcSource {
    std::string name;
    std::vector<uint8_t> data;
};

// Builds a whole directory archive: the header, the directory in the given order, then the
// entries' bytes. Fails (false, with a reason) for a name longer than 15 bytes or contents
// that do not fit the 32-bit fields.
bool BuildDirectoryArchive(const std::vector<ArcSource>& files, std::vector<uint8_t>& out,
                           std::string* error = nullptr);
