// The sound readers' harness pieces: the codec module "vorbis.acm" added as the game adds it
// at start, and a decoder read block by block as a playing stream reads it (200 ms blocks,
// a loop back to the start once), bounded so that a long sound does not stall the run.
#pragma once

#include <vector>

#include "FuzzSupport.h"
#include "Platform/MSAcm.h"
#include "Platform/WinBase.h"
#include "Sound/SoundDecoder.h"

namespace fuzz {

inline void AddVorbisDriver() {
    static const bool added = [] {
        HMODULE m = LoadLibraryA(SP_BINARY_DIR "/vorbis.acm");
        FARPROC proc = m ? GetProcAddress(m, "DriverProc") : nullptr;
        HACMDRIVERID id = nullptr;
        return proc && acmDriverAdd(&id, nullptr, reinterpret_cast<LPARAM>(proc), 0,
                                    ACM_DRIVERADDF_FUNCTION | ACM_DRIVERADDF_GLOBAL) == MMSYSERR_NOERROR;
    }();
    if (!added) __builtin_trap();  // the harness itself is broken without it
}

// Opens the decoder on the bytes, reads up to blocks segments, rewinds once and reads again.
inline void DecodeSome(SoundDecoder* d, const uint8_t* data, size_t size, int blocks = 6) {
    GameDir();  // the library's report lines go there
    static std::vector<uint8_t> out(kSoundSegment);
    if (d->Open(d, data, int(size)) == SD_OK) {
        d->GetLength(d);
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < blocks; ++i) {
                int consumed = 0, produced = 0;
                const int rc = d->Read(d, out.data(), int(out.size()), &consumed, &produced);
                if (produced < 0 || produced > int(out.size())) __builtin_trap();
                if (rc != SD_OK || produced == 0) break;
            }
            d->SetLoop(d, 0, 0);
            d->Rewind(d);
        }
    }
    d->Close(d);
    DropLogs();
}

}  // namespace fuzz
