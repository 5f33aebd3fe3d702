// yxasm: assembles a script source into a "YX02" script image.
//
//   yxasm [-e auto|utf8|sjis] SOURCE OUTPUT
//
// The source format is described in tools/README.md. Errors go to stderr as
// "SOURCE:line N: reason" and the output is not written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "Script/YxAssembler.h"

namespace {

int Usage() {
    std::cerr << "usage: yxasm [-e auto|utf8|sjis] SOURCE OUTPUT\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    YxSourceEncoding encoding = YxSourceEncoding::kAuto;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-e" && i + 1 < argc) {
            std::string e = argv[++i];
            if (e == "auto") encoding = YxSourceEncoding::kAuto;
            else if (e == "utf8") encoding = YxSourceEncoding::kUtf8;
            else if (e == "sjis") encoding = YxSourceEncoding::kShiftJis;
            else return Usage();
        } else if (a == "-h" || a == "--help") {
            return Usage();
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return Usage();

    std::ifstream in(files[0], std::ios::binary);
    if (!in) {
        std::cerr << files[0] << ": cannot be read\n";
        return 1;
    }
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::vector<uint8_t> image;
    std::string error;
    if (!YxAssemble(source, image, error, encoding)) {
        std::cerr << files[0] << ":" << error << "\n";
        return 1;
    }
    std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    out.close();
    if (!out) {
        std::cerr << files[1] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
