// Reader of the chunked archives GRP.ARC and SND.ARC. Only the directory is held in
// memory; a lookup positions the archive's one open stream at the entry's first byte and the
// caller reads the entry from there with the ordinary stream functions.
#pragma once

#include <cstdio>

#include "Base/ArchiveFormat.h"
#include "Platform/WinTypes.h"

class CArchive {
public:
    CArchive();
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    // 1 when the archive is open, 0 otherwise (also when this object already has one open,
    // which then stays open). A damaged file (bad header, a directory reaching past the end
    // of the file) does not open; an entry reaching past the end is refused by Find alone.
    int Open(const char* path);

    // Positions the stream at the first entry whose name matches and gives the stream and
    // the entry's size: 1, or 0 when nothing matches, when the first match reaches past the
    // end of the file or the positioning fails. Names match when they agree, without regard
    // to the case of single-byte letters (two-byte characters compare whole), over the
    // length of the shorter one, so either may be a prefix of the other. The stream belongs to the archive: read at most
    // size bytes before the next Find and never close it.
    int Find(const char* name, FILE** file, DWORD* size);

    // Frees the directory and closes the file; may be called any number of times.
    void Close();

private:
    FILE* m_file;
    uint32_t m_count;
    ArchiveEntry* m_entries;
    int64_t m_fileSize;  // what an entry may reach up to
};
