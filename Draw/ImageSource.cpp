/*
 * Opens the first source that answers and keeps its stream, along with a flag that tells Close
 * whether the stream is the object's own to close.
 */
#include "Draw/ImageSource.h"

#include "Base/Archive.h"
#include "Platform/Crt.h"
#include "Platform/Path.h"

namespace {

// The loose file under the data folder: drive, ".\data\", then the name's folder and file.
std::string LoosePath(const char* name) {
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(name, drive, dir, fname, ext);
    // The name "img\a.bmp" becomes ".\data\img\a.bmp".
    return std::string(drive) + ".\\data\\" + dir + fname + ext;
}

}  // namespace

bool CImageSource::Open(CArchive* archive, const char* name) {
    Close();
    if (!name) return false;
    const bool safe = plat::IsSafeRelativePath(name);
    m_path = LoosePath(name);
    m_file = safe ? fopen(m_path.c_str(), "rb") : nullptr;
    // The path check guards the two fopen calls but not this lookup, which goes by entry name.
    if (!m_file && archive && archive->Find(name, &m_file, &m_size)) m_fromArchive = true;
    if (!m_file && safe) {
        m_path = name;
        m_file = fopen(name, "rb");
    }
    return m_file != nullptr;
}

void CImageSource::Close() {
    if (m_file && !m_fromArchive) std::fclose(m_file);
    m_file = nullptr;
    m_fromArchive = false;
    m_size = 0;
}
