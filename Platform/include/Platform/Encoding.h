// Conversion between the system's code page (932, Shift-JIS with the Windows extensions)
// and UTF-8, used wherever text meets Linux: file names, window titles, message boxes,
// fonts. Bytes that do not convert are replaced, never dropped silently.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// CP932 -> UTF-8. An invalid or truncated sequence becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);
// UTF-8 -> CP932. A character without a CP932 form becomes '?'.
std::string Utf8ToCp932(std::string_view utf8);
// True when the byte starts a two-byte CP932 character.
inline bool IsCp932LeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace plat
