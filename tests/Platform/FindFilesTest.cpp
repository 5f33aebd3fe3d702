/*
 * Checks the Win32 file search calls against a real directory tree in /tmp. Search collects the
 * names, and on request the attributes, that a pattern finds, and the test compares them with the
 * expected order. The cases cover wildcards, letter case, both path separators, a Japanese name,
 * attributes, file size and handle closing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Win32.h"
#include "support/U8.h"

namespace fs = std::filesystem;

namespace {

// FindFirstFileA already delivers the first entry, hence the do-while. If nothing matches, the
// list is empty and the last error is left for the caller to inspect.
std::vector<std::string> Search(const std::string& pattern, std::vector<DWORD>* attrs = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(data.cFileName);
        if (attrs) attrs->push_back(data.dwFileAttributes);
    } while (FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return names;
}

TEST(FindFiles, MatchesTheLastComponentInNameOrder) {
    char tmpl[] = "/tmp/sp-find-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::create_directories(dir / "Data" / "sub.yx");
    for (const char* n : {"main.yx", "B.YX", "extra.yx", "notes.txt", "ab", "abc"}) {
        std::ofstream(dir / "Data" / n) << "12345";
    }
    std::ofstream(dir / "Data" / U8(u8"日本.yx")) << "x";
    const std::string root = dir.string();

    // Separators may be backslashes and case is ignored, even in the directory name. The last
    // entry is the Japanese name, stored as UTF-8 on disk but returned as Shift-JIS bytes.
    EXPECT_EQ(Search(root + "\\data\\*.YX"),
              (std::vector<std::string>{"B.YX", "extra.yx", "main.yx", "sub.yx", "\x93\xfa\x96\x7b.yx"}));
    EXPECT_EQ(Search(root + "/Data/ab?"), (std::vector<std::string>{"abc"}));
    // Six plain files, the Japanese one and the directory make 8. So *.* also matches names
    // without a dot, such as ab, and no "." or ".." entries are listed.
    EXPECT_EQ(Search(root + "/Data/*.*").size(), 8u);
    EXPECT_EQ(Search(root + "/Data/MAIN.yx"), (std::vector<std::string>{"main.yx"}));
    EXPECT_TRUE(Search(root + "/Data/*.png").empty());
    // Must directly follow the search for *.png, because a later call could replace the last
    // error.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(Search(root + "/Nowhere/*").empty());

    std::vector<DWORD> attrs;
    std::vector<std::string> names = Search(root + "/Data/s*", &attrs);
    ASSERT_EQ(names, (std::vector<std::string>{"sub.yx"}));
    EXPECT_EQ(attrs[0], DWORD(FILE_ATTRIBUTE_DIRECTORY));
    attrs.clear();
    Search(root + "/Data/notes.txt", &attrs);
    ASSERT_EQ(attrs.size(), 1u);
    EXPECT_TRUE(attrs[0] & FILE_ATTRIBUTE_ARCHIVE);

    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((root + "/Data/notes.txt").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_TRUE(FindClose(h));
    // A handle that has been closed once is refused the second time.
    EXPECT_FALSE(FindClose(h));
    fs::remove_all(dir);
}

}  // namespace
