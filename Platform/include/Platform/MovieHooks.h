// A hook of the dshow area that only tests use: writes a small movie file, so that no movie
// needs to be kept in the tree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Unknwn.h"

namespace plat::test {

struct TestMovie {
    int width = 160;
    int height = 120;
    int fps = 25;                         // one of MPEG-1's rates (24, 25, 30, 50, 60)
    std::vector<uint32_t> frames;         // one 0x00RRGGBB colour per picture; none: no video
    int audioMs = 0;                      // a 441 Hz tone of this length; 0: no audio
    int audioAmplitude = 12000;
    // Pictures drawn by the caller in place of the solid colours: `pictures` of them, each
    // width x height 0x00RRGGBB pixels row by row into the vector handed over.
    int pictures = 0;
    std::function<void(int index, std::vector<uint32_t>& rgb)> draw;
    // The sound in place of the tone: sample n (44100 Hz) of channel 0 (left) or 1 (right)
    // for audioMs of sound.
    std::function<int16_t(int n, int channel)> sample;
};

// An MPEG-1 program stream (MPEG-1 video, MPEG-1 Layer II audio) at a native path. Also the
// writer of the demo game's movie.
bool WriteTestMovie(const std::string& nativePath, const TestMovie& movie);

// How far a movie file's pictures run ahead of its sound in the file's order: the largest
// lead of a picture's decoding time over that of the last sound packet before it, in ms
// (-1 when the file cannot be read).
int64_t MovieFilePictureLeadMs(const std::string& nativePath);

// Waits until the thread of a filter graph (any of its interfaces) has done all it can for
// the present play position: read what it wants, filled its sound buffer, and then found
// nothing more to do in a pass of its own. False after half a minute. A test that plays the
// null audio output on in steps no larger than the graph keeps ahead never outruns it.
bool WaitMovieSettled(IUnknown* graph);

// While set, reading the file of a playing movie fails as a read error of the disk does.
void FailMovieReads(bool fail);

}  // namespace plat::test
