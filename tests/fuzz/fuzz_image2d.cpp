// Images on the 2D path: a damaged BMP, PNG or JPEG file loaded into a software surface.
#include "Draw/DIB32.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile("Data/i.bmp", data, size);
    {
        CDIB32 image;
        if (image.Load(nullptr, "i.bmp")) {
            int w = 0, h = 0;
            image.GetSize(&w, &h);
            if (w <= 0 || h <= 0) __builtin_trap();
        }
    }
    fuzz::DropLogs();
    return 0;
}
