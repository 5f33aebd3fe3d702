// UTF-8 text in tests: C++20 makes u8"" literals char8_t; this turns them into std::string.
#pragma once

#include <string>

inline std::string U8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }
