// The image unlock flags: which pictures the player has seen, over all plays. The pictures
// that can be unlocked are the PNG names among the strings of the compiled script "extra";
// each has one number (0: not seen), keyed by its upper-case file name ("EV01.PNG"). They
// are kept in SYSCONFIG.INI, section flag, as one line "val=" and the list "NAME=value,"
// of the nonzero ones packed into kana, six bits a character.
#pragma once

#include <cstddef>

#include "Script/arc.h"
#include "Src/textscript.h"

class CExtraFlags : public CNumberDictionary {
public:
    // Reads the key set from the strings of the compiled script scriptName in the archive;
    // every value 0. A script that cannot be run leaves the set empty.
    CExtraFlags(ArcHandle* archive, const char* scriptName);

    // The name loses its folder; another extension than ".png" becomes ".png"; upper case.
    // A name outside the key set changes nothing.
    void Set(const char* imageName, int value);
    // The name loses its folder and keeps its extension; upper case. 0 for a name outside
    // the key set.
    int Get(const char* imageName) const;

    // The INI file is taken from the Save folder of the current directory. Load: 1 when a
    // "val" line was found and decoded. Save: 1 when the section was written; with an empty
    // key set it writes nothing and leaves the section as the file holds it.
    int Load(const char* iniName);
    int Save(const char* iniName) const;
};

// The kana codec: 0 after writing a NUL (nothing at all for an empty source). The
// destination must hold 2 bytes per 6 source bits and the NUL (EncodeFlagText) or one byte
// per 6 bits of packed text and the NUL (DecodeFlagText); destSize bounds both.
int EncodeFlagText(char* dest, size_t destSize, const char* source);
int DecodeFlagText(char* dest, size_t destSize, const char* packed);
