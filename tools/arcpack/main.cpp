// arcpack: packs files into the game's archives, with the same format code the game reads
// them with.
//
//   arcpack chunked OUT.ARC INPUT...   graphics and sound archives (GRP.ARC, SND.ARC)
//   arcpack dir OUT.ARC INPUT...       the script archive (SCR.ARC): names of at most 15 bytes
//
// An INPUT is a folder (every regular file below it, named by its path relative to the
// folder with '\' between the parts, in name order), a file (named by its file name), or
// @LIST, a text file with one entry per line: "NAME<TAB>PATH" or just "PATH" (then the
// name is PATH as written). The bytes of a name in a list are kept as they are, so a
// Shift-JIS list gives Shift-JIS names; with -u the list is UTF-8 and its names are
// converted. File names taken from the disk are always converted from UTF-8 to Shift-JIS.
// Relative paths in a list count from the list's folder. Entries keep the order given;
// a name given twice is stored twice (readers take the first).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "Base/ArchiveFormat.h"
#include "Platform/Encoding.h"
#include "Script/ArcFormat.h"

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string name;  // Shift-JIS
    fs::path path;
};

int Usage() {
    std::cerr << "usage: arcpack chunked|dir [-u] OUT.ARC INPUT...\n"
                 "  INPUT: a folder, a file, or @LIST (lines NAME<TAB>PATH or PATH)\n"
                 "  -u: names in lists are UTF-8 (converted to Shift-JIS)\n";
    return 2;
}

bool ReadFile(const fs::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The name a file from the disk gets: its path below the folder, '\' between the parts.
std::string DiskName(const fs::path& relative) {
    std::string name;
    for (const fs::path& part : relative) {
        if (!name.empty()) name += '\\';
        name += plat::Utf8ToCp932(part.string());
    }
    return name;
}

bool AddFolder(const fs::path& folder, std::vector<Input>& inputs) {
    std::vector<Input> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) found.push_back({DiskName(fs::relative(it->path(), folder)), it->path()});
    }
    if (ec) {
        std::cerr << "arcpack: cannot list " << folder << ": " << ec.message() << "\n";
        return false;
    }
    std::sort(found.begin(), found.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
    inputs.insert(inputs.end(), found.begin(), found.end());
    return true;
}

bool AddList(const fs::path& list, bool utf8Names, std::vector<Input>& inputs) {
    std::ifstream in(list, std::ios::binary);
    if (!in) {
        std::cerr << "arcpack: cannot read " << list << "\n";
        return false;
    }
    const fs::path base = list.parent_path();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t tab = line.find('\t');
        std::string name = tab == std::string::npos ? line : line.substr(0, tab);
        std::string path = tab == std::string::npos ? line : line.substr(tab + 1);
        fs::path p(path);
        if (p.is_relative()) p = base / p;
        inputs.push_back({utf8Names ? plat::Utf8ToCp932(name) : name, p});
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string kind = argv[1];
    if (kind != "chunked" && kind != "dir") return Usage();
    int at = 2;
    bool utf8Names = false;
    if (std::string(argv[at]) == "-u") {
        utf8Names = true;
        ++at;
    }
    if (at + 1 >= argc) return Usage();
    const fs::path output = argv[at++];

    std::vector<Input> inputs;
    for (; at < argc; ++at) {
        const std::string arg = argv[at];
        bool ok = true;
        if (arg.size() > 1 && arg[0] == '@') {
            ok = AddList(arg.substr(1), utf8Names, inputs);
        } else if (fs::is_directory(arg)) {
            ok = AddFolder(arg, inputs);
        } else {
            inputs.push_back({plat::Utf8ToCp932(fs::path(arg).filename().string()), arg});
        }
        if (!ok) return 1;
    }

    std::vector<uint8_t> archive;
    std::string error;
    bool built = false;
    if (kind == "chunked") {
        std::vector<ArchiveFile> files;
        for (const Input& in : inputs) {
            files.push_back({in.name, {}});
            if (!ReadFile(in.path, files.back().data)) {
                std::cerr << "arcpack: cannot read " << in.path << "\n";
                return 1;
            }
        }
        built = BuildChunkedArchive(files, archive, &error);
    } else {
        std::vector<ArcSource> files;
        for (const Input& in : inputs) {
            files.push_back({in.name, {}});
            if (!ReadFile(in.path, files.back().data)) {
                std::cerr << "arcpack: cannot read " << in.path << "\n";
                return 1;
            }
        }
        built = BuildDirectoryArchive(files, archive, &error);
    }
    if (!built) {
        std::cerr << "arcpack: " << error << "\n";
        return 1;
    }

    const fs::path temp = output.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        if (!out.flush()) {
            std::cerr << "arcpack: cannot write " << temp << "\n";
            fs::remove(temp);
            return 1;
        }
    }
    std::error_code ec;
    fs::rename(temp, output, ec);
    if (ec) {
        std::cerr << "arcpack: cannot write " << output << ": " << ec.message() << "\n";
        fs::remove(temp);
        return 1;
    }
    std::cout << output.string() << ": " << inputs.size() << " entries, " << archive.size() << " bytes\n";
    return 0;
}
