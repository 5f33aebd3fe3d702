// Click masks: a damaged 1-bit BMP read as a button's mask and stamped into a region map.
#include "FuzzSupport.h"
#include "Src/regionmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile("Data/m_i.bmp", data, size);
    int w = 0, h = 0;
    if (auto mask = CRegionMap::LoadMaskBitmap(nullptr, "m_i.bmp", &w, &h)) {
        if (w <= 0 || h <= 0) __builtin_trap();
        static CRegionMap map;
        map.Clear();
        map.AddFromMask(10, 10, w, h, 5, mask.get(), w, h);
        map.AddFromBitmap(nullptr, 700, 500, 6, "m_i.bmp");
        map.HitTest(12, 12, 1);
        map.GetSelectedPoint(&w, &h);
        map.RemoveRegion(5);
    }
    fuzz::DropLogs();
    return 0;
}
