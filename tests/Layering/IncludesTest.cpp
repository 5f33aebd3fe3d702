// The layering of the tree, kept by the build: the system's code reaches the machine only
// through the platform layer's public headers, and each of its folders includes only the
// folders below it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders of the system and the folders each may include from.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"Base", {"Base", "Platform"}},
    {"Draw", {"Draw", "Base", "Platform"}},
    {"Sound", {"Sound", "Platform"}},
    {"Script", {"Script", "Platform"}},
    {"Src", {"Src", "Script", "Sound", "Base", "Draw", "Platform"}},
    {"update", {"update", "Platform"}},
    {"vorbis_acm", {"vorbis_acm", "Sound", "Platform"}},
};

// Single headers of another folder that a folder may include: the movie player plays on
// the sound library's volume scale.
const std::set<std::pair<std::string, std::string>> kAlsoMayInclude = {
    {"Base", "Sound/VolumeTable.h"},
};

// Libraries the system itself is written against (image and audio codecs, the compiler's
// vector instructions); everything else of the machine lies behind Platform/.
bool IsOwnLibrary(const std::string& h) {
    static const std::regex own(R"((png|jpeglib|jerror)\.h|(vorbis|ogg)/\w+\.h|\w*intrin\.h)");
    return std::regex_match(h, own);
}

// Why an include of a file in that folder breaks the layering, or "" when it does not.
std::string Fault(const std::string& folder, const std::string& line, const fs::path& platformInclude) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"].*)");
    std::smatch m;
    if (!std::regex_match(line, m, include)) return "";
    const bool angled = m[1] == "<";
    const std::string h = m[2];
    if (angled) {
        // The C++ library's own headers have neither an extension nor a folder.
        if (h.find_first_of("./") == std::string::npos || IsOwnLibrary(h)) return "";
        return "a header of the machine outside the platform layer";
    }
    const size_t slash = h.find('/');
    if (slash == std::string::npos) return "";  // beside the file itself
    const std::string top = h.substr(0, slash);
    if (top == "Platform") {
        if (!fs::exists(platformInclude / h)) return "a header of the platform layer's inside";
        return "";
    }
    const auto may = kMayInclude.find(folder);
    if (may != kMayInclude.end() && may->second.count(top)) return "";
    if (kAlsoMayInclude.count({folder, h})) return "";
    return "a folder " + folder + " does not build on";
}

TEST(Includes, TheRuleTellsEachKindApart) {
    const fs::path platformInclude = fs::path(SP_SOURCE_DIR) / "Platform/include";
    struct Case {
        const char* folder;
        const char* line;
        bool ok;
    };
    const Case cases[] = {
        {"Draw", "#include <vector>", true},
        {"Draw", "#include <cstdio>", true},
        {"Draw", "#include <png.h>", true},
        {"Draw", "#  include <jpeglib.h>  // the decoder", true},
        {"Draw", "#include <immintrin.h>", true},
        {"vorbis_acm", "#include <vorbis/codec.h>", true},
        {"Draw", "#include \"Platform/D3D8.h\"", true},
        {"Draw", "#include \"Base/Archive.h\"", true},
        {"Src", "#include \"Sound/Sound.h\"", true},
        {"Base", "#include \"Sound/VolumeTable.h\"", true},
        {"Draw", "#include \"BlitSimd.inl\"", true},
        {"Draw", "int x;  // #include <SDL.h>", true},
        {"Draw", "#include <SDL.h>", false},
        {"Src", "#include <SDL2/SDL.h>", false},
        {"Draw", "#include <GL/gl.h>", false},
        {"Base", "#include <unistd.h>", false},
        {"Base", "#include <sys/stat.h>", false},
        {"Sound", "#include <pthread.h>", false},
        {"Script", "#include <dirent.h>", false},
        {"Src", "#include <stdio.h>", false},
        {"Src", "#include <libavcodec/avcodec.h>", false},
        {"Draw", "#include \"Platform/src/d3d8/D3D8Internal.h\"", false},
        {"Draw", "#include \"Platform/NoSuchHeader.h\"", false},
        {"Base", "#include \"Sound/SoundInternal.h\"", false},
        {"Sound", "#include \"Base/Log.h\"", false},
        {"Draw", "#include \"Src/layer.h\"", false},
        {"Script", "#include \"Src/gamestate.h\"", false},
        {"update", "#include \"Base/Log.h\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + ": " + c.line);
        EXPECT_EQ(Fault(c.folder, c.line, platformInclude).empty(), c.ok);
    }
}

TEST(Includes, EveryFolderOfTheSystemKeepsToItsLayer) {
    const fs::path root(SP_SOURCE_DIR);
    const fs::path platformInclude = root / "Platform/include";
    std::vector<std::string> faults;
    int files = 0;
    for (const auto& [folder, may] : kMayInclude) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
        for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
            static const std::set<std::string> sources = {".cpp", ".c", ".h", ".inl", ".inc"};
            if (!e.is_regular_file() || !sources.count(e.path().extension().string())) continue;
            ++files;
            std::ifstream in(e.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                const std::string why = Fault(folder, line, platformInclude);
                if (!why.empty())
                    faults.push_back(fs::relative(e.path(), root).string() + ":" + std::to_string(n) +
                                     ": " + line + " (" + why + ")");
            }
        }
    }
    EXPECT_GT(files, 100);
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

}  // namespace
