// demoart: draws the demo game's pictures and writes its message window definition.
//
//     demoart [-f FONTFILE] OUTDIR
//
// writes into OUTDIR (the tree that becomes GRP.ARC):
//   BG01.png, BG02.png                  backgrounds, 800 x 600
//   SELECT.PNG, SELECT_i.bmp            the choice plate (four looks) and its click mask
//   BROWSER.png                         the browser window's 800 x 35 button bar
//   win_message\win_message.wdd         window 100, the message window
//   win_message\*.png, *_i.bmp          its frame, name plate and buttons 1100-1103
//   petal.png                           the particles' texture: one golden petal, 16 x 16
//   hinata\hinata.cdd, hinata\*.png      the character Hinata: her definition, her figure,
//                                       her blinking eyes and her moving mouth
//   EV01.png, EV02.png                  the pictures the two answers of the choice show
//   cloud.png, cloud.gani               a cloud and the background animation that moves it
//   win_popup, win_save, win_load, win_config, win_log
//                                       the system screens' windows 102, 117, 118, 105, 103
//   win_title, win_cg, win_cg1-4        the script's windows: title 1201, gallery 1202 and
//                                       its views 1901-1904
// Everything is drawn from code (labels lettered in the Japanese Gothic face, FONTFILE or
// the one fontconfig finds), so every build writes the same files.
#include "Src/character.h"
#include "Src/subgrp.h"
#include "tools/demoart/art.h"

namespace {

using namespace demoart;

// A hillside meadow under a morning sky, or the same place at dusk.
Image Background(bool dusk) {
    Image im(800, 600, false);
    const Rgba skyTop = dusk ? Rgba{0.20, 0.16, 0.38, 1} : Rgba{0.36, 0.62, 0.92, 1};
    const Rgba skyLow = dusk ? Rgba{0.96, 0.55, 0.38, 1} : Rgba{0.86, 0.93, 0.98, 1};
    im.Paint(0, 0, 800, 600, [&](double, double y) { return Mix(skyTop, skyLow, y / 420.0); });
    // The sun and a soft halo.
    const double sx = dusk ? 600 : 180, sy = dusk ? 330 : 120;
    im.Paint(0, 0, 800, 600, [&](double x, double y) {
        const double d = std::hypot(x - sx, y - sy);
        Rgba c{1.0, dusk ? 0.75 : 0.97, dusk ? 0.45 : 0.80, 0};
        c.a = std::clamp(1.0 - (d - 40) / 3.0, 0.0, 1.0) + 0.35 * std::exp(-d / 90.0);
        c.a = std::min(c.a, 1.0);
        return c;
    });
    // Clouds: overlapping discs.
    const double clouds[][3] = {{420, 110, 1.0}, {640, 70, 0.8}, {90, 220, 0.7}};
    for (const auto& cl : clouds)
        for (int k = 0; k < 5; ++k) {
            const double cx = cl[0] + (k - 2) * 34 * cl[2], cy = cl[1] - (k % 2) * 14 * cl[2], r = (30 + 8 * (k % 3)) * cl[2];
            im.Paint(int(cx - r - 2), int(cy - r - 2), int(cx + r + 2), int(cy + r + 2), [&](double x, double y) {
                Rgba c = dusk ? Rgba{0.95, 0.70, 0.70, 0.55} : Rgba{1, 1, 1, 0.8};
                c.a *= Disc(x, y, cx, cy, r);
                return c;
            });
        }
    // Two hills.
    auto hill = [&](double base, double amp, double freq, double phase, const Rgba& top, const Rgba& low) {
        im.Paint(0, 0, 800, 600, [&](double x, double y) {
            const double ridge = base - amp * std::sin(x * freq + phase);
            Rgba c = Mix(top, low, (y - ridge) / 200.0);
            c.a = std::clamp(y - ridge + 0.5, 0.0, 1.0);
            return c;
        });
    };
    hill(380, 40, 0.006, 0.5, dusk ? Rgba{0.30, 0.32, 0.40, 1} : Rgba{0.45, 0.70, 0.45, 1},
         dusk ? Rgba{0.18, 0.20, 0.28, 1} : Rgba{0.30, 0.55, 0.32, 1});
    hill(450, 30, 0.009, 2.0, dusk ? Rgba{0.34, 0.30, 0.30, 1} : Rgba{0.55, 0.78, 0.35, 1},
         dusk ? Rgba{0.16, 0.14, 0.18, 1} : Rgba{0.32, 0.58, 0.22, 1});
    // Sun petals scattered over the meadow, larger towards the front.
    uint32_t seed = dusk ? 77u : 13u;
    auto rnd = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 60; ++i) {
        const double y = 470 + rnd() * 130, x = rnd() * 800, size = 6 + (y - 470) / 8;
        Flower(im, x, y, size, dusk ? Rgba{0.95, 0.62, 0.30, 0.9} : Rgba{1.0, 0.85, 0.20, 1},
               Rgba{0.55, 0.30, 0.10, 1});
    }
    return im;
}


