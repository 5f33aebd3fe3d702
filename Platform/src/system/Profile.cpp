// The profile (INI) functions. Each call reads the file afresh; a write rebuilds it line
// by line, touching only the lines it changes, and replaces it safely.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/FileUtil.h"
#include "Platform/Path.h"
#include "Platform/WinBase.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the argument's storage, so that text must outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, independent of the locale; bytes from 0x80 up must match exactly.
int Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold((unsigned char)a[i]) != Fold((unsigned char)b[i])) return false;
    }
    return true;
}

// What one line of the file is.
struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // after the first '=', trimmed
};

// Name and value are views into text, so they hold only while that line is unchanged. " Volume =
// 80 " gives a Key with name "Volume" and value "80". Only the first '=' splits, so a value may
// contain more of them.
Line Classify(std::string_view text) {
    Line l;
    std::string_view t = Trim(text);
    if (t.empty()) return l;
    if (t.front() == '[') {
        size_t close = t.find(']');
        l.kind = Line::Section;
        // Text after ']' is ignored: "[ Video ] x" names "Video". Without a ']' the rest of the
        // line is the name.
        l.name = Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return l;
    }
    l.kind = Line::Key;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        // A line without '=' is still a key, with an empty value.
        l.name = t;
    } else {
        l.name = Trim(t.substr(0, eq));
        l.value = Trim(t.substr(eq + 1));
    }
    return l;
}

// The file as a list of lines without their line endings. The search methods return indexes into
// that list, which hold only until a line is inserted or erased before them. Load appends to the
// list, so each call works on a new object.
class IniFile {
public:
    // Reads the file; false when it cannot be read (a missing file reads as empty).
    bool Load(const char* fileName) {
        if (!fileName) return false;
        std::ifstream in(plat::ResolvePath(fileName), std::ios::binary);
        if (!in) return false;
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t lf = all.find('\n');
        // The first line ending found sets the one that Store writes after every line. A file
        // without any keeps the CRLF default.
        if (lf != std::string::npos) eol_ = (lf > 0 && all[lf - 1] == '\r') ? "\r\n" : "\n";
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            // A last line without a newline is still taken; start then passes the end and the loop
            // stops. A final newline adds no extra empty line.
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.push_back(std::move(line));
            start = end + 1;
        }
        return true;
    }

    bool Store(const char* fileName) const {
        std::string out;
        for (const std::string& l : lines_) out += l + eol_;
        return plat::ReplaceFileContents(fileName, out.data(), out.size());
    }

    // The first section of that name: its header line and the end of its lines; false when absent.
    bool FindSection(std::string_view name, size_t& header, size_t& end) const {
        for (size_t i = 0; i < lines_.size(); ++i) {
            Line l = Classify(lines_[i]);
            if (l.kind == Line::Section && SameName(l.name, name)) {
                // The section is the range from header up to, but not including, end. For "[A]",
                // "x=1", "", "[B]" a search for A gives 0 and 3, so the blank line belongs to A.
                header = i;
                end = i + 1;
                while (end < lines_.size() && Classify(lines_[end]).kind != Line::Section) ++end;
                return true;
            }
        }
        return false;
    }

    // The line of the key within the section's lines, or npos.
    size_t FindKey(size_t header, size_t end, std::string_view key) const {
        for (size_t i = header + 1; i < end; ++i) {
            Line l = Classify(lines_[i]);
            // With duplicate keys the first one counts, for reading, replacing and deleting alike.
            if (l.kind == Line::Key && SameName(l.name, key)) return i;
        }
        return std::string::npos;
    }

    // Where a new line of the section goes: after its last non-blank line.
    size_t InsertPoint(size_t header, size_t end) const {
        // For "[A]", "x=1", "" with end 3 this gives 2, so a new key lands before the blank line
        // that separates the sections. It stops just below the header when the section has no
        // other text.
        size_t at = end;
        while (at > header + 1 && Trim(lines_[at - 1]).empty()) --at;
        return at;
    }

    size_t AddSection(std::string_view name) {
        lines_.push_back("[" + std::string(name) + "]");
        return lines_.size() - 1;
    }

    std::vector<std::string>& lines() { return lines_; }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    std::string eol_ = "\r\n";
};

