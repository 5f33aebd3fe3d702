// Shared by the start-up and window-procedure tests: a game folder in a temporary directory
// with the archives and font sheets a start needs, the program's resources and title, and
// message boxes answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/ArchiveFormat.h"
#include "Platform/ByteReader.h"
#include "Platform/Resource.h"
#include "Platform/TestUser.h"
#include "Platform/Win32.h"
#include "Script/ArcFormat.h"
#include "Script/YxAssembler.h"
#include "Src/FontFixture.h"
#include "Src/objectwindow.h"
#include "Src/regionmap.h"
#include "Src/resource.h"
#include "Src/winmain.h"
#include "support/TextFiles.h"

namespace startup {

// An entry script that runs one command per frame for ever.
inline const char* kIdleScript = ".label main\nagain:\n    sys Nop04\n    jmp again\n";

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// What the folder holds; each part can be left out.
struct Contents {
    bool graphics = true;  // Data/GRP.ARC and the font sheets beside it
    bool sound = true;     // Data/SND.ARC
    bool scripts = true;   // Data/SCR.ARC with the entry script
    bool codec = true;     // vorbis.acm
    std::string mainScript = kIdleScript;
};

// Data/SCR.ARC below root with the entry script "main" assembled from the source.
inline void WriteEntryScript(const std::filesystem::path& root, const std::string& source) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(YxAssemble(source, image, error)) << error;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(BuildDirectoryArchive({{"main.YX", image}}, bytes));
    WriteBytes(root / "Data" / "SCR.ARC", bytes);
}

// The smallest message window a start accepts: window 100 as one bare container.
inline std::vector<uint8_t> MessageWindowDefinition() {
    WddRecord root{};
    root.id = WINDOW_MESSAGE;
    root.type = 1;
    root.y = 430;
    root.w = 800;
    root.h = 170;
    return WriteWddFile(2, {root});
}

// A 24-bit grey BMP (the loader tells formats by their bytes, so it may carry a .PNG name).
inline std::vector<uint8_t> GreyBitmap(int w, int h) {
    const uint32_t row = uint32_t(w * 3 + 3) & ~3u;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    plat::PutU32(b, 54 + row * uint32_t(h));
    plat::PutU32(b, 0);
    plat::PutU32(b, 54);
    plat::PutU32(b, 40);
    plat::PutU32(b, uint32_t(w));
    plat::PutU32(b, uint32_t(h));
    plat::PutU16(b, 1);
    plat::PutU16(b, 24);
    for (int i = 0; i < 6; ++i) plat::PutU32(b, 0);
    b.resize(b.size() + size_t(row) * size_t(h), 0x80);
    return b;
}

inline std::vector<uint8_t> FullMask(int w, int h) {
    std::vector<uint8_t> inside(size_t(w) * size_t(h), 1);
    return WriteMaskBitmap(inside.data(), w, h);
}

inline constexpr int kPlateWidth = 400;
inline constexpr int kPlateHeight = 36;

// What a start needs, in the game folder root: the archives with the message window and the
// choice plate, the font sheets and the codec.
inline void WriteGameData(const std::filesystem::path& root, const Contents& c = Contents()) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "Data");
    if (c.graphics) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(BuildChunkedArchive({{"BROWSER.png", {1, 2, 3}},
                                         {"win_message\\win_message.wdd", MessageWindowDefinition()},
                                         {"SELECT.PNG", GreyBitmap(kPlateWidth, kPlateHeight * 4)},
                                         {"SELECT_i.bmp", FullMask(kPlateWidth, kPlateHeight)}},
                                        bytes));
        WriteBytes(root / "Data" / "GRP.ARC", bytes);
        const char* names[3] = {BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2};
        for (int s = 0; s < 3; ++s) {
            int w = 0, h = 0;
            std::vector<uint8_t> px = fontfixture::StampedSheet(29, CBitmapFont::GetSheetGlyphCount(s), &w, &h,
                                                                [](int, int, int) -> uint8_t { return 0; });
            EXPECT_TRUE(WriteGlyphSheetPng((root / "Data" / names[s]).c_str(), w, h, px.data()));
        }
    }
    if (c.sound) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(BuildChunkedArchive({{"se01.wav", {'R', 'I', 'F', 'F'}}}, bytes));
        WriteBytes(root / "Data" / "SND.ARC", bytes);
    }
    if (c.scripts) WriteEntryScript(root, c.mainScript);
    if (c.codec && root != fs::path(SP_BINARY_DIR))
        fs::copy_file(fs::path(SP_BINARY_DIR) / "vorbis.acm", root / "vorbis.acm", fs::copy_options::overwrite_existing);
}

// A temporary game folder that is the current directory, with the program's resources and
// title loaded.
class GameFolder : public fontfixture::GameFolder {
public:
    explicit GameFolder(const Contents& c = Contents()) {
        WriteGameData(Root(), c);
        std::filesystem::create_directories(Root() / "Save");
        plat::SetModuleResources(&ProgramResources());
        LoadStringA(g_hInstance, IDS_TITLE, g_Title, sizeof g_Title);
    }

    void WriteEntryScript(const std::string& source) const { startup::WriteEntryScript(Root(), source); }

    std::string Read(const char* rel) const {
        std::ifstream in(Root() / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// The main window as WinMain opens it before the start (an 800 x 600 window with the game's
// title) with the window procedure given; stored in g_hWnd.
inline HWND OpenMainWindow(const char* className, WNDPROC procedure) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = className;
    RegisterClassExA(&wc);
    g_hWnd = CreateWindowExA(0, className, g_Title, WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 800, 600, nullptr,
                             nullptr, nullptr, nullptr);
    return g_hWnd;
}

// The lines of REPORT.log.
inline std::vector<std::string> ReportLines(const GameFolder& folder) {
    return Lines(folder.Read("REPORT.log"));
}

// The texts of the boxes shown, in order.
inline std::vector<std::string> Texts(const plat::test::ScriptedMessageBoxes& boxes) {
    std::vector<std::string> texts;
    for (const auto& c : boxes.calls()) texts.push_back(c.text);
    return texts;
}

}  // namespace startup
