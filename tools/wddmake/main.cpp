// wddmake: writes the user interface's definition files with the same format code the game
// reads them with.
//
//   wddmake wdd [-v 1|2] OUT.wdd LIST     a window definition from a list of elements
//   wddmake sbd OUT.sbd VERTICAL ID1 ID2 BUTTON1 TRACK BUTTON2 THUMB
//   wddmake mask IMAGE OUT_i.bmp          a button's click mask from its image's first band
//
// A LIST holds one element a line, "#" starting a comment:
//   ID TYPE X Y W H PARENT [NAME [LEFT TOP RIGHT BOTTOM]]
// TYPE is 1 container, 2 image, 3 button, 4 scroll bar (or the words container, image,
// button, scrollbar); the first line is the root and its PARENT is not read. Names are kept
// byte for byte (write the list in Shift-JIS for Japanese names).
//
// The mask is inside where the first of the image's four bands is not fully transparent
// (an image without alpha is inside everywhere).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Draw/DIB32.h"
#include "Src/objectwindow.h"
#include "Src/regionmap.h"

namespace {

int Usage() {
    std::cerr << "usage: wddmake wdd [-v 1|2] OUT.wdd LIST\n"
                 "       wddmake sbd OUT.sbd VERTICAL ID1 ID2 BUTTON1 TRACK BUTTON2 THUMB\n"
                 "       wddmake mask IMAGE OUT_i.bmp\n";
    return 2;
}

bool WriteAll(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

int TypeOf(const std::string& word) {
    if (word == "container") return WDD_CONTAINER;
    if (word == "image") return WDD_IMAGE;
    if (word == "button") return WDD_BUTTON;
    if (word == "scrollbar") return WDD_SCROLLBAR;
    try {
        return std::stoi(word);
    } catch (...) {
        return -1;
    }
}

int MakeWdd(int argc, char** argv) {
    int version = 2;
    int i = 2;
    if (i + 1 < argc && std::strcmp(argv[i], "-v") == 0) {
        version = std::atoi(argv[i + 1]);
        i += 2;
    }
    if (argc - i != 2 || (version != 1 && version != 2)) return Usage();
    const char* out = argv[i];
    std::ifstream list(argv[i + 1], std::ios::binary);
    if (!list) {
        std::cerr << "wddmake: cannot read " << argv[i + 1] << "\n";
        return 1;
    }
    const size_t nameMax = (version == 1 ? WDD_RECORD_SIZE_V1 : WDD_RECORD_SIZE_V2) - WDD_NAME_OFFSET - 1;
    std::vector<WddRecord> records;
    std::string line;
    for (int number = 1; std::getline(list, line); ++number) {
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::string type;
        WddRecord r{};
        if (!(in >> r.id)) continue;  // a blank line
        std::string name;
        if (!(in >> type >> r.x >> r.y >> r.w >> r.h >> r.parentId) || (r.type = TypeOf(type)) < 1 ||
            r.type > 4) {
            std::cerr << argv[i + 1] << ":" << number << ": expected ID TYPE X Y W H PARENT [NAME [MARGINS]]\n";
            return 1;
        }
        if (in >> name) {
            if (name.size() > nameMax) {
                std::cerr << argv[i + 1] << ":" << number << ": the name is longer than " << nameMax << " bytes\n";
                return 1;
            }
            std::memcpy(r.name, name.data(), name.size());
            in >> r.marginLeft >> r.marginTop >> r.marginRight >> r.marginBottom;
        }
        records.push_back(r);
    }
    if (records.empty()) {
        std::cerr << "wddmake: the list holds no element\n";
        return 1;
    }
    if (!WriteAll(out, WriteWddFile(version, records))) {
        std::cerr << "wddmake: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}

int MakeSbd(int argc, char** argv) {
    if (argc != 10) return Usage();
    SbdRecord r{};
    r.vertical = std::atoi(argv[3]);
    r.button1Id = std::atoi(argv[4]);
    r.button2Id = std::atoi(argv[5]);
    char* names[4] = {r.button1, r.track, r.button2, r.thumb};
    for (int k = 0; k < 4; ++k) {
        if (std::strlen(argv[6 + k]) >= SBD_NAME_SIZE) {
            std::cerr << "wddmake: " << argv[6 + k] << " is longer than " << SBD_NAME_SIZE - 1 << " bytes\n";
            return 1;
        }
        std::strcpy(names[k], argv[6 + k]);
    }
    if (!WriteAll(argv[2], WriteSbdFile(r))) {
        std::cerr << "wddmake: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}

int MakeMask(int argc, char** argv) {
    if (argc != 4) return Usage();
    CDIB32 image;
    if (!image.Load(nullptr, argv[2])) {
        std::cerr << "wddmake: cannot read the image " << argv[2] << "\n";
        return 1;
    }
    const int w = image.GetWidth();
    const int band = image.GetHeight() / 4;
    if (w <= 0 || band <= 0) {
        std::cerr << "wddmake: the image has no four bands\n";
        return 1;
    }
    std::vector<uint8_t> mask(size_t(w) * band);
    for (int y = 0; y < band; ++y)
        for (int x = 0; x < w; ++x)
            mask[size_t(y) * w + x] = !image.HasAlpha() || image.GetAlpha(x, y) != 0 ? 1 : 0;
    if (!WriteAll(argv[3], WriteMaskBitmap(mask.data(), w, band))) {
        std::cerr << "wddmake: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string what = argv[1];
    if (what == "wdd") return MakeWdd(argc, argv);
    if (what == "sbd") return MakeSbd(argc, argv);
    if (what == "mask") return MakeMask(argc, argv);
    return Usage();
}
