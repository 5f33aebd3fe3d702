// Which addresses the web view may show: web addresses, and pages of the game folder only.
#include <strings.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "Platform/Encoding.h"
#include "Platform/Path.h"
#include "browser/WebView.h"

namespace plat::browser {

namespace {

namespace fs = std::filesystem;

bool HasPrefix(const std::string& s, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return s.size() >= n && strncasecmp(s.c_str(), prefix, n) == 0;
}

std::string CurrentFolder() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX sequences to bytes; false for a malformed one or an encoded NUL.
bool PercentDecode(const std::string& in, std::string* out) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out->push_back(in[i]);
            continue;
        }
        if (i + 2 >= in.size()) return false;
        const int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return false;
        out->push_back(char(hi * 16 + lo));
        i += 2;
    }
    return true;
}

std::string PercentEncodePath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// A file: address's path (after "file:", any number of slashes, a query or fragment cut off)
// as a native file inside the game folder; false when it lies elsewhere or is not there.
bool GamePage(std::string path, const std::string& gameFolder, std::string* native) {
    for (char& c : path)
        if (c == '\\') c = '/';
    const size_t cut = path.find_first_of("?#");
    if (cut != std::string::npos) path.resize(cut);
    size_t start = path.find_first_not_of('/');
    if (start == std::string::npos) return false;
    path = "/" + path.substr(start);
    // The path is matched as every system path is: a component that does not exist as
    // written is found without regard to case.
    std::error_code ec;
    std::string resolved = path;
    if (!fs::exists(resolved, ec)) resolved = plat::ResolvePath(plat::Utf8ToCp932(path).c_str());
    fs::path page = fs::canonical(resolved, ec);
    if (ec || !fs::is_regular_file(page, ec)) return false;
    fs::path folder = fs::canonical(gameFolder.empty() ? CurrentFolder() : gameFolder, ec);
    if (ec || folder.empty()) return false;
    // Inside the folder: the folder's components are a prefix of the page's.
    auto f = folder.begin();
    auto p = page.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (p == page.end() || *f != *p) return false;
    }
    *native = page.string();
    return true;
}

}  // namespace

bool PrepareAddress(const std::string& utf8, std::string* uri, const std::string& gameFolder) {
    if (!uri) return false;
    uri->clear();
    if (utf8.find('\0') != std::string::npos) return false;
    if (HasPrefix(utf8, "http://") || HasPrefix(utf8, "https://")) {
        // Nothing else to check: a web address is a web address. Spaces and control
        // characters are not part of one.
        for (unsigned char c : utf8)
            if (c <= 0x20 || c == 0x7F) return false;
        *uri = utf8;
        return true;
    }
    if (strcasecmp(utf8.c_str(), "about:blank") == 0) {
        *uri = "about:blank";
        return true;
    }
    if (HasPrefix(utf8, "file:")) {
        std::string native;
        if (!GamePage(utf8.substr(5), gameFolder, &native)) return false;
        *uri = "file://" + PercentEncodePath(native);
        return true;
    }
    return false;
}

bool MayFollow(const std::string& uri, const std::string& gameFolder) {
    if (HasPrefix(uri, "http://") || HasPrefix(uri, "https://")) return true;
    if (strcasecmp(uri.c_str(), "about:blank") == 0) return true;
    if (HasPrefix(uri, "file:")) {
        std::string rest = uri.substr(5);
        // "file://host/path": only the local host (empty or "localhost").
        if (HasPrefix(rest, "//") && !HasPrefix(rest, "///")) {
            if (!HasPrefix(rest, "//localhost/")) return false;
            rest = rest.substr(11);
        }
        std::string decoded, native;
        return PercentDecode(rest, &decoded) && GamePage(decoded, gameFolder, &native);
    }
    return false;
}

}  // namespace plat::browser
