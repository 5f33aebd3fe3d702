// A hook of the dshow area that only tests use: writes a small movie file, so that no movie
// needs to be kept in the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::test {

struct TestMovie {
    int width = 160;
    int height = 120;
    int fps = 25;                         // one of MPEG-1's rates (24, 25, 30, 50, 60)
    std::vector<uint32_t> frames;         // one 0x00RRGGBB colour per picture; none: no video
    int audioMs = 0;                      // a 441 Hz tone of this length; 0: no audio
    int audioAmplitude = 12000;
};

// An MPEG-1 program stream (MPEG-1 video, MPEG-1 Layer II audio) at a native path.
bool WriteTestMovie(const std::string& nativePath, const TestMovie& movie);

}  // namespace plat::test
