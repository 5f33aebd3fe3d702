// The script assembler: turns the line-based script source described in tools/README.md
// ("yxasm") into a script image that the script machine loads. The tool tools/yxasm is a
// command line over it; tests assemble small images with it in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class YxSourceEncoding {
    kAuto,      // UTF-8 when the source is valid UTF-8, else Shift-JIS
    kUtf8,      // converted to Shift-JIS
    kShiftJis,  // taken as it is
};

// Assembles source into image. On failure returns false with "line N: reason" in error and
// leaves image empty.
bool YxAssemble(std::string_view source, std::vector<uint8_t>& image, std::string& error,
                YxSourceEncoding encoding = YxSourceEncoding::kAuto);
