// The Japanese Gothic face that scripts/install-deps installs, for the tools that draw text
// (the font sheets and the demo's lettering).
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

// The file of the Japanese Gothic face, through fontconfig; empty when there is none.
inline std::string FindGothicFace() {
    std::string file;
    if (!FcInit()) return file;
    const char* patterns[] = {"IPAGothic:lang=ja", ":lang=ja:spacing=mono", ":lang=ja"};
    for (const char* text : patterns) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(text));
        if (!pattern) continue;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match) continue;
        FcChar8* path = nullptr;
        FcBool hasJapanese = FcFalse;
        FcLangSet* langs = nullptr;
        if (FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch && langs) {
            hasJapanese = FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
        }
        if (hasJapanese && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
        if (!file.empty()) break;
    }
    FcFini();  // the face is opened by its file from here on
    return file;
}

