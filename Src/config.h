// The two settings files in the Save folder: SYSCONFIG.INI (display mode, drawing mode,
// particle amount; edited by the separate settings program) and CONFIG.INI (the player's
// settings from the config screen). Read once at start-up, written back at shutdown.
//
// Integers are read with the sentinel -1: a key that is missing or holds -1 ends the read
// with 0, and the caller then falls back to the defaults of the whole file. The switches of
// CONFIG.INI are stored as "TRUE" or "FALSE" and held as 1 or 0.
#pragma once

#include <cstddef>
#include <cstdint>

struct SysConfigData {
    int32_t ScreenMode;  // 0 window, 1 full screen
    int32_t DrawMode;    // 0 Direct3D, 1 2D emulation
    int32_t Particle;    // 0 all, 1 75 %, 2 50 %, 3 25 % of the particles a script asks for
};

// In the order of the keys in the file.
struct ConfigData {
    int32_t NormalTextSpeed;
    int32_t NormalEffectSpeed;
    int32_t AutoTextSpeed;
    int32_t AutoEffectSpeed;
    int32_t AutoChangeSpeed;  // ms an auto-mode page stays
    int32_t RgbTextLook;      // colour of text read before, 0x00BBGGRR
    int32_t SkipNoLook;       // switch
    int32_t SkipSelectAfter;  // switch
    int32_t VolumeVOICE;
    int32_t VolumeSE;
    int32_t VolumeBGM;
    int32_t Limitter;         // switch: music lowered under the voice
    int32_t SaveFolder;
    int32_t SaveSelect;
    int32_t SaveSelectTop;
    int32_t LoadFolder;
    int32_t LoadSelect;
    int32_t LoadSelectTop;
};
static_assert(sizeof(SysConfigData) == 3 * 4 && sizeof(ConfigData) == 18 * 4);

extern SysConfigData g_SysConfig;
extern ConfigData g_Config;

// "<current directory>\Save" and, with a name, "<current directory>\Save\<name>"; false
// when the current directory is longer than 260 characters or the path does not fit.
bool SavePath(const char* name, char* out, size_t size);
// Makes sure the Save folder exists, then gives the file's path as SavePath does.
bool PrepareSavePath(const char* name, char* path, size_t size);

// Each takes the file name without folder; the file is "<current directory>\Save\<name>".
void SysConfigDefault();
int SysConfigLoad(const char* name);  // 1 when all three keys were read
int SysConfigSave(const char* name);  // makes the Save folder; 1 when all keys were written
void ConfigDefault();
int ConfigLoad(const char* name);     // 1 when all eighteen keys were read
int ConfigSave(const char* name);
