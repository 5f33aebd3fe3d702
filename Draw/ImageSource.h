// Where an image of a given name is read from, for software and Direct3D images alike: a
// loose file under the data folder, then an entry of the graphics archive, then the name
// itself. Names come from scripts and data files, so nothing outside the game folder is
// opened.
#pragma once

#include <cstdio>
#include <string>

#include "Platform/WinTypes.h"

class CArchive;

class CImageSource {
public:
    CImageSource() = default;
    ~CImageSource() { Close(); }
    CImageSource(const CImageSource&) = delete;
    CImageSource& operator=(const CImageSource&) = delete;

    // True with the stream positioned at the image's first byte; false when neither the
    // loose file, the archive entry nor the plain name can be opened.
    bool Open(CArchive* archive, const char* name);
    // Closes a file of its own; the archive's shared stream is never closed.
    void Close();

    FILE* File() const { return m_file; }
    bool FromArchive() const { return m_fromArchive; }
    // The entry's size (from the archive), or -1: read to the end of the file.
    int64_t Size() const { return m_fromArchive ? int64_t(m_size) : -1; }
    // The plain name when the plain name was opened, else the loose path (also for an
    // archive entry).
    const std::string& Path() const { return m_path; }

private:
    FILE* m_file = nullptr;
    bool m_fromArchive = false;
    DWORD m_size = 0;
    std::string m_path;
};
