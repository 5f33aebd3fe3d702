// Shared pieces of the fuzz harnesses: each harness is one file with LLVMFuzzerTestOneInput
// that hands the bytes to a reader's public entry point. Built with clang and libFuzzer by
// scripts/fuzz, and with ReplayMain.cpp in the normal build, where CTest replays the kept
// corpus and every kept crash file.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Base/Log.h"

namespace fuzz {

// A scratch game folder of this process, made the current directory on first use and
// removed at exit: on tmpfs when there is one, so that a reader that takes only a path
// does not wait on a disk for every input.
inline const std::filesystem::path& GameDir() {
    static const std::filesystem::path dir = [] {
        std::string tmpl = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        tmpl += "/sp-fuzz-XXXXXX";
        std::filesystem::path made = ::mkdtemp(tmpl.data());
        std::filesystem::current_path(made);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::current_path("/", ec);
            std::filesystem::remove_all(GameDir(), ec);
        });
        return made;
    }();
    return dir;
}

// Writes bytes to a file below the game folder (its folders made as needed).
inline void WriteFile(const std::filesystem::path& rel, const void* data, size_t size) {
    const std::filesystem::path full = GameDir() / rel;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

// A read-only stream over the input, for readers that take a FILE*.
inline FILE* OpenBytes(const uint8_t* data, size_t size) {
    static const uint8_t none = 0;
    return fmemopen(const_cast<uint8_t*>(size ? data : &none), size ? size : 1, "rb");
}

// The readers log their failures into the current folder; dropped after every input so that
// a long run does not fill the scratch folder.
inline void DropLogs() {
    ::unlink((GameDir() / ERROR_LOG_NAME).c_str());
    ::unlink((GameDir() / REPORT_LOG_NAME).c_str());
}

}  // namespace fuzz
