// Images on the Direct3D path: a damaged BMP, PNG or JPEG file decoded through D3DX into the
// textures of a Direct3D image on a device of an offscreen GL context.
#include "Draw/D3DImage.h"
#include "FuzzSupport.h"
#include "support/D3DTestDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static D3DTestDevice* d3d = [] {
        fuzz::GameDir();
        auto* made = new D3DTestDevice;
        if (!made->Create()) __builtin_trap();  // needs SDL_VIDEODRIVER=offscreen
        return made;
    }();
    fuzz::WriteFile("Data/i.bmp", data, size);
    {
        CD3DImage image;
        if (image.Load(nullptr, d3d->device, "i.bmp")) {
            int w = 0, h = 0;
            image.GetSize(&w, &h);
            if (w <= 0 || h <= 0) __builtin_trap();
        }
    }
    fuzz::DropLogs();
    return 0;
}
