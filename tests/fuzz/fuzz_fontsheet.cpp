// Bitmap-font sheets: a damaged sheet loaded as all three sheets and glyphs of each drawn
// onto a small surface.
#include "Draw/DIB32.h"
#include "FuzzSupport.h"
#include "Src/bitmapfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile("Data/f.png", data, size);
    static CBitmapFont font;
    static CDIB32 target;
    static const bool made = target.Create(64, 64);
    (void)made;
    if (font.Load(nullptr, "f.png", "f.png", "f.png", 24, 24)) {
        // One code of each sheet, and one beyond the table.
        for (const char* code : {"\x81\x40", "\x82\xA0", "\x88\x9F", "\x98\x9F", "\xFC\xFC"})
            font.DrawChar(&target, 20, 20, code, 255, 255, 255, 0, 0, 0);
        font.DrawChar(&target, -10, 50, "\x82\xA0", 1, 2, 3, 4, 5, 6);
        font.Release();
    }
    fuzz::DropLogs();
    return 0;
}
