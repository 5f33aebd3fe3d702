// The program's resources as data: the string table, the menu bar, the accelerators, the
// window icon and the dialogs.
#include <array>

#include "Platform/Resource.h"
#include "Src/resource.h"

namespace {

// Constant tables describe the program's user-interface resources, and kResources gathers them
// into the one record that ProgramResources hands out. Each table travels as a pointer with a
// count from std::size, so a row added to an array needs no other edit. The tables refer to each
// other by id or by address: the menu and the accelerator share ID_SCREENMODE, and the version
// dialog shows the icon IDI_MAINICON. A table must therefore be defined before the one that points
// to it.
const plat::StringResource kStrings[] = {
    {IDS_CLASSNAME, "Sunpetal3Tallowmere"},
    {IDS_TITLE, "Sunpetal3 タロウミア"},
    {IDS_MUTEXNAME, "Sunpetal3Tallowmere"},
};

// Row order builds the tree: a row of depth 0 opens a popup and the rows of depth 1 after it are
// its entries. The key names in the captions are only text; Alt+Enter works through kAccel.
const plat::MenuItemResource kMenuItems[] = {
    {0, MF_POPUP, "ファイル(&F)", 0},
    {1, MF_STRING, "タイトル画面へ戻る(&R)", ID_RETURNTITLE},
    {1, MF_SEPARATOR, "", 0},
    {1, MF_STRING, "終了(&X) Alt+F4", ID_EXIT},
    {0, MF_POPUP, "設定(&C)", 0},
    {1, MF_STRING, "スクリーンモード切り替え(&T) Alt+Enter", ID_SCREENMODE},
    {1, MF_STRING, "システム環境設定(&S)", ID_SYSCONFIG},
    {0, MF_POPUP, "ヘルプ(&H)", 0},
    {1, MF_STRING, "バージョン情報(&A)", ID_VERSION},
};
const plat::MenuResource kMenus[] = {{IDR_MENU, kMenuItems, std::size(kMenuItems)}};

// FVIRTKEY makes VK_RETURN a virtual-key code instead of a character, and the row sends the same
// command as the menu entry.
const ACCEL kAccel[] = {{FALT | FVIRTKEY | FNOINVERT, VK_RETURN, ID_SCREENMODE}};
const plat::AcceleratorResource kAccelerators[] = {{IDR_ACCELERATOR, kAccel, std::size(kAccel)}};

// The icon: a sun with petals on a clear ground, one character per pixel.
constexpr char kIconArt[32][33] = {
    "                                ",
    "               oo               ",
    "              oOOo              ",
    "      oo      oOOo      oo      ",
    "     oOOo     oOOo     oOOo     ",
    "     oOOOo     oo     oOOOo     ",
    "      oOOOo          oOOOo      ",
    "       oOOo   ....   oOOo       ",
    "        oo  ........  oo        ",
    "          ............          ",
    "         ..::::::::::..         ",
    "  oooo  ..::::::::::::..  oooo  ",
    " oOOOOo ..::::####::::.. oOOOOo ",
    " oOOOOo .::::######::::. oOOOOo ",
    "  oooo  .:::########:::.  oooo  ",
    "        .:::########:::.        ",
    "        .:::########:::.        ",
    "  oooo  .:::########:::.  oooo  ",
    " oOOOOo .::::######::::. oOOOOo ",
    " oOOOOo ..::::####::::.. oOOOOo ",
    "  oooo  ..::::::::::::..  oooo  ",
    "         ..::::::::::..         ",
    "          ............          ",
    "        oo  ........  oo        ",
    "       oOOo   ....   oOOo       ",
    "      oOOOo          oOOOo      ",
    "     oOOOo     oo     oOOOo     ",
    "     oOOo     oOOo     oOOo     ",
    "      oo      oOOo      oo      ",
    "              oOOo              ",
    "               oo               ",
    "                                ",
};

// Colours are 0xAARRGGBB. Characters without a case, such as the space, get alpha 0 and stay
// transparent.
constexpr uint32_t Colour(char c) {
    switch (c) {
    case 'o': return 0xFFD9822Bu;  // petal rim
    case 'O': return 0xFFF2B950u;  // petal
    case '.': return 0xFFE8A317u;  // sun rim
    case ':': return 0xFFFFD23Fu;  // sun
    case '#': return 0xFFFFF3B0u;  // sun centre
    default: return 0x00000000u;
    }
}

// Pixels run row by row from the top: the first 'o' at y = 1, x = 15 lands at index 47.
constexpr std::array<uint32_t, 32 * 32> MakeIcon() {
    std::array<uint32_t, 32 * 32> px{};
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) px[size_t(y) * 32 + size_t(x)] = Colour(kIconArt[y][x]);
    return px;
}
constexpr std::array<uint32_t, 32 * 32> kIconPixels = MakeIcon();
// Only the side length 32 goes with the pointer, so it must change together with the pixel array.
const plat::IconResource kIcons[] = {{IDI_MAINICON, 32, kIconPixels.data()}};

constexpr DWORD kDialogStyle = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr char kDialogFont[] = "ＭＳ Ｐゴシック";

const plat::DialogItemResource kCommentItems[] = {
    {"EDIT", "", IDC_COMMENT, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 7, 151, 14, 0},
    {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 29, 26, 50, 14, 0},
    {"BUTTON", "ｷｬﾝｾﾙ", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 85, 26, 50, 14, 0},
};
// Texts that no code addresses have id -1. The button ends at 134 + 50 = 184 and 66 + 14 = 80,
// which leaves a margin of 7 inside the 191 by 87 dialog.
const plat::DialogItemResource kVersionItems[] = {
    {"STATIC", "", -1, SS_ICON, 7, 7, 20, 20, IDI_MAINICON},
    {"STATIC", "サンペタル３　タロウミア", -1, SS_LEFT, 32, 7, 152, 8, 0},
    {"STATIC", "version 1.01", -1, SS_LEFT, 32, 22, 152, 8, 0},
    {"STATIC", "制作　Palvesk", -1, SS_LEFT, 32, 35, 152, 8, 0},
    {"STATIC", "Linux 版　Sunpetal3 開発チーム", -1, SS_LEFT, 32, 48, 152, 8, 0},
    {"BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 134, 66, 50, 14, 0},
};
const plat::DialogResource kDialogs[] = {
    {IDD_VERSION, kDialogStyle, 0, 0, 191, 87, "バージョン情報", kDialogFont, 9, kVersionItems, std::size(kVersionItems)},
    {IDD_COMMENT, kDialogStyle, 0, 0, 165, 47, "コメントを入力してください（全角20文字まで）", kDialogFont, 9, kCommentItems,
     std::size(kCommentItems)},
};

const plat::ModuleResources kResources = {
    kStrings, std::size(kStrings), kMenus,  std::size(kMenus),
    kAccelerators, std::size(kAccelerators), kIcons, std::size(kIcons),
    kDialogs, std::size(kDialogs),
};

}  // namespace

const plat::ModuleResources& ProgramResources() { return kResources; }
