// Shared helpers of the sound tests: a scratch folder as current directory, the Vorbis
// codec module added to the ACM, and whole-sound decoding.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/MSAcm.h"
#include "Platform/WinBase.h"
#include "Sound/SoundDecoder.h"

namespace soundtest {

class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/sp-sound-XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    ~ScratchDir() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    const std::string& path() const { return dir_; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(dir_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string Read(const std::string& name) const {
        std::ifstream f(dir_ + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

private:
    std::string dir_;
    std::filesystem::path old_;
};

// Adds the built "vorbis.acm" module's DriverProc as a global function driver, once per
// process (each test runs in its own process).
inline bool AddVorbisDriver() {
    static bool added = [] {
        // Loaded as the game loads it: a module named "vorbis.acm" and its "DriverProc".
        HMODULE m = LoadLibraryA(SP_BINARY_DIR "/vorbis.acm");
        if (!m) return false;
        FARPROC proc = GetProcAddress(m, "DriverProc");
        if (!proc) return false;
        HACMDRIVERID id = nullptr;
        return acmDriverAdd(&id, nullptr, reinterpret_cast<LPARAM>(proc), 0,
                            ACM_DRIVERADDF_FUNCTION | ACM_DRIVERADDF_GLOBAL) == MMSYSERR_NOERROR;
    }();
    return added;
}

struct Decoded {
    int open = -1;           // Open's result
    int length = 0;          // GetLength
    int last = 0;            // the result of the last Read
    std::vector<uint8_t> pcm;
};

// Opens a memory block and reads until the decoder reports the end (or `cap` bytes).
inline Decoded DecodeAll(const std::vector<uint8_t>& wav, size_t cap = 1 << 26, int chunk = 35280) {
    Decoded out;
    WaveDecoder d;
    InitWaveDecoder(&d);
    out.open = d.Open(&d, wav.data(), int(wav.size()));
    if (out.open != 0) {
        d.Close(&d);
        return out;
    }
    out.length = d.GetLength(&d);
    std::vector<uint8_t> buf(static_cast<size_t>(chunk));
    while (out.pcm.size() < cap) {
        int c = 0, p = 0;
        out.last = d.Read(&d, buf.data(), chunk, &c, &p);
        out.pcm.insert(out.pcm.end(), buf.begin(), buf.begin() + p);
        if (out.last != 0 || p == 0) break;
    }
    // Silence counted at the end is not part of the sound.
    if (out.pcm.size() > d.position) out.pcm.resize(d.position);
    d.Close(&d);
    return out;
}

inline std::vector<uint8_t> Bytes16(const std::vector<int16_t>& s) {
    std::vector<uint8_t> b(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        b[2 * i] = uint8_t(s[i]);
        b[2 * i + 1] = uint8_t(uint16_t(s[i]) >> 8);
    }
    return b;
}

inline int16_t Sample(const std::vector<uint8_t>& pcm, size_t index) {
    return int16_t(uint16_t(pcm[2 * index] | (pcm[2 * index + 1] << 8)));
}

}  // namespace soundtest
