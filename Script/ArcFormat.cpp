// The writing half of the directory archive layout.
#include "Script/ArcFormat.h"

#include <cstring>

#include "Platform/ByteReader.h"

// Checks every name and adds up the sizes first, then writes the archive in one pass, so a failure
// leaves out untouched. Entry offsets can be written before the data because they follow from the
// sizes alone.
bool BuildDirectoryArchive(const std::vector<ArcSource>& files, std::vector<uint8_t>& out,
                           std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Two files of 10 and 5 bytes put the data at 20 + 2 * 24 = 68, the entries at 68 and 78, and
    // the end at 83.
    uint64_t total = ARC_HEADER_SIZE + uint64_t(files.size()) * ARC_ENTRY_SIZE;
    const uint64_t dataStart = total;
    for (const ArcSource& f : files) {
        if (f.name.size() > ARC_NAME_MAX) return fail("name longer than 15 bytes: " + f.name);
        if (f.name.find('\0') != std::string::npos) return fail("name holds a NUL: " + f.name);
        total += f.data.size();
    }
    // This bound also keeps the 32-bit casts below exact.
    if (total > INT32_MAX) return fail("archive larger than 2 GB");

    out.clear();
    out.reserve(size_t(total));
    plat::PutBytes(out, ARC_MAGIC, 4);
    plat::PutU32(out, uint32_t(files.size()));
    plat::PutU32(out, uint32_t(ARC_HEADER_SIZE));
    static const uint8_t reserved[8] = {};
    plat::PutBytes(out, reserved, sizeof reserved);
    uint64_t at = dataStart;
    for (const ArcSource& f : files) {
        char name[ARC_NAME_SIZE] = {};
        std::memcpy(name, f.name.data(), f.name.size());
        plat::PutBytes(out, name, sizeof name);
        plat::PutU32(out, uint32_t(f.data.size()));
        plat::PutU32(out, uint32_t(at));
        at += f.data.size();
    }
    for (const ArcSource& f : files) plat::PutBytes(out, f.data.data(), f.data.size());
    return true;
}
