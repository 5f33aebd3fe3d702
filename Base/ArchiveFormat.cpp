// The writing half of the chunked archive layout.
#include "Base/ArchiveFormat.h"

#include <cstring>

#include "Platform/ByteReader.h"

// Works in two passes: the first checks the names and adds up the sizes, the second writes. Every
// failure comes before out is cleared, so a refused list leaves the old contents of out in place.
bool BuildChunkedArchive(const std::vector<ArchiveFile>& files, std::vector<uint8_t>& out,
                         std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    uint64_t dataSize = 0;
    for (const ArchiveFile& f : files) {
        // The field needs one byte for the terminating NUL, so 263 bytes is the longest name.
        if (f.name.size() >= ARCHIVE_NAME_SIZE) return fail("name too long: " + f.name);
        if (f.name.find('\0') != std::string::npos) return fail("name holds a NUL: " + f.name);
        dataSize += f.data.size();
    }
    const uint64_t headSize = uint64_t(files.size()) * ARCHIVE_ENTRY_SIZE;
    const uint64_t total = ARCHIVE_DATA_OFFSET + dataSize + ARCHIVE_CHUNK_HEADER_SIZE + headSize;
    // This bound is what lets the sizes and offsets below be narrowed to 32 bits. Files of 10 and
    // 20 bytes give 16 + 30 + 8 + 592 = 646.
    if (total > UINT32_MAX) return fail("archive larger than 4 GB");

    out.clear();
    out.reserve(size_t(total));
    plat::PutBytes(out, ARCHIVE_MAGIC, 4);
    plat::PutU32(out, ARCHIVE_VERSION);
    plat::PutBytes(out, ARCHIVE_DATA_TAG, 4);
    plat::PutU32(out, uint32_t(dataSize));
    std::vector<uint32_t> offsets;
    offsets.reserve(files.size());
    for (const ArchiveFile& f : files) {
        // Taken before the bytes are appended, so it counts from the start of the archive: 16 for
        // the first file, 26 for the second if the first holds 10 bytes.
        offsets.push_back(uint32_t(out.size()));
        plat::PutBytes(out, f.data.data(), f.data.size());
    }
    plat::PutBytes(out, ARCHIVE_HEAD_TAG, 4);
    plat::PutU32(out, uint32_t(headSize));
    for (size_t i = 0; i < files.size(); ++i) {
        // Zero-filled, which supplies both the terminator and the padding.
        char name[ARCHIVE_NAME_SIZE] = {};
        std::memcpy(name, files[i].name.data(), files[i].name.size());
        plat::PutBytes(out, name, sizeof name);
        plat::PutU32(out, uint32_t(files[i].data.size()));
        plat::PutU32(out, offsets[i]);
        static const uint8_t reserved[24] = {};
        plat::PutBytes(out, reserved, sizeof reserved);
    }
    return true;
}
