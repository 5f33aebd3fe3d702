// A game folder for the readers of the user interface and the scene: the 2D emulation's
// graphic cache and a few images in ./Data that the seeds name ("a.bmp" 16 x 16, the button
// "b.bmp" of four 8 x 8 bands with its mask "b_i.bmp", and the parts of the character "c").
#pragma once

#include "Draw/GraphicCache.h"
#include "FuzzSupport.h"
#include "Src/WindowFixture.h"
#include "Src/config.h"

namespace fuzz {

inline void MakeUiGame() {
    static const bool made = [] {
        GameDir();
        g_SysConfig.DrawMode = 1;
        g_GraphicCache = new CGraphicCache(CGraphicCache::MODE_DIB32);
        const auto grey = [](int, int y) { return 0xFF000000u | uint32_t(y * 8); };
        const std::filesystem::path data = GameDir() / "Data";
        ::WriteFile(data / "a.bmp", MakeBmp(16, 16, 24, grey));
        ::WriteFile(data / "b.bmp", MakeBmp(8, 32, 24, grey));
        const std::vector<uint8_t> mask(8 * 8, 1);
        ::WriteFile(data / CButtonSprite::MaskName("b.bmp"), WriteMaskBitmap(mask.data(), 8, 8));
        ::WriteFile(data / "c" / "body.bmp", MakeBmp(32, 48, 32, grey));
        ::WriteFile(data / "c" / "eyes.bmp", MakeBmp(16, 32, 32, grey));
        ::WriteFile(data / "c" / "mouth.bmp", MakeBmp(16, 24, 32, grey));
        return true;
    }();
    (void)made;
}

}  // namespace fuzz