// The two pictures that the answers of the choice show, and that the gallery keeps: the sky
// full of petals swirling round the sun, hand in hand (EV01); the petals rising into the deep
// blue high above (EV02).
Image EventPicture(bool first) {
    Image im(800, 600, false);
    const Rgba top = first ? Rgba{0.98, 0.70, 0.42, 1} : Rgba{0.10, 0.28, 0.62, 1};
    const Rgba low = first ? Rgba{1.0, 0.93, 0.72, 1} : Rgba{0.55, 0.78, 0.96, 1};
    im.Paint(0, 0, 800, 600, [&](double, double y) { return Mix(top, low, y / 600.0); });
    const double sx = first ? 400 : 620, sy = first ? 300 : 90;
    im.Paint(0, 0, 800, 600, [&](double x, double y) {
        const double d = std::hypot(x - sx, y - sy);
        return Rgba{1.0, 0.98, 0.85, std::min(1.0, std::clamp(1.0 - (d - 60) / 3.0, 0.0, 1.0) + 0.45 * std::exp(-d / 140.0))};
    });
    uint32_t seed = first ? 5u : 9u;
    auto rnd = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 140; ++i) {
        double x, y, angle;
        if (first) {  // a spiral round the sun
            const double t = i / 140.0 * 5 * 3.14159265358979, r = 90 + i * 2.2;
            x = sx + std::cos(t) * r + (rnd() - 0.5) * 30;
            y = sy + std::sin(t) * r * 0.7 + (rnd() - 0.5) * 30;
            angle = t + 1.2;
        } else {  // columns rising, smaller towards the top
            x = rnd() * 800;
            y = 600 - std::pow(rnd(), 0.7) * 600;
            angle = -1.57 + (rnd() - 0.5) * 0.8;
        }
        const double size = first ? 8 + rnd() * 8 : 4 + y / 600 * 12;
        im.Paint(int(x - size - 2), int(y - size - 2), int(x + size + 2), int(y + size + 2), [&](double px, double py) {
            Rgba c{1.0, 0.80 + 0.15 * rnd(), 0.22, 0.95};
            c.a *= Petal(px, py, x, y, size, size * 0.45, angle);
            return c;
        });
    }
    if (first) {  // two hands meeting at the bottom of the picture
        for (int side : {-1, 1})
            im.Paint(0, 420, 800, 600, [&](double x, double y) {
                const double cx = 400 + side * 70;
                Rgba c = Mix(Rgba{1.0, 0.86, 0.74, 1}, Rgba{0.92, 0.72, 0.60, 1}, (y - 470) / 130.0);
                c.a = std::max(Ellipse(x, y, cx - side * 40, 500, 62, 42), RoundRect(x, y, cx - 45, 500, cx + 45, 600, 20));
                return c;
            });
    }
    return im;
}

