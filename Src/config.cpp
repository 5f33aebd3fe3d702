/*
 * Loads, saves and resets two groups of settings, each a global struct mirrored in an INI file.
 * Two tables pair key names with struct fields and the loops over them do the work, so a new
 * setting needs both a field and a row. Loading writes straight into the globals and stops at the
 * first unusable key, so after a 0 the struct may be half new until the matching default function
 * resets it.
 */
#include "Src/config.h"

#include <cstdio>
#include <cstring>

#include "Base/SystemHelpers.h"
#include "Platform/Win32.h"

SysConfigData g_SysConfig;
ConfigData g_Config;

namespace {

const char kSysSection[] = "SYSCONFIG";
const char kSection[] = "CONFIG";

struct Key {
    const char* name;
    int32_t ConfigData::*field;
    int32_t defaultValue;
    bool isSwitch;
};

// No integer setting may use -1, since ConfigLoad takes it as missing. The RgbTextLook default
// 10053171 is 0x00996633: blue 0x99, green 0x66, red 0x33.
const Key kConfigKeys[] = {
    {"NormalTextSpeed", &ConfigData::NormalTextSpeed, 2, false},
    {"NormalEffectSpeed", &ConfigData::NormalEffectSpeed, 2, false},
    {"AutoTextSpeed", &ConfigData::AutoTextSpeed, 2, false},
    {"AutoEffectSpeed", &ConfigData::AutoEffectSpeed, 2, false},
    {"AutoChangeSpeed", &ConfigData::AutoChangeSpeed, 2000, false},
    {"RgbTextLook", &ConfigData::RgbTextLook, 10053171, false},
    {"SkipNoLook", &ConfigData::SkipNoLook, 0, true},
    {"SkipSelectAfter", &ConfigData::SkipSelectAfter, 0, true},
    {"VolumeVOICE", &ConfigData::VolumeVOICE, 70, false},
    {"VolumeSE", &ConfigData::VolumeSE, 70, false},
    {"VolumeBGM", &ConfigData::VolumeBGM, 70, false},
    {"Limitter", &ConfigData::Limitter, 0, true},
    {"SaveFolder", &ConfigData::SaveFolder, 1146, false},
    {"SaveSelect", &ConfigData::SaveSelect, 0, false},
    {"SaveSelectTop", &ConfigData::SaveSelectTop, 0, false},
    {"LoadFolder", &ConfigData::LoadFolder, 1146, false},
    {"LoadSelect", &ConfigData::LoadSelect, 0, false},
    {"LoadSelectTop", &ConfigData::LoadSelectTop, 0, false},
};
// Together with the size check in config.h this catches a field added without its row.
static_assert(sizeof kConfigKeys / sizeof kConfigKeys[0] == 18);

struct SysKey {
    const char* name;
    int32_t SysConfigData::*field;
};

const SysKey kSysKeys[] = {
    {"ScreenMode", &SysConfigData::ScreenMode},
    {"DrawMode", &SysConfigData::DrawMode},
    {"Particle", &SysConfigData::Particle},
};

}  // namespace

bool SavePath(const char* name, char* out, size_t size) {
    char current[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof current, current);
    // The call returns the length without the terminator, or the needed size if the buffer is too
    // small. A path of 260 characters just fits; one of 261 returns 262 and is refused.
    if (n == 0 || n > MAX_PATH) return false;
    int written = name ? std::snprintf(out, size, "%s\\Save\\%s", current, name)
                       : std::snprintf(out, size, "%s\\Save", current);
    // snprintf returns the length the full text would have, so a result equal to size already
    // means a cut path.
    return written > 0 && size_t(written) < size;
}

bool PrepareSavePath(const char* name, char* path, size_t size) {
    char folder[MAX_PATH * 2];
    return name && SavePath(nullptr, folder, sizeof folder) && MakeDirectory(folder) &&
           SavePath(name, path, size);
}

void SysConfigDefault() {
    g_SysConfig.ScreenMode = 0;
    g_SysConfig.DrawMode = 0;
    g_SysConfig.Particle = 0;
}

int SysConfigLoad(const char* name) {
    char path[MAX_PATH * 2];
    if (!name || !SavePath(name, path, sizeof path)) return 0;
    for (const SysKey& k : kSysKeys) {
        int32_t v = int32_t(GetPrivateProfileIntA(kSysSection, k.name, -1, path));
        // If only Particle is missing, ScreenMode and DrawMode are already stored when this
        // returns 0.
        if (v == -1) return 0;
        g_SysConfig.*k.field = v;
    }
    return 1;
}

int SysConfigSave(const char* name) {
    char path[MAX_PATH * 2];
    if (!PrepareSavePath(name, path, sizeof path)) return 0;
    for (const SysKey& k : kSysKeys) {
        char value[16];
        std::snprintf(value, sizeof value, "%d", int(g_SysConfig.*k.field));
        if (!WritePrivateProfileStringA(kSysSection, k.name, value, path)) return 0;
    }
    return 1;
}

void ConfigDefault() {
    for (const Key& k : kConfigKeys) g_Config.*k.field = k.defaultValue;
}

int ConfigLoad(const char* name) {
    char path[MAX_PATH * 2];
    if (!name || !SavePath(name, path, sizeof path)) return 0;
    for (const Key& k : kConfigKeys) {
        if (k.isSwitch) {
            char text[MAX_PATH];
            // Text has no -1 to signal a gap, so a missing or empty switch shows as length 0.
            if (GetPrivateProfileStringA(kSection, k.name, "", text, sizeof text, path) == 0) return 0;
            // The comparison is exact: "true" or "1" counts as off.
            g_Config.*k.field = std::strcmp(text, "TRUE") == 0 ? 1 : 0;
        } else {
            int32_t v = int32_t(GetPrivateProfileIntA(kSection, k.name, -1, path));
            if (v == -1) return 0;
            g_Config.*k.field = v;
        }
    }
    return 1;
}

int ConfigSave(const char* name) {
    char path[MAX_PATH * 2];
    if (!PrepareSavePath(name, path, sizeof path)) return 0;
    for (const Key& k : kConfigKeys) {
        char value[16];
        if (k.isSwitch) {
            // Any non-zero value is saved as TRUE and comes back as 1.
            std::snprintf(value, sizeof value, "%s", g_Config.*k.field ? "TRUE" : "FALSE");
        } else {
            std::snprintf(value, sizeof value, "%d", int(g_Config.*k.field));
        }
        if (!WritePrivateProfileStringA(kSection, k.name, value, path)) return 0;
    }
    return 1;
}
