#include "Src/setup_game.h"

#include <cstdio>
#include <cstdlib>

#include "Base/Archive.h"
#include "Base/Log.h"
#include "Platform/MSAcm.h"
#include "Platform/Win32.h"
#include "Sound/Sound.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/character.h"
#include "Src/subgrp.h"
#include "Src/appinitialize.h"

namespace {

// ---- the scene slots and the channel tables ----------------------------------------------

int InitializeChannelTables() {
    voicebuf_Initialize();
    sebuf_Initialize();
    bgmbuf_Initialize();
    return 1;
}

// A step of GameInitialize: what it makes and the message shown when that fails.
struct GameStartStep {
    int (*create)();
    const char* failure;  // null: the step cannot fail
};
// Steps run from top to bottom until a row with a null create, so new rows belong above the last
// one.
const GameStartStep kGameStartSteps[] = {
    {CreateSubGrps, "背景バッファの初期化に失敗しました。"},
    {CreateCharacters, "キャラクタバッファの初期化に失敗しました。"},
    {InitializeChannelTables, nullptr},
    {nullptr, nullptr},  // end
};


// ---- the codec driver --------------------------------------------------------------------
constexpr char kVorbisModule[] = "vorbis.acm";
HMODULE g_VorbisModule = nullptr;
HACMDRIVERID g_VorbisDriver = nullptr;

}  // namespace

int GameInitialize() {
    for (const GameStartStep* s = kGameStartSteps; s->create; ++s) {
        if (!s->create()) {
            if (s->failure) AppMessageBox(s->failure, MB_ICONERROR);
            // The first failure ends the start-up; steps that already succeeded are not undone
            // here.
            return 0;
        }
    }
    return 1;
}

void GameCleanup() {
    try {
        REPORT_STEP("GameCleanup", "背景バッファを解放しています。");
        DestroySubGrps();
        REPORT_STEP("GameCleanup", "背景バッファを解放しました。");
        REPORT_STEP("GameCleanup", "キャラクタバッファを解放しています。");
        DestroyCharacters();
        REPORT_STEP("GameCleanup", "キャラクタバッファを解放しました。");
        REPORT_STEP("GameCleanup", "ボイスバッファを解放しています。");
        voicebuf_Cleanup();
        REPORT_STEP("GameCleanup", "ボイスバッファを解放しました。");
        REPORT_STEP("GameCleanup", "ＳＥバッファを解放しています。");
        sebuf_Cleanup();
        REPORT_STEP("GameCleanup", "ＳＥバッファを解放しました。");
        REPORT_STEP("GameCleanup", "ＢＧＭバッファを解放しています。");
        bgmbuf_Cleanup();
        REPORT_STEP("GameCleanup", "ＢＧＭバッファを解放しました。");
    } catch (...) {
        ReportPrintf("GameCleanup():CleanupApp():例外がスローされました。\n");
    }
}

int SoundInitialize(HWND window) {
    if (!sndInit()) return 0;
    const int mask = sndGetDeviceMask();
    // DirectSound is tried only when the device mask offers it; if opening it fails, control falls
    // through to waveOut.
    if ((mask & SND_DEVICE_DSOUND) && sndSelectDevice(window, SND_DEVICE_DSOUND, nullptr)) return 1;
    return sndSelectDevice(window, SND_DEVICE_WAVEOUT, nullptr) ? 1 : 0;
}

void SoundCleanup() { sndTerm(); }

void SetLimitter(int value) {
    SoundOption option{};
    option.mask = 1;
    option.ducking = value;
    sndSetOption(&option);
}

int VorbisAcmInitialize() {
    // A second call returns 0 and leaves the loaded module alone, so 0 alone does not mean that
    // the codec is absent.
    if (g_VorbisModule) return 0;
    g_VorbisModule = LoadLibraryA(kVorbisModule);
    if (!g_VorbisModule) {
        ErrorLogPrintf("vorbis.acm がロードできませんでした。\n");
        return 0;
    }
    FARPROC proc = GetProcAddress(g_VorbisModule, "DriverProc");
    HACMDRIVERID id = nullptr;
    // The driver is added as a function inside the module, so the module has to stay loaded while
    // the driver is registered. On failure the handle is cleared as well, which lets a later call
    // try again.
    if (!proc || acmDriverAdd(&id, reinterpret_cast<HINSTANCE>(g_VorbisModule), reinterpret_cast<LPARAM>(proc), 0,
                              ACM_DRIVERADDF_FUNCTION | ACM_DRIVERADDF_GLOBAL) != MMSYSERR_NOERROR) {
        ErrorLogPrintf("vorbis.acm のドライバ追加に失敗しました。\n");
        FreeLibrary(g_VorbisModule);
        g_VorbisModule = nullptr;
        return 0;
    }
    g_VorbisDriver = id;
    return 1;
}

void VorbisAcmCleanup() {
    // The driver is removed before the module is unloaded, because its procedure lives in that
    // module.
    if (g_VorbisDriver) acmDriverRemove(g_VorbisDriver, 0);
    g_VorbisDriver = nullptr;
    if (g_VorbisModule) FreeLibrary(g_VorbisModule);
    g_VorbisModule = nullptr;
}

int LoadWaveFromArchive(CArchive* archive, const char* name, void** block, DWORD* size) {
    // The outputs are cleared before the arguments are checked, so a caller sees null and 0 after
    // any failure.
    if (block) *block = nullptr;
    if (size) *size = 0;
    if (!archive || !name || !block || !size) return 0;
    char entry[ARCHIVE_NAME_SIZE];
    const int n = std::snprintf(entry, sizeof entry, "%s.wav", name);
    if (n < 0 || size_t(n) >= sizeof entry) return 0;  // no entry name is that long
    FILE* file = nullptr;
    DWORD length = 0;
    if (!archive->Find(entry, &file, &length)) return 0;
    // malloc(0) may return null, which would look like a lack of memory; asking for one byte lets
    // an empty entry succeed with size 0.
    void* data = std::malloc(length ? length : 1);
    if (!data) return 0;
    if (length && std::fread(data, 1, length, file) != length) {
        std::free(data);
        return 0;
    }
    *block = data;
    *size = length;
    return 1;
}
