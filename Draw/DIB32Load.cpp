// CDIB32::Load: the name resolution shared by the image loads, then the decoder.
#include <string>

#include "Base/Archive.h"
#include "Base/Log.h"
#include "Draw/DIB32.h"
#include "Draw/GraphicLoader.h"
#include "Platform/Crt.h"
#include "Platform/Path.h"

namespace {

// The loose file under the data folder: drive, ".\data\", then the name's folder and file.
std::string LoosePath(const char* name) {
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(name, drive, dir, fname, ext);
    return std::string(drive) + ".\\data\\" + dir + fname + ext;
}

}  // namespace

bool CDIB32::Load(CArchive* archive, const char* name) {
    if (!name) return false;
    Free();

    // Names come from scripts and data files: outside the game folder nothing is opened.
    const bool safe = plat::IsSafeRelativePath(name);
    const std::string loose = LoosePath(name);
    std::string path = loose;
    FILE* file = safe ? fopen(loose.c_str(), "rb") : nullptr;
    bool fromArchive = false;
    DWORD size = 0;
    if (!file && archive && archive->Find(name, &file, &size)) fromArchive = true;
    if (!file && safe) {
        path = name;
        file = fopen(name, "rb");
    }
    if (!file) return false;

    CGraphicLoader loader;
    const bool decoded = fromArchive ? loader.Load(file, int64_t(size)) : loader.Load(file);
    if (!fromArchive) std::fclose(file);
    if (!decoded) {
        ErrorLogPrintf("CDIB32::Load失敗。画像がロード出来ない。%s\n", path.c_str());
        return false;
    }

    int w = 0, h = 0;
    loader.GetSize(&w, &h);
    if (!CreateSurface(w, h)) {
        Free();
        ErrorLogPrintf("CDIB32::Load失敗。サーフェスが作成出来ない。%s(%d,%d)\n", path.c_str(), w, h);
        return false;
    }
    if (!loader.Draw(GetDC())) {
        Free();
        ErrorLogPrintf("CDIB32::Load失敗。サーフェスに転送できない。%s\n", path.c_str());
        return false;
    }
    m_hasAlpha = loader.HasAlpha();
    if (!m_hasAlpha) SetAlpha(255);
    m_name = name;
    return true;
}
