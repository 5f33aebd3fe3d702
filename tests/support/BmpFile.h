// Writes small uncompressed BMP files (bottom-up rows, as the format stores them) for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

// pixel(x, y) gives 0xAARRGGBB; 24 bits drop the alpha byte.
inline std::vector<uint8_t> MakeBmp(int w, int h, int bits, const std::function<uint32_t(int, int)>& pixel) {
    // Rows are padded to a multiple of 4 bytes: w = 5 at 24 bits gives 15 + 3 = 18, cut down to
    // 16. Padding and header fields not written below stay zero, which for the compression field
    // means none.
    const int bpp = bits / 8, stride = (w * bpp + 3) & ~3;
    const uint32_t image = uint32_t(stride) * h, size = 54 + image;
    std::vector<uint8_t> f(size, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    f[26] = 1;
    f[28] = uint8_t(bits);
    put32(34, image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixel(x, y);
            // pixel counts y from the top: with h = 4, row 0 lands in file row 3. Bytes go out low
            // first, so blue, green, red, then alpha at 32 bits.
            uint8_t* o = &f[54 + size_t(h - 1 - y) * stride + size_t(x) * bpp];
            for (int i = 0; i < bpp; ++i) o[i] = uint8_t(p >> (8 * i));
        }
    return f;
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
