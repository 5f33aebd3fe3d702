#include "Src/extraflags.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Platform/Crt.h"
#include "Platform/Encoding.h"
#include "Platform/Win32.h"
#include "Script/yx.h"
#include "Src/config.h"

namespace {

// The codec's 64 characters: hiragana ぁ (0x829F) to み (0x82DD) and one more, in code order.
// Any 64 distinct two-byte characters would do, as long as both directions use the same.
struct KanaTable {
    char bytes[129];
    KanaTable() {
        for (int n = 0; n < 64; ++n) {
            bytes[n * 2] = char(0x82);
            bytes[n * 2 + 1] = char(0x9F + n);
        }
        bytes[128] = '\0';
    }
    // The value of a two-byte character: its position in the table, -1 when it is not there.
    int Find(unsigned char lead, unsigned char trail) const {
        for (int n = 0; n < 64; ++n)
            if (uint8_t(bytes[n * 2]) == lead && uint8_t(bytes[n * 2 + 1]) == trail) return n;
        return -1;
    }
};
const KanaTable kKana;

constexpr size_t kListSize = 64 * 1024;     // the list text, "NAME=value," items
constexpr size_t kSectionSize = 128 * 1024;  // "val=" and the packed list
constexpr size_t kNameMax = 259;             // the longest image name an item may carry

// Upper case for the ASCII letters, leaving the second byte of a Shift-JIS character alone.
std::string Upper(const std::string& s) {
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = uint8_t(out[i]);
        if (plat::IsCp932LeadByte(c) && i + 1 < out.size()) {
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            out[i] = char(c - 'a' + 'A');
        }
    }
    return out;
}

// The file name and extension of a path, and whether it had a folder.
void SplitName(const char* path, std::string* name, std::string* ext, bool* hasFolder) {
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], fext[_MAX_EXT];
    _splitpath(path ? path : "", drive, dir, fname, fext);
    *name = fname;
    *ext = fext;
    if (hasFolder) *hasFolder = drive[0] != '\0' || dir[0] != '\0';
}

}  // namespace

CExtraFlags::CExtraFlags(ArcHandle* archive, const char* scriptName) {
    const int size = yxGetWorkSize(1);
    if (size <= 0) return;
    uint64_t* work = new (std::nothrow) uint64_t[size_t(size) / sizeof(uint64_t) + 1];
    if (!work) return;
    if (ScriptVm* vm = yxInit(work, archive, 1)) {
        if (yxRun(vm, scriptName, scriptName, nullptr, nullptr) == 0) {
            const int count = yxGetStringCount(vm);
            for (int i = 0; i < count; ++i) {
                char text[260];
                if (yxGetString(vm, i, text, sizeof text) <= 0) continue;
                std::string name, ext;
                bool hasFolder = false;
                SplitName(text, &name, &ext, &hasFolder);
                if (hasFolder || _stricmp(ext.c_str(), ".png") != 0) continue;
                m_entries.emplace(Upper(name + ext), 0);  // a key already there keeps its value
            }
        }
        yxTerm(vm);
    }
    delete[] work;
}

void CExtraFlags::Set(const char* imageName, int value) {
    std::string name, ext;
    SplitName(imageName, &name, &ext, nullptr);
    if (_stricmp(ext.c_str(), ".png") != 0) ext = ".png";
    auto it = m_entries.find(Upper(name + ext));
    if (it != m_entries.end()) it->second = value;
}

int CExtraFlags::Get(const char* imageName) const {
    std::string name, ext;
    SplitName(imageName, &name, &ext, nullptr);
    auto it = m_entries.find(Upper(name + ext));
    return it != m_entries.end() ? it->second : 0;
}

