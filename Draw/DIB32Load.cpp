// CDIB32::Load: the name resolution shared by the image loads, then the decoder.
#include <string>

#include "Base/Log.h"
#include "Draw/DIB32.h"
#include "Draw/GraphicLoader.h"
#include "Draw/ImageSource.h"

// The old picture is dropped before the new one is tried, so a failed load does not bring it back.
bool CDIB32::Load(CArchive* archive, const char* name) {
    if (!name) return false;
    Free();

    CImageSource source;
    if (!source.Open(archive, name)) return false;
    const std::string& path = source.Path();
    CGraphicLoader loader;
    const bool decoded = loader.Load(source.File(), source.Size());
    source.Close();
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
    // The copy runs between two memory DCs, so GDI itself converts a 24-bit decoded picture to
    // this surface's 32 bits.
    if (!loader.Draw(GetDC())) {
        Free();
        ErrorLogPrintf("CDIB32::Load失敗。サーフェスに転送できない。%s\n", path.c_str());
        return false;
    }
    m_hasAlpha = loader.HasAlpha();
    // A picture without alpha leaves no usable alpha bytes behind the copy, so 255 makes it
    // opaque.
    if (!m_hasAlpha) SetAlpha(255);
    m_name = name;
    return true;
}