// Removes one pair of equal quotes. Text with differing quotes, or a single quote character alone,
// stays as it is.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// Copies one string; the count copied without the terminator.
DWORD CopyString(std::string_view s, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    // One byte is kept for the terminator: "hello" into a buffer of 4 becomes "hel" and returns 3.
    size_t n = s.size() < size - 1 ? s.size() : size - 1;
    if (n) std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    return DWORD(n);
}

// Copies a list of strings, each NUL-terminated, ended by a second NUL. A list that does not
// fit is cut (the last string cut short) and the result is size - 2.
DWORD CopyList(const std::vector<std::string_view>& items, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    size_t at = 0;
    for (std::string_view item : items) {
        // The 2 covers this item's NUL and the one that ends the list. With "ab" and "cd" in a
        // buffer of 6, "ab" leaves at = 3, and 3 + 2 + 2 exceeds 6. One byte of "cd" still fits,
        // so the buffer holds "ab", "c" and the ending, and the result is 4.
        if (at + item.size() + 2 > size) {
            size_t fit = at + 2 <= size ? size - 2 - at : 0;
            if (fit) std::memcpy(buffer + at, item.data(), fit);
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            return size - 2;
        }
        if (!item.empty()) std::memcpy(buffer + at, item.data(), item.size());
        at += item.size();
        buffer[at++] = '\0';
    }
    // An empty list is written as two NULs and returns 0, while a list of one empty string returns
    // 1.
    if (at == 0) buffer[at++] = '\0';
    buffer[at] = '\0';
    return DWORD(at == 1 && items.empty() ? 0 : at);
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
    IniFile ini;
    // The result is not checked: a file that cannot be opened leaves no lines, so the lookups
    // below find nothing and the default applies.
    ini.Load(fileName);
    // The entries are views into the lines of ini, so ini must stay alive and unchanged until
    // CopyList has run.
    std::vector<std::string_view> items;
    if (!section) {
        for (const std::string& l : ini.lines()) {
            Line c = Classify(l);
            if (c.kind == Line::Section) items.push_back(c.name);
        }
        return CopyList(items, buffer, size);
    }
    size_t header = 0, end = 0;
    const bool haveSection = ini.FindSection(section, header, end);
    // A null key asks for the names of the section's keys; an absent section gives an empty list,
    // not the default.
    if (!key) {
        for (size_t i = header + 1; haveSection && i < end; ++i) {
            Line c = Classify(ini.lines()[i]);
            if (c.kind == Line::Key) items.push_back(c.name);
        }
        return CopyList(items, buffer, size);
    }
    if (haveSection) {
        size_t at = ini.FindKey(header, end, key);
        // A key that is present with an empty value returns an empty string; the default is only
        // for a missing key or section.
        if (at != std::string::npos) return CopyString(Unquote(Classify(ini.lines()[at]).value), buffer, size);
    }
    // The default loses trailing spaces and tabs, but unlike a stored value it keeps its quotes.
    std::string_view def = defaultValue ? defaultValue : "";
    while (!def.empty() && (def.back() == ' ' || def.back() == '\t')) def.remove_suffix(1);
    return CopyString(def, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key) return UINT(defaultValue);
    IniFile ini;
    ini.Load(fileName);
    size_t header = 0, end = 0;
    if (!ini.FindSection(section, header, end)) return UINT(defaultValue);
    size_t at = ini.FindKey(header, end, key);
    if (at == std::string::npos) return UINT(defaultValue);
    std::string_view v = Unquote(Classify(ini.lines()[at]).value);
    // Here an empty value counts as missing and gives the default, unlike in the string function.
    if (v.empty()) return UINT(defaultValue);
    size_t i = 0;
    bool negative = false;
    if (v[i] == '-' || v[i] == '+') negative = v[i++] == '-';
    // Digits are read up to the first other character, so "12abc" gives 12 and text without
    // leading digits gives 0. Unsigned arithmetic makes overflow wrap modulo 2^32, and "-5"
    // returns 4294967291, which is -5 again when read as an INT.
    uint32_t n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10 + uint32_t(v[i] - '0');
    return negative ? UINT(0u - n) : UINT(n);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!section || !fileName) return FALSE;
    IniFile ini;
    ini.Load(fileName);
    std::vector<std::string>& lines = ini.lines();
    size_t header = 0, end = 0;
    const bool haveSection = ini.FindSection(section, header, end);
    // A null key deletes the whole section, from its header to the line before the next header,
    // blank lines included.
    if (!key) {
        if (haveSection) lines.erase(lines.begin() + header, lines.begin() + end);
        return ini.Store(fileName) ? TRUE : FALSE;
    }
    size_t at = haveSection ? ini.FindKey(header, end, key) : std::string::npos;
    // A null value deletes just the key's line. When there is nothing to delete, the file is still
    // stored.
    if (!value) {
        if (at != std::string::npos) lines.erase(lines.begin() + at);
        return ini.Store(fileName) ? TRUE : FALSE;
    }
    std::string line = std::string(key) + "=" + value;
    if (at != std::string::npos) {
        // The whole line is replaced, so the key takes the caller's spelling and the old spacing
        // around '=' goes.
        lines[at] = line;
    } else if (haveSection) {
        lines.insert(lines.begin() + ini.InsertPoint(header, end), line);
    } else {
        // The new header becomes the last line, so the key pushed after it falls in that section.
        ini.AddSection(section);
        lines.push_back(line);
    }
    return ini.Store(fileName) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName) {
    std::vector<std::string_view> items;
    IniFile ini;
    ini.Load(fileName);
    size_t header = 0, end = 0;
    if (section && ini.FindSection(section, header, end)) {
        for (size_t i = header + 1; i < end; ++i) {
            // Lines are returned whole apart from outer blanks: "x = 'a'" keeps its inner spaces
            // and quotes.
            std::string_view t = Trim(ini.lines()[i]);
            if (!t.empty()) items.push_back(t);
        }
    }
    return CopyList(items, buffer, size);
}

BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR list, LPCSTR fileName) {
    if (!section || !fileName) return FALSE;
    IniFile ini;
    ini.Load(fileName);
    std::vector<std::string>& lines = ini.lines();
    size_t header = 0, end = 0;
    bool haveSection = ini.FindSection(section, header, end);
    if (!list) {
        if (haveSection) lines.erase(lines.begin() + header, lines.begin() + end);
        return ini.Store(fileName) ? TRUE : FALSE;
    }
    std::vector<std::string> fresh;
    // The list is a run of NUL-terminated strings ended by an empty one. "a=1" and "b=2" take 4
    // bytes each, so p moves 4 at a time and stops at the extra NUL. An empty list leaves the
    // section with its header alone.
    for (const char* p = list; *p; p += std::strlen(p) + 1) fresh.emplace_back(p);
    if (!haveSection) {
        header = ini.AddSection(section);
        // Makes the erase below an empty range for a new section.
        end = header + 1;
    } else {
        // Blank lines after the section's last line stay where they are.
        end = ini.InsertPoint(header, end);
    }
    // The header line itself is kept, with its spelling. Erasing happens after it, so header + 1
    // is still the right place for the new lines.
    lines.erase(lines.begin() + header + 1, lines.begin() + end);
    lines.insert(lines.begin() + header + 1, fresh.begin(), fresh.end());
    return ini.Store(fileName) ? TRUE : FALSE;
}
