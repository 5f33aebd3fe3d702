// The current user's registry hive as a text file of our own (the format is described in
// WinReg.h). The file is read when a key is opened, so that a value written by an installer
// in between is seen.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Encoding.h"
#include "Platform/WinBase.h"
#include "Platform/WinReg.h"

namespace {

// Serves read-only registry calls from a text file. Opening a key parses the file into a snapshot
// of that key's values, queries read the snapshot, and closing frees it. The handle given out is
// the snapshot's address, and it is looked up in the set of open keys, under the lock, before it
// is followed. The file holds UTF-8 while callers speak code page 932, so names are converted on
// the way in and strings while parsing.
struct Value {
    DWORD type = REG_NONE;
    // Exactly what a query copies out: REG_SZ carries its closing zero byte, REG_DWORD is four
    // bytes, low byte first.
    std::vector<BYTE> bytes;
};

struct OpenKey {
    std::map<std::string, Value> values;  // by lower-case name
};

std::mutex g_lock;
std::set<OpenKey*> g_open;

std::string Lower(std::string s) {
    // Only ASCII letters change. The text is UTF-8 here, where bytes of longer characters are 0x80
    // or above, so none is mistaken for a letter.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Both separators are accepted, repeated ones and those at the ends mean nothing.
std::string NormalKey(const std::string& s) {
    std::string out;
    // "/Software//Foo/" becomes "software\foo": the leading separator meets an empty result, the
    // doubled one a result already ending in '\', and the last is popped below.
    for (char c : s) {
        if (c == '/' || c == '\\') {
            if (!out.empty() && out.back() != '\\') out += '\\';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return Lower(out);
}

// The first variable that is set and not empty decides. With none of them the path is empty and
// LoadKey finds no key.
std::string HiveFile() {
    if (const char* f = std::getenv("SP_REGISTRY_FILE"); f && *f) return f;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/sunpetal3/registry";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/sunpetal3/registry";
    return std::string();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseValue(const std::string& text, Value* v) {
    if (text.rfind("hex:", 0) == 0) {
        v->type = REG_BINARY;
        std::string t = text.substr(4);
        size_t i = 0;
        // Commas and blanks between pairs are optional, but each byte needs two digits: "0A,ff"
        // gives 10 and 255, while "1,2" fails because ',' is no digit.
        while (i < t.size()) {
            while (i < t.size() && (t[i] == ',' || t[i] == ' ')) ++i;
            if (i >= t.size()) break;
            int hi = HexDigit(t[i]);
            int lo = i + 1 < t.size() ? HexDigit(t[i + 1]) : -1;
            if (hi < 0 || lo < 0) return false;
            v->bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
            i += 2;
        }
        return true;
    }
    if (text.rfind("dword:", 0) == 0) {
        std::string t = text.substr(6);
        // Eight hex digits fill 32 bits, so the sum below cannot overflow. "1F" gives 31, stored
        // as 1F 00 00 00.
        if (t.empty() || t.size() > 8) return false;
        uint32_t n = 0;
        for (char c : t) {
            int d = HexDigit(c);
            if (d < 0) return false;
            n = n * 16 + static_cast<uint32_t>(d);
        }
        v->type = REG_DWORD;
        for (int i = 0; i < 4; ++i) v->bytes.push_back(static_cast<BYTE>(n >> (8 * i)));
        return true;
    }
    v->type = REG_SZ;
    std::string cp = plat::Utf8ToCp932(text);
    v->bytes.assign(cp.begin(), cp.end());
    v->bytes.push_back(0);
    return true;
}

// The values of one key, or false when the file or the key is missing.
bool LoadKey(const std::string& wanted, OpenKey* key) {
    std::string path = HiveFile();
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bool found = false, inside = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[') {
            size_t close = t.rfind(']');
            // The comparison is exact, so a section for a subkey does not make its parent exist. A
            // key split over several sections is merged, and a later value of the same name wins.
            inside = close != std::string::npos && NormalKey(Trim(t.substr(1, close - 1))) == wanted;
            found = found || inside;
            continue;
        }
        if (!inside) continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string name = Lower(Trim(t.substr(0, eq)));
        // "@" stands for the key's default value, which callers ask for with a null or empty name.
        if (name == "@") name.clear();
        Value v;
        // A value line that does not parse is left out as if it were not there.
        if (ParseValue(Trim(t.substr(eq + 1)), &v)) key->values[name] = std::move(v);
    }
    return found;
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM access, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (key != HKEY_CURRENT_USER) return ERROR_FILE_NOT_FOUND;
    if (access & ~static_cast<REGSAM>(KEY_READ)) return ERROR_ACCESS_DENIED;
    auto* k = new OpenKey;
    // Conversion comes before normalising, because the second byte of a code page 932 character
    // can equal '\' or a capital letter.
    if (!LoadKey(NormalKey(plat::Cp932ToUtf8(subKey ? subKey : "")), k)) {
        delete k;
        return ERROR_FILE_NOT_FOUND;
    }
    std::lock_guard<std::mutex> g(g_lock);
    g_open.insert(k);
    *result = reinterpret_cast<HKEY>(k);
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data,
                         LPDWORD size) {
    std::lock_guard<std::mutex> g(g_lock);
    auto* k = reinterpret_cast<OpenKey*>(key);
    if (!g_open.count(k)) return ERROR_INVALID_HANDLE;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    auto it = k->values.find(Lower(plat::Cp932ToUtf8(valueName ? valueName : "")));
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& v = it->second;
    if (type) *type = v.type;
    DWORD need = static_cast<DWORD>(v.bytes.size());
    if (!size) return ERROR_SUCCESS;
    // The caller's room must be read before the needed size overwrites it. A five-byte string with
    // room for four returns ERROR_MORE_DATA, copies nothing and leaves 5 in *size.
    DWORD room = *size;
    *size = need;
    if (!data) return ERROR_SUCCESS;
    if (room < need) return ERROR_MORE_DATA;
    if (need) std::memcpy(data, v.bytes.data(), need);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    std::lock_guard<std::mutex> g(g_lock);
    auto* k = reinterpret_cast<OpenKey*>(key);
    // Erasing both checks the handle and withdraws it; the lock is held through the delete, so no
    // query can still be reading the values.
    if (!g_open.erase(k)) return ERROR_INVALID_HANDLE;
    delete k;
    return ERROR_SUCCESS;
}
