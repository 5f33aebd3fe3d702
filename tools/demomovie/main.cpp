// demomovie: makes the demo game's movie, the ending: the hill at dusk, the sun going down
// while golden petals rise, and the word "おしまい" coming up, over a chime that rings four
// notes. MPEG-1 video and MPEG-1 Layer II sound in a program stream, the kind the game's
// movie player plays, encoded by libavcodec through the dshow area's movie writer.
//
//     demomovie [-f FONTFILE] OUT.mpg
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/MovieHooks.h"
#include "tools/demoart/art.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using namespace demoart;

constexpr int kWidth = 320, kHeight = 240, kFps = 25, kPictures = 60;  // 2.4 seconds
constexpr int kSoundMs = 2600;  // a little longer than the pictures: the chime rings out
constexpr double kPi = 3.14159265358979323846;

// Picture i of the movie.
Image Picture(int i, const Lettering::Coverage& word) {
    const double t = double(i) / kPictures;
    Image im(kWidth, kHeight, false);
    const Rgba top = Mix(Rgba{0.28, 0.22, 0.48, 1}, Rgba{0.10, 0.08, 0.24, 1}, t);
    const Rgba low = Mix(Rgba{0.98, 0.62, 0.40, 1}, Rgba{0.70, 0.32, 0.36, 1}, t);
    im.Paint(0, 0, kWidth, kHeight, [&](double, double y) { return Mix(top, low, y / 170.0); });
    const double sy = 110 + 70 * t;
    im.Paint(0, 0, kWidth, kHeight, [&](double x, double y) {
        const double d = std::hypot(x - 220, y - sy);
        return Rgba{1.0, 0.78, 0.45, std::min(1.0, std::clamp(1.0 - (d - 22) / 2.0, 0.0, 1.0) + 0.4 * std::exp(-d / 50.0))};
    });
    im.Paint(0, 0, kWidth, kHeight, [&](double x, double y) {
        const double ridge = 170 - 16 * std::sin(x * 0.015 + 0.5);
        Rgba c = Mix(Rgba{0.26, 0.24, 0.30, 1}, Rgba{0.12, 0.10, 0.16, 1}, (y - ridge) / 70.0);
        c.a = std::clamp(y - ridge + 0.5, 0.0, 1.0);
        return c;
    });
    for (int k = 0; k < 24; ++k) {
        const double x = std::fmod(37.0 * k + 11.0 * std::sin(k + t * 6), kWidth);
        const double y = kHeight - std::fmod(k * 23.0 + t * 260.0, kHeight + 20);
        const double angle = k * 0.7 + t * 5;
        im.Paint(int(x) - 8, int(y) - 8, int(x) + 8, int(y) + 8, [&](double px, double py) {
            Rgba c{1.0, 0.84, 0.25, 0.95};
            c.a *= Petal(px, py, x, y, 6, 2.6, angle);
            return c;
        });
    }
    const double shown = std::clamp((t - 0.5) * 2.5, 0.0, 1.0);
    im.Paint(0, 40, kWidth, 100, [&](double x, double y) { return Rgba{1.0, 0.95, 0.80, shown * word(x, y - 40)}; });
    return im;
}

// The chime: four notes of a rising chord, each a bell of decaying partials, the right
// channel a little later than the left.
int16_t Chime(int n, int channel) {
    const double t = double(n) / 44100 - channel * 0.012;
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    double v = 0;
    for (int k = 0; k < 4; ++k) {
        const double at = t - k * 0.45;
        if (at < 0) continue;
        v += std::exp(-3.0 * at) * (std::sin(2 * kPi * notes[k] * at) + 0.3 * std::sin(2 * kPi * notes[k] * 2.76 * at));
    }
    return int16_t(std::lrint(std::clamp(v * 6000.0, -32768.0, 32767.0)));
}

}  // namespace

int main(int argc, char** argv) {
    Lettering lettering;
    std::string out;
    if (const int status = OpenLetteringTool(argc, argv, "demomovie", "OUT.mpg", lettering, &out)) return status;
    const Lettering::Coverage word = lettering.Text(kWidth, 60, U"おしまい", 40);
    av_log_set_level(AV_LOG_ERROR);  // the muxer's notes on its buffer model are not errors
    plat::test::TestMovie movie;
    movie.width = kWidth;
    movie.height = kHeight;
    movie.fps = kFps;
    movie.pictures = kPictures;
    movie.draw = [&](int index, std::vector<uint32_t>& rgb) {
        const Image im = Picture(index, word);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Rgba& p = im.at(x, y);
                auto byte = [](double v) { return uint32_t(std::lrint(std::clamp(v, 0.0, 1.0) * 255)); };
                rgb[size_t(y) * kWidth + size_t(x)] = byte(p.r) << 16 | byte(p.g) << 8 | byte(p.b);
            }
    };
    movie.audioMs = kSoundMs;
    movie.sample = Chime;
    if (!plat::test::WriteTestMovie(out, movie)) {
        std::fprintf(stderr, "demomovie: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