// A small cloud that the background animation carries across the morning sky.
Image Cloud() {
    Image im(220, 90, true);
    const double puffs[][3] = {{60, 55, 30}, {100, 40, 36}, {145, 48, 32}, {180, 60, 24}, {40, 65, 20}};
    for (const auto& p : puffs)
        im.Paint(0, 0, 220, 90, [&](double x, double y) {
            Rgba c = Mix(Rgba{1, 1, 1, 0.92}, Rgba{0.88, 0.90, 0.96, 0.92}, (y - 30) / 60.0);
            c.a *= Disc(x, y, p[0], p[1], p[2]);
            return c;
        });
    return im;
}

// The background animation: the cloud (picture slot of the name cloud.png) drifts from beyond
// the left edge to beyond the right one, a pixel a frame, rising and sinking a little.
bool SaveCloudAnimation(const fs::path& path) {
    std::vector<GaniEntry> entries;
    for (int x = -220; x <= 800; ++x) {
        GaniEntry e{};
        e.type = 1;
        std::strcpy(e.name, "cloud.png");
        e.x = x;
        e.y = 70 + int(std::lrint(12 * std::sin(x / 90.0)));
        entries.push_back(e);
    }
    std::vector<uint8_t> bytes;
    BuildGaniImage(entries.data(), uint32_t(entries.size()), 1, bytes);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

// The message window's frame, 800 x 170: a translucent panel with a gold rim.
Image MessageFrame() {
    Image im(800, 170, true);
    PaintRimmedPanel(im, 12, 40, 788, 166, 14, 3, kPanel);
    return im;
}

// The name plate, 249 x 37, under the speaker's name at (37, 440).
Image NamePlate() {
    Image im(249, 37, true);
    PaintRimmedPanel(im, 0, 0, 249, 37, 10, 2, Rgba{0.18, 0.14, 0.30, 0.9});
    return im;
}

// The particles' texture: one golden petal on a transparent ground, its tip brighter.
Image PetalTexture() {
    Image im(16, 16, true);
    im.Paint(0, 0, 16, 16, [](double x, double y) {
        Rgba c = Mix(Rgba{1.0, 0.78, 0.18, 1}, Rgba{1.0, 0.96, 0.62, 1}, (16 - y) / 16.0);
        c.a *= Petal(x, y, 8, 8, 7.2, 3.6, 0.8);
        return c;
    });
    return im;
}

// Hinata, standing: a figure of 300 x 600 whose feet are below the screen's edge, placed by
// the centre of its top edge. The eyes and the mouth are the animations below, drawn over
// the face; the figure leaves their places bare skin.
const Rgba kSkin{1.0, 0.88, 0.78, 1}, kHair{0.55, 0.30, 0.14, 1}, kHairLight{0.72, 0.44, 0.20, 1};
constexpr double kFaceX = 150, kFaceY = 280;

Image CharacterBody() {
    Image im(300, 600, true);
    // The long hair behind the head and shoulders.
    im.Paint(0, 0, 300, 600, [](double x, double y) {
        Rgba c = Mix(kHairLight, kHair, (y - 200) / 240.0);
        c.a = std::max(Disc(x, y, kFaceX, 262, 78), RoundRect(x, y, 74, 250, 226, 440, 30));
        return c;
    });
    // The dress: a bell of warm yellow from the shoulders down, with a white collar.
    im.Paint(0, 0, 300, 600, [](double x, double y) {
        const double t = std::clamp((y - 360) / 240.0, 0.0, 1.0), half = 52 + 58 * t;
        Rgba c = Mix(Rgba{1.0, 0.74, 0.26, 1}, Rgba{0.92, 0.52, 0.18, 1}, t);
        c.a = std::clamp(half - std::fabs(x - kFaceX) + 0.5, 0.0, 1.0) * std::clamp(y - 352 + 0.5, 0.0, 1.0) *
              std::max(RoundRect(x, y, 90, 352, 210, 600, 26), y > 420 ? 1.0 : 0.0);
        return c;
    });
    // The neck, the collar over it, the face.
    im.Paint(0, 0, 300, 600, [](double x, double y) {
        Rgba c = kSkin;
        c.a = RoundRect(x, y, 136, 320, 164, 366, 6);
        return c;
    });
    im.Paint(0, 0, 300, 600, [](double x, double y) {
        Rgba c{1, 1, 1, 1};
        c.a = std::max(Petal(x, y, 133, 366, 22, 9, 0.35), Petal(x, y, 167, 366, 22, 9, -0.35));
        return c;
    });
    im.Paint(0, 0, 300, 600, [](double x, double y) {
        Rgba c = kSkin;
        c.a = Ellipse(x, y, kFaceX, kFaceY, 56, 64);
        return c;
    });
    // Rosy cheeks.
    im.Paint(0, 0, 300, 600, [](double x, double y) {
        Rgba c{1.0, 0.55, 0.55, 0.35};
        c.a *= std::max(Ellipse(x, y, 112, 306, 11, 6), Ellipse(x, y, 188, 306, 11, 6));
        return c;
    });
    // The fringe: the top of the head down to a wavy edge above the eyes.
    im.Paint(0, 0, 300, 600, [](double x, double y) {
        const double edge = 252 + 7 * std::fabs(std::sin((x - kFaceX) * 0.11));
        Rgba c = Mix(kHairLight, kHair, (y - 190) / 70.0);
        c.a = Disc(x, y, kFaceX, 262, 74) * std::clamp(edge - y + 0.5, 0.0, 1.0);
        return c;
    });
    // A sun petal in her hair.
    Flower(im, 206, 226, 20, Rgba{1.0, 0.85, 0.20, 1}, Rgba{0.55, 0.30, 0.10, 1});
    return im;
}

// Where the eyes and the mouth lie in the figure, and the size of one frame of each.
constexpr int kEyeX = 104, kEyeY = 270, kEyeW = 92, kEyeH = 30;
constexpr int kMouthX = 136, kMouthY = 318, kMouthW = 28, kMouthH = 18;
constexpr int kEyeFrames = 4, kMouthFrames = 4;

// The eyes in four frames side by side: open, half shut, shut, half shut again.
Image CharacterEyes() {
    Image im(kEyeW * kEyeFrames, kEyeH, true);
    const double openness[kEyeFrames] = {1.0, 0.45, 0.0, 0.45};
    for (int f = 0; f < kEyeFrames; ++f) {
        const double lid = openness[f];
        for (const double ex : {24.0, 68.0}) {
            const double cx = f * kEyeW + ex, cy = 16;
            im.Paint(f * kEyeW, 0, (f + 1) * kEyeW, kEyeH, [&](double x, double y) {
                if (lid <= 0) {  // a shut eye: a soft arc
                    const double arc = cy + 2 - 4 * (1 - std::pow((x - cx) / 12, 2));
                    Rgba c{0.25, 0.14, 0.08, 1};
                    c.a = std::clamp(1.6 - std::fabs(y - arc), 0.0, 1.0) * std::clamp(12.5 - std::fabs(x - cx), 0.0, 1.0);
                    return c;
                }
                // The eye below its lid, the lid an arc over it: white, an amber iris, a dark
                // pupil, a highlight, and the lashes along the lid.
                const double u = std::clamp((x - cx) / 11, -1.0, 1.0);
                const double top = cy - 10 * lid * std::sqrt(1 - u * u) + (1 - lid) * 3;
                const double lash = std::clamp((2.0 + 0.8 * (ex < 46 ? -u : u)) - std::fabs(y - top), 0.0, 1.0) *
                                    std::clamp(12.0 - std::fabs(x - cx), 0.0, 1.0);
                Rgba c{1, 1, 1, 1};
                c = Mix(c, Rgba{0.78, 0.45, 0.12, 1}, Ellipse(x, y, cx, cy + 1, 7, 9));
                c = Mix(c, Rgba{0.22, 0.10, 0.04, 1}, Ellipse(x, y, cx, cy + 2, 3.5, 5));
                c = Mix(c, Rgba{1, 1, 1, 1}, Disc(x, y, cx - 3, cy - 3, 2));
                c = Mix(c, Rgba{0.22, 0.12, 0.06, 1}, lash);
                c.a = std::max(Ellipse(x, y, cx, cy, 11, 10) * std::clamp(y - top + 0.5, 0.0, 1.0), lash);
                return c;
            });
        }
    }
    return im;
}

// The mouth in four frames: shut, then opening wider.
Image CharacterMouth() {
    Image im(kMouthW * kMouthFrames, kMouthH, true);
    for (int f = 0; f < kMouthFrames; ++f) {
        const double cx = f * kMouthW + kMouthW / 2.0, cy = 7, open = f * 2.4;
        im.Paint(f * kMouthW, 0, (f + 1) * kMouthW, kMouthH, [&](double x, double y) {
            if (f == 0) {  // a small smile
                const double arc = cy + 1 + 2.5 * (1 - std::pow((x - cx) / 7, 2));
                Rgba c{0.70, 0.30, 0.28, 1};
                c.a = std::clamp(1.4 - std::fabs(y - arc), 0.0, 1.0) * std::clamp(7.5 - std::fabs(x - cx), 0.0, 1.0);
                return c;
            }
            Rgba c = Mix(Rgba{0.55, 0.16, 0.18, 1}, Rgba{0.95, 0.50, 0.50, 1}, std::clamp((y - cy) / (open + 1), 0.0, 1.0));
            c.a = Ellipse(x, y, cx, cy + open / 2, 6 + f, 1.5 + open / 2);
            return c;
        });
    }
    return im;
}

// Hinata's definition: the figure placed by its top centre; blinking eyes that rest open
// (frame 0) or shut (frame 2); a mouth that follows her voice.
bool SaveCharacter(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !Save(CharacterBody(), folder / "body.png") || !Save(CharacterEyes(), folder / "eyes.png") ||
        !Save(CharacterMouth(), folder / "mouth.png"))
        return false;
    CddRecord cdd{};
    const std::string name = "ひなた";  // the speaker's name as the messages give it
    std::memcpy(cdd.header.name, name.data(), std::min(name.size(), sizeof cdd.header.name - 1));
    std::strcpy(cdd.header.body, "body.png");
    std::strcpy(cdd.header.eyes, "eyes.png");
    std::strcpy(cdd.header.mouth, "mouth.png");
    cdd.header.bodyX = 150;
    cdd.header.bodyY = 0;
    cdd.header.eyeX = kEyeX;
    cdd.header.eyeY = kEyeY;
    cdd.header.mouthX = kMouthX;
    cdd.header.mouthY = kMouthY;
    cdd.header.restFlag = 1;
    const int eyeMs[kEyeFrames] = {40, 40, 60, 40};
    for (int f = 0; f < kEyeFrames; ++f) cdd.eyeFrames.push_back(AnimFrame{RECT{f * kEyeW, 0, (f + 1) * kEyeW, kEyeH}, eyeMs[f]});
    for (int f = 0; f < kMouthFrames; ++f)
        cdd.mouthFrames.push_back(AnimFrame{RECT{f * kMouthW, 0, (f + 1) * kMouthW, kMouthH}, 60});
    std::vector<uint8_t> bytes;
    BuildCddImage(cdd, bytes);
    std::ofstream f(folder / "hinata.cdd", std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
    Lettering lettering;
    std::string outDir;
    if (const int status = OpenLetteringTool(argc, argv, "demoart", "OUTDIR", lettering, &outDir)) return status;
    const fs::path out = outDir, win = out / "win_message";
    std::error_code ec;
    fs::create_directories(win, ec);
    if (ec) {
        std::fprintf(stderr, "demoart: cannot create %s\n", win.string().c_str());
        return 1;
    }
    const Image morning = Background(false), dusk = Background(true), ev1 = EventPicture(true), ev2 = EventPicture(false);
    bool ok = Save(morning, out / "BG01.png") && Save(dusk, out / "BG02.png") && Save(ev1, out / "EV01.png") &&
              Save(ev2, out / "EV02.png") && Save(Cloud(), out / "cloud.png") && SaveCloudAnimation(out / "cloud.gani");

    // The choice plate: four looks of 500 x 36.
    ok = ok && Save(ButtonBands(500, 36, [](double, double) { return 0.0; }), out / "SELECT.PNG") &&
         SaveMask(out / "SELECT_i.bmp", 500, 36);

    // The browser's button bar: a plain gradient strip.
    Image bar(800, 35, false);
    bar.Paint(0, 0, 800, 35, [](double, double y) { return Mix(Rgba{0.30, 0.34, 0.55, 1}, Rgba{0.12, 0.14, 0.25, 1}, y / 35.0); });
    ok = ok && Save(bar, out / "BROWSER.png");

    // The particles' petal and the character.
    ok = ok && Save(PetalTexture(), out / "petal.png") && SaveCharacter(out / "hinata");

    // The message window: the root at (0, 430), 800 x 170, covering the text at (80, 493)
    // and the name at (37, 440).
    ok = ok && Save(MessageFrame(), win / "frame.png") && Save(NamePlate(), win / "name.png");
    const int bw = 56, bh = 22;
    struct Button {
        int id;
        const char* file;
        std::function<double(double, double)> icon;
    };
    const Button buttons[] = {
        {1100, "btn_menu", [](double x, double y) {  // three lines: the menu
             return std::max({Bar(x, y, 19, 5, 37, 7), Bar(x, y, 19, 10, 37, 12), Bar(x, y, 19, 15, 37, 17)});
         }},
        {1101, "btn_log", [](double x, double y) {  // a page with lines: the log
             return std::max({Bar(x, y, 20, 4, 36, 5.5), Bar(x, y, 20, 4, 21.5, 18), Bar(x, y, 34.5, 4, 36, 18),
                              Bar(x, y, 20, 16.5, 36, 18), Bar(x, y, 23, 8, 33, 9.5), Bar(x, y, 23, 12, 33, 13.5)});
         }},
        {1102, "btn_skip", [](double x, double y) {  // two arrows: skip
             return std::max(Arrow(x, y, 17, 28, 11, 7), Arrow(x, y, 28, 39, 11, 7));
         }},
        {1103, "btn_auto", [](double x, double y) {  // one arrow and a bar: auto
             return std::max(Arrow(x, y, 20, 32, 11, 7), Bar(x, y, 33, 4, 36, 18));
         }},
    };
    std::vector<WddRecord> elements = {
        Element(100, 1, 0, 430, 800, 170, 0, ""),
        Element(1, 2, 0, 0, 800, 170, 100, "win_message\\frame.png"),
        Element(2, 2, 27, 6, 249, 37, 100, "win_message\\name.png"),
    };
    for (int i = 0; ok && i < 4; ++i) {
        const Button& b = buttons[i];
        ok = Save(ButtonBands(bw, bh, b.icon), win / (std::string(b.file) + ".png")) &&
             SaveMask(win / (std::string(b.file) + "_i.bmp"), bw, bh);
        elements.push_back(Element(b.id, 3, 530 + i * (bw + 6), 12, bw, bh, 100, std::string("win_message\\") + b.file + ".png"));
    }
    if (ok) {
        const std::vector<uint8_t> wdd = WriteWddFile(2, elements);
        std::ofstream f(win / "win_message.wdd", std::ios::binary);
        f.write(reinterpret_cast<const char*>(wdd.data()), std::streamsize(wdd.size()));
        ok = bool(f);
    }
    ok = ok && WriteScreens(out, lettering, morning,
                            {{"BG01.png", &morning}, {"BG02.png", &dusk}, {"EV01.png", &ev1}, {"EV02.png", &ev2}});
    return ok ? 0 : 1;
}
