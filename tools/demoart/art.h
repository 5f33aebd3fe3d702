// The demo's drawing kit: a floating-point RGBA picture with a PNG writer, anti-aliased
// shapes, four-look buttons with their click masks, window-definition records and lettering
// in the Japanese Gothic face. Shared by the scene's pictures and the system screens.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Src/objectwindow.h"
#include "Src/regionmap.h"
#include "tools/common/GothicFace.h"

namespace demoart {

namespace fs = std::filesystem;

struct Rgba {
    double r, g, b, a;
};

inline Rgba Mix(const Rgba& x, const Rgba& y, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

class Image {
public:
    Image(int w, int h, bool alpha) : w_(w), h_(h), alpha_(alpha), px_(size_t(w) * size_t(h), {0, 0, 0, alpha ? 0.0 : 1.0}) {}
    int w() const { return w_; }
    int h() const { return h_; }
    Rgba& at(int x, int y) { return px_[size_t(y) * size_t(w_) + size_t(x)]; }
    const Rgba& at(int x, int y) const { return px_[size_t(y) * size_t(w_) + size_t(x)]; }

    // Paints every pixel with f(x, y), blended over what is there by the result's alpha.
    void Paint(int x0, int y0, int x1, int y1, const std::function<Rgba(double, double)>& f) {
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) Over(x, y, f(x + 0.5, y + 0.5));
    }
    void Over(int x, int y, const Rgba& c) {
        Rgba& d = at(x, y);
        const double a = c.a + d.a * (1 - c.a);
        if (a <= 0) {
            d = {0, 0, 0, 0};
            return;
        }
        d = {(c.r * c.a + d.r * d.a * (1 - c.a)) / a, (c.g * c.a + d.g * d.a * (1 - c.a)) / a,
             (c.b * c.a + d.b * d.a * (1 - c.a)) / a, a};
    }

    bool SavePng(const fs::path& path) const {
        FILE* f = std::fopen(path.string().c_str(), "wb");
        if (!f) return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        std::vector<uint8_t> row(size_t(w_) * 4);
        bool ok = png && info;
        if (ok && setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, f);
            png_set_IHDR(png, info, uint32_t(w_), uint32_t(h_), 8, alpha_ ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_compression_level(png, 9);
            png_write_info(png, info);
            for (int y = 0; y < h_; ++y) {
                uint8_t* o = row.data();
                for (int x = 0; x < w_; ++x) {
                    const Rgba& p = px_[size_t(y) * size_t(w_) + size_t(x)];
                    *o++ = Byte(p.r);
                    *o++ = Byte(p.g);
                    *o++ = Byte(p.b);
                    if (alpha_) *o++ = Byte(p.a);
                }
                png_write_row(png, row.data());
            }
            png_write_end(png, info);
        } else {
            ok = false;
        }
        png_destroy_write_struct(&png, &info);
        return std::fclose(f) == 0 && ok;
    }

private:
    static uint8_t Byte(double v) { return uint8_t(std::lrint(std::clamp(v, 0.0, 1.0) * 255.0)); }
    int w_, h_;
    bool alpha_;
    std::vector<Rgba> px_;
};

// Coverage of a rounded rectangle at (px, py), anti-aliased over about one pixel.
inline double RoundRect(double px, double py, double x0, double y0, double x1, double y1, double radius) {
    const double cx = std::clamp(px, x0 + radius, x1 - radius), cy = std::clamp(py, y0 + radius, y1 - radius);
    const double d = std::hypot(px - cx, py - cy) - radius;
    return std::clamp(0.5 - d, 0.0, 1.0);
}

inline double Disc(double px, double py, double cx, double cy, double r) {
    return std::clamp(r - std::hypot(px - cx, py - cy) + 0.5, 0.0, 1.0);
}

// A sun petal: an ellipse turned about its own centre.
inline double Petal(double px, double py, double cx, double cy, double len, double wid, double angle) {
    const double dx = px - cx, dy = py - cy, c = std::cos(angle), s = std::sin(angle);
    const double u = (dx * c + dy * s) / len, v = (-dx * s + dy * c) / wid;
    return std::clamp((1.0 - std::sqrt(u * u + v * v)) * std::min(len, wid), 0.0, 1.0);
}

inline void Flower(Image& im, double cx, double cy, double size, const Rgba& petal, const Rgba& heart) {
    for (int k = 0; k < 8; ++k) {
        const double a = k * 3.14159265358979 / 4;
        const double ox = cx + std::cos(a) * size * 0.55, oy = cy + std::sin(a) * size * 0.55;
        im.Paint(int(cx - size * 1.2), int(cy - size * 1.2), int(cx + size * 1.2), int(cy + size * 1.2),
                 [&](double x, double y) {
                     Rgba c = petal;
                     c.a *= Petal(x, y, ox, oy, size * 0.5, size * 0.22, a);
                     return c;
                 });
    }
    im.Paint(int(cx - size), int(cy - size), int(cx + size), int(cy + size), [&](double x, double y) {
        Rgba c = heart;
        c.a *= Disc(x, y, cx, cy, size * 0.28);
        return c;
    });
}

inline const Rgba kPanel{0.10, 0.12, 0.22, 0.78};
inline const Rgba kEdge{0.95, 0.82, 0.45, 0.95};

// Paints the whole image with a panel: the rounded rectangle (x0, y0)-(x1, y1) of the radius,
// filled with fill inside a rim of kEdge rim pixels wide; outside it stays as it was.
inline void PaintRimmedPanel(Image& im, double x0, double y0, double x1, double y1, double radius, double rim,
                             const Rgba& fill) {
    im.Paint(0, 0, im.w(), im.h(), [=](double x, double y) {
        const double outer = RoundRect(x, y, x0, y0, x1, y1, radius),
                     inner = RoundRect(x, y, x0 + rim, y0 + rim, x1 - rim, y1 - rim, radius - rim);
        Rgba c = Mix(kEdge, fill, inner);
        c.a *= outer;
        return c;
    });
}

// The four looks of a button, stacked: normal, hover, selected, greyed. The icon is drawn by
// `icon` as a coverage function in the band's coordinates. Corners: a radius below 0 rounds the ends into half circles.
inline Image ButtonBands(int w, int h, const std::function<double(double, double)>& icon, double radius = -1) {
    Image im(w, h * 4, true);
    const double r = radius < 0 ? h / 2.0 : radius;
    const Rgba faces[4] = {{0.22, 0.26, 0.45, 0.92}, {0.36, 0.44, 0.72, 0.95}, {0.85, 0.62, 0.22, 0.95}, {0.30, 0.30, 0.32, 0.7}};
    const Rgba marks[4] = {{1, 1, 1, 1}, {1, 1, 0.85, 1}, {0.15, 0.10, 0.05, 1}, {0.6, 0.6, 0.6, 1}};
    for (int k = 0; k < 4; ++k)
        im.Paint(0, k * h, w, (k + 1) * h, [&](double x, double y) {
            const double by = y - k * h;
            const double shape = RoundRect(x, by, 0, 0, w, h, r);
            Rgba c = Mix(faces[k], kEdge, 1.0 - RoundRect(x, by, 1.5, 1.5, w - 1.5, h - 1.5, std::max(0.0, r - 1.5)));
            c = Mix(c, marks[k], icon(x, by));
            c.a *= shape;
            return c;
        });
    return im;
}

// The click mask of one look: inside where the button's shape is more than half covered.
inline std::vector<uint8_t> ButtonMask(int w, int h, double radius = -1) {
    const double r = radius < 0 ? h / 2.0 : radius;
    std::vector<uint8_t> m(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m[size_t(y) * size_t(w) + size_t(x)] = RoundRect(x + 0.5, y + 0.5, 0, 0, w, h, r) > 0.5;
    return m;
}

inline double Bar(double x, double y, double x0, double y0, double x1, double y1) { return RoundRect(x, y, x0, y0, x1, y1, 1.0); }

// Coverage of a triangle pointing right with its tip at (tx, cy).
inline double Arrow(double x, double y, double x0, double tx, double cy, double half) {
    if (x < x0 - 0.5 || x > tx + 0.5) return 0;
    const double reach = half * (tx - x) / (tx - x0);
    return std::clamp(reach - std::fabs(y - cy) + 0.5, 0.0, 1.0) * std::clamp(x - x0 + 0.5, 0.0, 1.0);
}

inline bool SaveMask(const fs::path& path, int w, int h, double radius = -1) {
    const std::vector<uint8_t> mask = ButtonMask(w, h, radius);
    const std::vector<uint8_t> bmp = WriteMaskBitmap(mask.data(), w, h);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    return bool(out);
}

// A record of the window definition; the name is cut to what the field holds.
inline WddRecord Element(int32_t id, int32_t type, int32_t x, int32_t y, int32_t w, int32_t h, int32_t parent,
                         const std::string& name) {
    return MakeWddRecord(id, type, x, y, w, h, parent, name.c_str());
}

inline bool Save(const Image& im, const fs::path& path) {
    if (im.SavePng(path)) return true;
    std::fprintf(stderr, "demoart: cannot write %s\n", path.string().c_str());
    return false;
}


inline double Ellipse(double px, double py, double cx, double cy, double rx, double ry) {
    const double u = (px - cx) / rx, v = (py - cy) / ry;
    return std::clamp((1.0 - std::sqrt(u * u + v * v)) * std::min(rx, ry) + 0.5, 0.0, 1.0);
}

// Lettering in the Japanese Gothic face: the coverage of a line of text, to be painted as
// any other shape.
class Lettering {
public:
    Lettering() = default;
    Lettering(const Lettering&) = delete;
    Lettering& operator=(const Lettering&) = delete;
    ~Lettering() {
        if (face_) FT_Done_Face(face_);
        if (lib_) FT_Done_FreeType(lib_);
    }
    bool Open(std::string file) {
        if (file.empty()) file = FindGothicFace();
        if (file.empty() || FT_Init_FreeType(&lib_) != 0) return false;
        return FT_New_Face(lib_, file.c_str(), 0, &face_) == 0;
    }

    // The coverage of text at px pixels, w x h, one value a pixel; align -1 left, 0 centre,
    // 1 right, the line centred vertically.
    struct Coverage {
        int w = 0, h = 0;
        std::vector<float> v;
        double operator()(double x, double y) const {
            const int ix = int(x), iy = int(y);
            return ix >= 0 && iy >= 0 && ix < w && iy < h ? v[size_t(iy) * size_t(w) + size_t(ix)] : 0.0;
        }
    };
    Coverage Text(int w, int h, const std::u32string& text, int px, int align = 0) const {
        Coverage c;
        c.w = w;
        c.h = h;
        c.v.assign(size_t(w) * size_t(h), 0.f);
        if (!face_ || FT_Set_Pixel_Sizes(face_, 0, FT_UInt(px)) != 0) return c;
        int width = 0;
        for (char32_t ch : text)
            if (FT_Load_Char(face_, ch, FT_LOAD_DEFAULT) == 0) width += int(face_->glyph->advance.x >> 6);
        int pen = align < 0 ? 0 : align > 0 ? w - width : (w - width) / 2;
        const int asc = int(face_->size->metrics.ascender >> 6), desc = int(-face_->size->metrics.descender >> 6);
        const int baseline = (h - (asc + desc)) / 2 + asc;
        for (char32_t ch : text) {
            if (FT_Load_Char(face_, ch, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = face_->glyph;
            for (unsigned r = 0; r < g->bitmap.rows; ++r)
                for (unsigned q = 0; q < g->bitmap.width; ++q) {
                    const int x = pen + g->bitmap_left + int(q), y = baseline - g->bitmap_top + int(r);
                    if (x < 0 || y < 0 || x >= w || y >= h) continue;
                    float& d = c.v[size_t(y) * size_t(w) + size_t(x)];
                    d = std::max(d, g->bitmap.buffer[size_t(r) * size_t(std::abs(g->bitmap.pitch)) + q] / 255.f);
                }
            pen += int(g->advance.x >> 6);
        }
        return c;
    }
    // Paints text into im with its box at (x, y, w, h).
    void Paint(Image& im, int x, int y, int w, int h, const std::u32string& text, int px, const Rgba& colour,
               int align = -1) const {
        const Coverage c = Text(w, h, text, px, align);
        im.Paint(x, y, x + w, y + h, [&](double fx, double fy) {
            Rgba k = colour;
            k.a *= c(fx - x, fy - y);
            return k;
        });
    }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

// The command line "TOOL [-f FONTFILE] OUTPUT" of the tools that letter: the output, with the
// lettering opened; 0 on success, else the exit status after a message.
inline int OpenLetteringTool(int argc, char** argv, const char* tool, const char* output, Lettering& lettering,
                             std::string* out) {
    std::string fontFile;
    int arg = 1;
    if (argc == 4 && std::strcmp(argv[1], "-f") == 0) {
        fontFile = argv[2];
        arg = 3;
    }
    if (argc != arg + 1) {
        std::fprintf(stderr, "usage: %s [-f FONTFILE] %s\n", tool, output);
        return 2;
    }
    if (!lettering.Open(fontFile)) {
        std::fprintf(stderr, "%s: no Japanese face to letter with (fonts-ipafont-gothic)\n", tool);
        return 1;
    }
    *out = argv[arg];
    return 0;
}

// A window definition being put together: its elements, and the pictures and masks they
// name, written into the folder that becomes GRP.ARC.
class WindowBuilder {
public:
    WindowBuilder(const fs::path& out, const std::string& folder, int id, int x, int y, int w, int h)
        : out_(out), folder_(folder) {
        std::error_code ec;
        fs::create_directories(out / folder, ec);
        ok_ = !ec;
        elements_.push_back(Element(id, WDD_CONTAINER, x, y, w, h, 0, ""));
    }
    // The name the game looks the file up by, folder and file with a backslash between.
    std::string Name(const std::string& file) const { return folder_ + "\\" + file; }
    fs::path Path(const std::string& file) const { return out_ / folder_ / file; }

    void Picture(int id, int x, int y, const Image& im, const std::string& file, int parent = -1) {
        ok_ = ok_ && Save(im, Path(file));
        elements_.push_back(Element(id, WDD_IMAGE, x, y, im.w(), im.h(), parent < 0 ? Root() : parent, Name(file)));
    }
    // A picture the archive already holds under name (outside this window's folder).
    void PictureNamed(int id, int x, int y, int w, int h, const std::string& name) {
        elements_.push_back(Element(id, WDD_IMAGE, x, y, w, h, Root(), name));
    }
    // A four-look button with its mask.
    void Button(int id, int x, int y, const Image& bands, const std::string& file, double radius = -1) {
        const int w = bands.w(), h = bands.h() / 4;
        ok_ = ok_ && Save(bands, Path(file + ".png")) && SaveMask(Path(file + "_i.bmp"), w, h, radius);
        elements_.push_back(Element(id, WDD_BUTTON, x, y, w, h, Root(), Name(file + ".png")));
    }
    // The images of a button without an element of its own (a scroll bar's end or a button
    // that the script adds).
    std::string ButtonImage(const Image& bands, const std::string& file, double radius = -1) {
        ok_ = ok_ && Save(bands, Path(file + ".png")) && SaveMask(Path(file + "_i.bmp"), bands.w(), bands.h() / 4, radius);
        return Name(file + ".png");
    }
    std::string Image_(const Image& im, const std::string& file) {
        ok_ = ok_ && Save(im, Path(file));
        return Name(file);
    }
    // A scroll bar: its definition names the two end buttons (ids one and two), the track
    // and the thumb.
    void ScrollBar(int id, int x, int y, bool vertical, int id1, int id2, const std::string& b1, const std::string& track,
                   const std::string& b2, const std::string& thumb, const std::string& file) {
        SbdRecord r{};
        r.vertical = vertical ? 1 : 0;
        r.button1Id = id1;
        r.button2Id = id2;
        std::memcpy(r.button1, b1.data(), std::min(b1.size(), sizeof r.button1 - 1));
        std::memcpy(r.track, track.data(), std::min(track.size(), sizeof r.track - 1));
        std::memcpy(r.button2, b2.data(), std::min(b2.size(), sizeof r.button2 - 1));
        std::memcpy(r.thumb, thumb.data(), std::min(thumb.size(), sizeof r.thumb - 1));
        Write(Path(file), WriteSbdFile(r));
        elements_.push_back(Element(id, WDD_SCROLLBAR, x, y, 0, 0, Root(), Name(file)));
    }
    bool Finish() {
        Write(Path(folder_ + ".wdd"), WriteWddFile(2, elements_));
        if (!ok_) std::fprintf(stderr, "demoart: cannot write the window %s\n", folder_.c_str());
        return ok_;
    }

private:
    int Root() const { return elements_.front().id; }
    void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ok_ = ok_ && bool(f);
    }
    fs::path out_;
    std::string folder_;
    std::vector<WddRecord> elements_;
    bool ok_ = true;
};

// Writes the system screens' windows and the script's own: the title over the picture hill,
// the gallery of the pictures (each the name the archive holds it under and the picture).
bool WriteScreens(const fs::path& out, const Lettering& text, const Image& hill,
                  const std::vector<std::pair<std::string, const Image*>>& gallery);

}  // namespace demoart