int CExtraFlags::Load(const char* iniName) {
    char path[MAX_PATH * 2];
    struct _stat st;
    if (!iniName || !SavePath(iniName, path, sizeof path) || _stat(path, &st) != 0 || st.st_size <= 0) return 0;
    const size_t fileSize = size_t(st.st_size);
    if (fileSize > 16 * 1024 * 1024) return 0;  // not a settings file
    std::vector<char> section;
    std::vector<char> decoded;
    try {
        section.assign(fileSize + 2, '\0');
        decoded.assign(fileSize * 2 + 1, '\0');
    } catch (const std::bad_alloc&) {
        return 0;
    }
    GetPrivateProfileSectionA("flag", section.data(), DWORD(section.size()), path);
    // The first line: "val=" and the packed text.
    const char* line = section.data();
    const char* equals = std::strchr(line, '=');
    if (!equals || equals - line != 3 || _strnicmp(line, "val", 3) != 0) return 0;
    if (!equals[1]) return 0;
    DecodeFlagText(decoded.data(), decoded.size(), equals + 1);
    for (const char* item = decoded.data(); *item;) {
        const char* end = std::strchr(item, ',');
        const size_t length = end ? size_t(end - item) : std::strlen(item);
        const std::string text(item, length);
        const size_t at = text.find('=');
        if (at != std::string::npos && at <= kNameMax) Set(text.substr(0, at).c_str(), std::atoi(text.c_str() + at + 1));
        if (!end) break;
        item = end + 1;
    }
    return 1;
}

int CExtraFlags::Save(const char* iniName) const {
    // Without a key set (the script "extra" missing or unreadable) these flags know nothing
    // of the pictures: writing "val=" would erase every unlock the file holds.
    if (m_entries.empty()) return 0;
    char path[MAX_PATH * 2];
    if (!iniName || !SavePath(iniName, path, sizeof path)) return 0;
    std::string list;
    for (const auto& [key, value] : m_entries) {
        if (value == 0) continue;
        char item[kNameMax + 16];
        std::snprintf(item, sizeof item, "%s=%d,", key.c_str(), value);
        list += item;
        if (list.size() >= kListSize) return 0;  // more than the list may hold: keep the file as it is
    }
    std::vector<char> lines;
    try {
        lines.assign(kSectionSize, '\0');
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(lines.data(), "val=", 4);
    // Two bytes per six bits, the NUL, and the section's second NUL must fit.
    if (!list.empty() && (list.size() * 8 + 5) / 6 * 2 + 4 + 2 > kSectionSize) return 0;
    EncodeFlagText(lines.data() + 4, kSectionSize - 5, list.c_str());
    return WritePrivateProfileSectionA("flag", lines.data(), path) ? 1 : 0;
}

int EncodeFlagText(char* dest, size_t destSize, const char* source) {
    if (!dest || !source || !*source) return 0;
    size_t out = 0, next = 0;
    uint32_t bits = 0;
    int held = 0;
    for (;;) {
        while (held < 6) {
            bits = bits << 8 | uint8_t(source[next++]);
            held += 8;
        }
        if (out + 3 > destSize) break;  // no room for one more character and the NUL
        const int value = int(bits >> (held - 6)) & 63;
        held -= 6;
        bits &= (1u << held) - 1;
        dest[out++] = kKana.bytes[value * 2];
        dest[out++] = kKana.bytes[value * 2 + 1];
        // The run that took the last byte is the last one: its remaining low bits are lost.
        if (source[next] == '\0') break;
    }
    dest[out] = '\0';
    return 0;
}

int DecodeFlagText(char* dest, size_t destSize, const char* packed) {
    if (!dest || !packed || !*packed || destSize == 0) return 0;
    size_t out = 0;
    uint32_t bits = 0;
    int held = 0;
    bool complete = true;
    for (const char* p = packed; *p; p += 2) {
        const int value = p[1] ? kKana.Find(uint8_t(p[0]), uint8_t(p[1])) : -1;
        if (value < 0) {
            complete = false;  // a character outside the table ends the text here
            break;
        }
        bits = bits << 6 | uint32_t(value);
        held += 6;
        if (held >= 8) {
            if (out + 1 >= destSize) break;
            held -= 8;
            dest[out++] = char(bits >> held);
            bits &= (1u << held) - 1;
        }
    }
    // The last byte that the packed text began is completed with zero bits.
    if (complete && held > 0 && out + 1 < destSize) dest[out++] = char(bits << (8 - held));
    dest[out] = '\0';
    return 0;
}
