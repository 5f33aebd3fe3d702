// Window definitions (".wdd"): a damaged definition built into a window, shown on a layer,
// moved and deleted, as the game does with window 100 at start, on every load and reset.
#include "FuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MakeUiGame();
    fuzz::WriteFile("Data/w/w.wdd", data, size);
    std::vector<WddRecord> records;
    ParseWddFile(data, size, &records);
    windowfixture::FakeLayer layer;
    const int id = LoadWddWindow(nullptr, "w\\w.wdd");
    if (id >= 0) {
        if (CObjectWindow* w = GetObjectWindow(id)) {
            w->Show(&layer, 1);
            w->Move(790, 590);
            w->HitTest();
            w->Show(&layer, 0);
        }
    }
    DeleteAllObjectWindows();
    if (!layer.parts.empty()) __builtin_trap();
    fuzz::DropLogs();
    return 0;
}
