// The demo's windows besides the message window: the popup, save, load, config and message-log
// screens with every element the game's screens look for, and the script's own windows (the
// title, the gallery and its four views). Labels are lettered in the Japanese Gothic face.
#include "tools/demoart/art.h"

namespace demoart {
namespace {

const Rgba kInk{1, 1, 1, 1};
const Rgba kGold{0.98, 0.86, 0.50, 1};
const Rgba kDark{0.16, 0.14, 0.22, 1};

// A button whose icon is a label.
Image LabelButton(const Lettering& text, int w, int h, const std::u32string& label, int px, double radius = -1) {
    const Lettering::Coverage c = text.Text(w, h, label, px);
    return ButtonBands(w, h, [&](double x, double y) { return c(x, y); }, radius);
}

// A light button of the save list's rows, on which the game writes dark text: cream, a warmer
// cream under the mouse, gold when selected, grey when greyed.
Image RowBands(int w, int h) {
    Image im(w, h * 4, true);
    const Rgba faces[4] = {{0.97, 0.95, 0.89, 0.95}, {1.0, 0.97, 0.84, 0.97}, {1.0, 0.84, 0.48, 0.97}, {0.70, 0.70, 0.70, 0.8}};
    for (int k = 0; k < 4; ++k)
        im.Paint(0, k * h, w, (k + 1) * h, [&](double x, double y) {
            const double by = y - k * h;
            Rgba c = Mix(faces[k], kEdge, 1.0 - RoundRect(x, by, 1.5, 1.5, w - 1.5, h - 1.5, 4.5));
            c.a *= RoundRect(x, by, 0, 0, w, h, 6);
            return c;
        });
    return im;
}

// A full-screen panel: the dark ground of a system screen with a gold rim and its title in the
// top left corner. Opaque: the scene behind (a blinking character, a drifting cloud) does not
// show through, so that every look of a screen is the same.
Image ScreenPanel(const Lettering& text, const std::u32string& title) {
    Image im(800, 600, true);
    PaintRimmedPanel(im, 10, 10, 790, 590, 16, 3, Rgba{0.08, 0.10, 0.20, 1.0});
    text.Paint(im, 36, 24, 400, 44, title, 30, kGold);
    return im;
}

// A frame drawn into a panel: the place of something the game puts there.
void Frame(Image& im, double x0, double y0, double x1, double y1) {
    im.Paint(int(x0) - 2, int(y0) - 2, int(x1) + 2, int(y1) + 2, [&](double x, double y) {
        Rgba c = kEdge;
        c.a *= RoundRect(x, y, x0 - 2, y0 - 2, x1 + 2, y1 + 2, 4) * (1.0 - RoundRect(x, y, x0, y0, x1, y1, 2));
        return c;
    });
    im.Paint(int(x0), int(y0), int(x1), int(y1), [&](double x, double y) {
        Rgba c{0.02, 0.02, 0.06, 0.6};
        c.a *= RoundRect(x, y, x0, y0, x1, y1, 2);
        return c;
    });
}

// Arrow icons of a button w x h: up (1), down (2), left (3), right (4), doubled when twice.
double ArrowIcon(double x, double y, int w, int h, int dir, bool twice) {
    const double cx = w / 2.0, cy = h / 2.0, half = std::min(w, h) * 0.28, len = std::min(w, h) * 0.3;
    auto one = [&](double off) {
        // An arrow pointing right with its tip at cx + len / 2 + off, turned for the direction.
        double u = x - cx, v = y - cy;
        if (dir == 1) std::swap(u, v), u = -u;        // up: the tip towards smaller y
        else if (dir == 2) std::swap(u, v);            // down
        else if (dir == 3) u = -u;                     // left
        return Arrow(u + cx, v + cy, cx - len / 2 + off, cx + len / 2 + off, cy, half);
    };
    return twice ? std::max(one(-len * 0.45), one(len * 0.45)) : one(0);
}

Image ArrowButton(int w, int h, int dir, bool twice = false) {
    return ButtonBands(w, h, [=](double x, double y) { return ArrowIcon(x, y, w, h, dir, twice); }, 5);
}

Image Solid(int w, int h, const Rgba& c, double radius) {
    Image im(w, h, true);
    im.Paint(0, 0, w, h, [&](double x, double y) {
        Rgba k = c;
        k.a *= RoundRect(x, y, 0, 0, w, h, radius);
        return k;
    });
    return im;
}

// A picture scaled down by whole steps (area average).
Image Shrink(const Image& src, int w, int h) {
    Image out(w, h, false);
    const int sx = src.w() / w, sy = src.h() / h;
    const Image& s = src;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba sum{0, 0, 0, 0};
            for (int j = 0; j < sy; ++j)
                for (int i = 0; i < sx; ++i) {
                    const Rgba& p = s.at(x * sx + i, y * sy + j);
                    sum.r += p.r, sum.g += p.g, sum.b += p.b;
                }
            const double n = sx * sy;
            out.at(x, y) = {sum.r / n, sum.g / n, sum.b / n, 1};
        }
    return out;
}

// A gallery thumbnail as a four-look button: the picture in a rim that lights up under the
// mouse; the greyed look is the picture in grey.
Image ThumbBands(const Image& small) {
    const int w = small.w() + 8, h = small.h() + 8;
    Image im(w, h * 4, true);
    const Image& s = small;
    const Rgba rims[4] = {kEdge, {1, 1, 0.8, 1}, {1.0, 0.6, 0.2, 1}, {0.5, 0.5, 0.5, 1}};
    for (int k = 0; k < 4; ++k)
        im.Paint(0, k * h, w, (k + 1) * h, [&](double x, double y) {
            const int ix = int(x) - 4, iy = int(y) - k * h - 4;
            if (ix >= 0 && iy >= 0 && ix < s.w() && iy < s.h()) {
                Rgba p = s.at(ix, iy);
                if (k == 3) {
                    const double g = (p.r + p.g + p.b) / 3;
                    p = {g, g, g, 1};
                }
                return p;
            }
            return rims[k];
        });
    return im;
}

// The place of a picture not seen yet: grey, with a question mark.
Image LockedBands(const Lettering& text, int w, int h) {
    const Lettering::Coverage c = text.Text(w, h, U"？", 60);
    Image im(w, h * 4, true);
    for (int k = 0; k < 4; ++k)
        im.Paint(0, k * h, w, (k + 1) * h, [&](double x, double y) {
            const double by = y - k * h;
            Rgba p = Mix(Rgba{0.35, 0.35, 0.38, 1}, Rgba{0.55, 0.55, 0.58, 1}, by / h);
            p = Mix(p, Rgba{0.75, 0.75, 0.78, 1}, c(x, by));
            return Mix(Rgba{0.5, 0.5, 0.5, 1}, p, RoundRect(x, by, 4, 4, w - 4, h - 4, 1));
        });
    return im;
}

// ---- the screens ----------------------------------------------------------------------------

bool Popup(const fs::path& out, const Lettering& text) {
    WindowBuilder w(out, "win_popup", 102, 0, 0, 200, 176);
    Image frame(200, 176, true);
    PaintRimmedPanel(frame, 0, 0, 200, 176, 12, 3, Rgba{0.10, 0.12, 0.24, 1.0});
    w.Picture(1, 0, 0, frame, "frame.png");
    const std::u32string labels[4] = {U"ウインドウを消す", U"セーブ", U"ロード", U"設定"};
    for (int i = 0; i < 4; ++i)
        w.Button(1105 + i, 15, 14 + 40 * i, LabelButton(text, 170, 34, labels[i], 17), "btn_" + std::to_string(1105 + i));
    return w.Finish();
}

bool SaveList(const fs::path& out, const Lettering& text, bool save) {
    const std::string folder = save ? "win_save" : "win_load";
    WindowBuilder w(out, folder, save ? 117 : 118, 0, 0, 800, 600);
    Image back = ScreenPanel(text, save ? U"セーブ" : U"ロード");
    text.Paint(back, 150, 196, 125, 29, U"フォルダ", 20, kInk, 1);
    Frame(back, 281, 196, 358, 225);  // the folder number the game writes there
    text.Paint(back, 40, 470, 330, 60, U"右クリックで戻ります", 16, kGold);
    w.Picture(1, 0, 0, back, "back.png");
    for (int n = 0; n < 9; ++n) {
        const std::u32string label = std::u32string(U"フォルダ") + char32_t(U'１' + n);
        w.Button(1146 + n, 40 + (n % 3) * 110, 250 + (n / 3) * 48, LabelButton(text, 100, 38, label, 16, 8),
                 "folder" + std::to_string(n + 1), 8);
    }
    // The rows: the thumbnail's place at the left, the texts' place at the right.
    for (int r = 0; r < 5; ++r) {
        // One image of each shape serves all five rows; each row's elements name it.
        w.Button(1156 + 2 * r, 389, 124 + 70 * r, RowBands(94, 68), "row_a", 6);
        w.Button(1157 + 2 * r, 483, 124 + 70 * r, RowBands(254, 68), "row_b", 6);
    }
    const std::string up = w.ButtonImage(ArrowButton(24, 24, 1), "bar_up", 5);
    const std::string down = w.ButtonImage(ArrowButton(24, 24, 2), "bar_down", 5);
    const std::string track = w.Image_(Solid(24, 300, Rgba{0.05, 0.05, 0.12, 0.7}, 4), "bar_track.png");
    const std::string thumb = w.Image_(Solid(24, 30, kEdge, 6), "bar_thumb.png");
    w.ScrollBar(1172, 744, 124, true, 1166, 1167, up, track, down, thumb, "bar.sbd");
    w.Button(1168, 389, 490, LabelButton(text, 80, 34, U"削除", 17), "btn_delete");
    w.Button(1169, 479, 490, LabelButton(text, 100, 34, U"コメント", 17), "btn_comment");
    w.Button(1170, 589, 490, LabelButton(text, 100, 34, save ? U"セーブ" : U"ロード", 17), "btn_act");
    w.Button(1171, 699, 490, LabelButton(text, 80, 34, U"閉じる", 17), "btn_close");
    return w.Finish();
}

bool Config(const fs::path& out, const Lettering& text) {
    WindowBuilder w(out, "win_config", 105, 0, 0, 800, 600);
    Image back = ScreenPanel(text, U"設定");
    struct Slider {
        int id, x, y;
        std::u32string label;
    };
    const Slider sliders[] = {
        {106, 200, 90, U"文字の速さ"},      {107, 200, 130, U"演出の速さ"},     {108, 200, 170, U"文字の色（赤）"},
        {109, 200, 210, U"文字の色（緑）"}, {110, 200, 250, U"文字の色（青）"}, {111, 560, 90, U"オートの文字"},
        {112, 560, 130, U"オートの演出"},   {113, 560, 170, U"オートの間"},     {114, 560, 230, U"声の音量"},
        {115, 560, 270, U"BGMの音量"},      {116, 560, 310, U"効果音の音量"},
    };
    for (const Slider& s : sliders) text.Paint(back, s.x - 175, s.y - 4, 165, 28, s.label, 17, kInk, 1);
    text.Paint(back, 30, 325, 95, 26, U"見本", 17, kInk, 1);
    Frame(back, 137, 319, 205, 357);  // the colour sample at (141, 323)
    const std::u32string switches[3] = {U"未読もスキップ", U"選択後もスキップ", U"フレーム制限"};
    for (int i = 0; i < 3; ++i) text.Paint(back, 20, 400 + 44 * i, 165, 30, switches[i], 17, kInk, 1);
    w.Picture(1, 0, 0, back, "back.png");

    const std::string less = w.ButtonImage(ArrowButton(20, 20, 3), "less", 5);
    const std::string more = w.ButtonImage(ArrowButton(20, 20, 4), "more", 5);
    const std::string track = w.Image_(Solid(180, 20, Rgba{0.05, 0.05, 0.12, 0.7}, 6), "track.png");
    const std::string thumb = w.Image_(Solid(20, 20, kEdge, 10), "thumb.png");
    const int steps[][2] = {{1117, 1118}, {1119, 1120}, {1121, 1122}, {1123, 1124}, {1125, 1126}, {1127, 1128},
                            {1129, 1130}, {1131, 1132}, {1137, 1138}, {1139, 1140}, {1141, 1142}};
    for (size_t i = 0; i < std::size(sliders); ++i)
        w.ScrollBar(sliders[i].id, sliders[i].x, sliders[i].y, false, steps[i][0], steps[i][1], less, track, more, thumb,
                    "slider" + std::to_string(sliders[i].id) + ".sbd");
    const int pairs[3][2] = {{1133, 1134}, {1135, 1136}, {1143, 1144}};
    for (int i = 0; i < 3; ++i) {
        w.Button(pairs[i][0], 200, 400 + 44 * i, LabelButton(text, 70, 30, U"オン", 16, 8), "on" + std::to_string(i), 8);
        w.Button(pairs[i][1], 280, 400 + 44 * i, LabelButton(text, 70, 30, U"オフ", 16, 8), "off" + std::to_string(i), 8);
    }
    w.Button(1145, 660, 530, LabelButton(text, 100, 36, U"閉じる", 18), "btn_close");
    // The sample the screen letters "あ" and "Ａ" into: transparent until then.
    w.Image_(Image(60, 30, true), "FONT.png");
    return w.Finish();
}

bool Log(const fs::path& out, const Lettering& text) {
    WindowBuilder w(out, "win_log", 103, 0, 0, 800, 600);
    Image back = ScreenPanel(text, U"メッセージログ");
    for (int i = 0; i < 3; ++i) {
        Frame(back, 70, 86 + 144 * i, 306, 119 + 144 * i);   // the speaker's name at (74, 88)
        Frame(back, 64, 124 + 144 * i, 712, 231 + 144 * i);  // the text at (68, 128)
    }
    w.Picture(1, 0, 0, back, "back.png");
    for (int i = 0; i < 3; ++i)
        w.Button(1109 + i, 16, 130 + 144 * i, LabelButton(text, 42, 42, U"声", 18, 8), "voice" + std::to_string(i), 8);
    w.Button(1112, 722, 100, ArrowButton(44, 40, 1, true), "btn_page_older", 5);
    w.Button(1113, 722, 146, ArrowButton(44, 40, 1), "btn_older", 5);
    w.Button(1114, 722, 192, ArrowButton(44, 40, 2), "btn_newer", 5);
    w.Button(1115, 722, 238, ArrowButton(44, 40, 2, true), "btn_page_newer", 5);
    w.Button(1116, 716, 530, LabelButton(text, 60, 36, U"閉じる", 16, 8), "btn_close", 8);
    const std::string up = w.ButtonImage(ArrowButton(16, 16, 1), "bar_up", 4);
    const std::string down = w.ButtonImage(ArrowButton(16, 16, 2), "bar_down", 4);
    const std::string track = w.Image_(Solid(16, 200, Rgba{0.05, 0.05, 0.12, 0.7}, 4), "bar_track.png");
    const std::string thumb = w.Image_(Solid(16, 24, kEdge, 6), "bar_thumb.png");
    w.ScrollBar(104, 772, 290, true, 1190, 1191, up, track, down, thumb, "bar.sbd");
    return w.Finish();
}

// The title: the morning hill with the game's name and five buttons (ids 1211 to 1215: new
// game, load, config, gallery, quit), which the scenario waits on with Input.
bool Title(const fs::path& out, const Lettering& text, const Image& hill) {
    WindowBuilder w(out, "win_title", 1201, 0, 0, 800, 600);
    Image back = hill;
    back.Paint(0, 0, 800, 600, [](double, double y) { return Rgba{1, 0.95, 0.85, 0.25 * std::clamp(1 - y / 300, 0.0, 1.0)}; });
    // The name, with a soft dark edge so that it reads over the sky.
    const Lettering::Coverage name = text.Text(800, 110, U"陽花の丘", 84);
    back.Paint(0, 110, 800, 220, [&](double x, double y) {
        double edge = 0;
        for (int dy = -3; dy <= 3; dy += 3)
            for (int dx = -3; dx <= 3; dx += 3) edge = std::max(edge, name(x + dx, y - 110 + dy));
        return Rgba{0.25, 0.14, 0.06, 0.6 * edge};
    });
    back.Paint(0, 110, 800, 220, [&](double x, double y) { return Rgba{1.0, 0.92, 0.55, name(x, y - 110)}; });
    text.Paint(back, 0, 215, 800, 36, U"～ デモンストレーション ～", 22, Rgba{0.2, 0.12, 0.05, 0.9}, 0);
    w.Picture(1, 0, 0, back, "back.png");
    const std::u32string labels[5] = {U"はじめから", U"つづきから", U"設定", U"ギャラリー", U"終了"};
    for (int i = 0; i < 5; ++i)
        w.Button(1211 + i, 300, 290 + 52 * i, LabelButton(text, 200, 42, labels[i], 20), "btn_" + std::to_string(1211 + i));
    return w.Finish();
}

// The gallery (window 1202): its ground, the back button 1299 and the movie button 1298; the
// scenario adds one button per picture, the picture's thumbnail (win_cg\th_N.png) once it has
// been seen, else the locked place (win_cg\locked.png). Each picture has a view, windows 1901
// to 1904, with the picture and the back button 1999.
bool Gallery(const fs::path& out, const Lettering& text, const std::vector<std::pair<std::string, const Image*>>& pictures) {
    WindowBuilder w(out, "win_cg", 1202, 0, 0, 800, 600);
    w.Picture(1, 0, 0, ScreenPanel(text, U"ギャラリー"), "back.png");
    for (size_t i = 0; i < pictures.size(); ++i)
        w.ButtonImage(ThumbBands(Shrink(*pictures[i].second, 200, 150)), "th_" + std::to_string(i + 1), 0);
    w.ButtonImage(LockedBands(text, 208, 158), "locked", 0);
    w.Button(1298, 250, 530, LabelButton(text, 140, 40, U"ムービー", 19), "btn_movie");
    w.Button(1299, 410, 530, LabelButton(text, 140, 40, U"もどる", 19), "btn_back");
    bool ok = w.Finish();
    for (size_t i = 0; ok && i < pictures.size(); ++i) {
        const std::string folder = "win_cg" + std::to_string(i + 1);
        WindowBuilder v(out, folder, int(1901 + i), 0, 0, 800, 600);
        v.PictureNamed(1, 0, 0, 800, 600, pictures[i].first);
        v.Button(1999, 680, 550, LabelButton(text, 100, 36, U"もどる", 18), "btn_back");
        ok = v.Finish();
    }
    return ok;
}

}  // namespace

bool WriteScreens(const fs::path& out, const Lettering& text, const Image& hill,
                  const std::vector<std::pair<std::string, const Image*>>& gallery) {
    return Popup(out, text) && SaveList(out, text, true) && SaveList(out, text, false) && Config(out, text) &&
           Log(out, text) && Title(out, text, hill) && Gallery(out, text, gallery);
}

}  // namespace demoart
