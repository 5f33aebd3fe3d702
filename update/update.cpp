// The updater: finds the folder the game is installed in and copies the update's files
// (the working directory's contents) over it, talking to the player through message boxes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Command.h"
#include "Platform/ShellApi.h"
#include "Platform/Win32.h"
#include "Platform/WinReg.h"

namespace {

const char kCaption[] = "Sunpetal3 Update ver 1.01";
const size_t kCommandSize = 4096;

int Ask(const char* text) { return MessageBoxA(nullptr, text, kCaption, MB_OKCANCEL); }
void Tell(const char* text) { MessageBoxA(nullptr, text, kCaption, MB_OK); }

bool ReadRegistryString(const char* maker, const char* product, const char* valueName, char* out, DWORD size) {
    char keyName[512];
    std::snprintf(keyName, sizeof keyName, "Software\\%s\\%s", maker, product);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD got = size;
    LSTATUS rc = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(out), &got);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

int CALLBACK BrowseCallbackProc(HWND hwnd, UINT message, LPARAM /*lParam*/, LPARAM data) {
    if (message == BFFM_INITIALIZED) SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

bool ChooseFolder(HWND owner, const char* initial, const char* title, char* out, size_t size) {
    char display[MAX_PATH];
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;
    info.pszDisplayName = display;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallbackProc;
    info.lParam = reinterpret_cast<LPARAM>(initial);
    PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info);
    if (!list) return false;
    char path[MAX_PATH] = "";
    // A folder that has no file-system path of at most MAX_PATH bytes is no choice at all.
    const bool chosen = SHGetPathFromIDListA(list, path) != FALSE;
    IMalloc* shellMalloc = nullptr;
    if (SUCCEEDED(SHGetMalloc(&shellMalloc)) && shellMalloc) {
        shellMalloc->Free(list);
        shellMalloc->Release();
    }
    if (!chosen) return false;
    std::strncpy(out, path, size);
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char installPath[MAX_PATH] = "";
    bool found = ReadRegistryString("Palvesk", "Sunpetal3", "path", installPath, sizeof installPath);
    // A value that fills the buffer has no room for its end: the path is cut to fit.
    installPath[sizeof installPath - 1] = '\0';
    if (!found) {
        if (Ask("インストール情報が取得できませんでした。\nOKを押してSunpetal3をインストールしたフォルダを選択して下さい。") != IDOK ||
            !ChooseFolder(nullptr, "", "Sunpetal3をインストールしたフォルダを選択して下さい。", installPath, sizeof installPath)) {
            Tell("インストール先が見つかりません。\nアップデートを中断します。");
            return 0;
        }
        installPath[sizeof installPath - 1] = '\0';
    }

    // The longest path (259 bytes) and the fixed text always fit.
    char confirmation[MAX_PATH + 64];
    std::snprintf(confirmation, sizeof confirmation, "アップデートを実行します。\nアップデート先：%s\n", installPath);
    if (Ask(confirmation) != IDOK) {
        Tell("アップデートを中断します。");
        return 0;
    }

    // Kept until the program ends (held here so that it stays reachable until then).
    static char* command = nullptr;
    command = static_cast<char*>(std::malloc(kCommandSize));
    if (!command) {
        Tell("メモリが確保できませんでした。\nWindowsのメモリ設定をご確認下さい。\nアップデートを中断します。");
        return 0;
    }
    // The command as it reads; it runs with the install path as one argument of its own, so
    // that no character of the path can change what runs.
    std::snprintf(command, kCommandSize, "xcopy *.* \"%s\" /E /C /F /H /R /Y", installPath);
    std::printf("%s\n", command);
    std::fflush(stdout);
    int code = plat::RunCommand({"xcopy", "*.*", installPath, "/E", "/C", "/F", "/H", "/R", "/Y"});
    if (code == 0)
        Tell("アップデートが完了しました。");
    else
        Tell("コマンドを実行できませんでした。\nアップデートを中断します。");
    return 0;
}
