// Scroll-bar definitions ("SBD"): read from bytes, and loaded through the scroll bar of a
// fixed window definition that names the damaged file.
#include "FuzzGame.h"

// Feeds each input to the scroll-bar parser directly and then through a window that uses it. The
// window definition is written once, before the first input, and its child 7 names s.sbd, the file
// that each run replaces.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MakeUiGame();
    const std::vector<WddRecord> records = {
        windowfixture::Record(100, WDD_CONTAINER, 10, 10, 200, 200, 0),
        windowfixture::Record(7, WDD_SCROLLBAR, 20, 0, 8, 160, 100, "s.sbd"),
    };
    const std::vector<uint8_t> wdd = WriteWddFile(2, records);
    fuzz::WriteFile("Data/w/w.wdd", wdd.data(), wdd.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SbdRecord record{};
    ParseSbdFile(data, size, &record);
    fuzz::WriteFile("Data/s.sbd", data, size);
    windowfixture::FakeLayer layer;
    const int id = LoadWddWindow(nullptr, "w\\w.wdd");
    if (id >= 0) {
        if (CObjectWindow* w = GetObjectWindow(id)) {
            w->Show(&layer, 1);
            // The cast gives null if child 7 is absent or of another type.
            if (auto* bar = dynamic_cast<CScrollBarWindow*>(w->FindChild(7))) {
                bar->SetRange(int(size));
                bar->Down();
                bar->SetPos(3);
                bar->Up();
            }
            w->Show(&layer, 0);
        }
    }
    // The windows go before the local layer does, and must have taken their parts off it.
    DeleteAllObjectWindows();
    if (!layer.parts.empty()) __builtin_trap();
    fuzz::DropLogs();
    return 0;
}
