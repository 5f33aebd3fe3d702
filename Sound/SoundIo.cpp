// Memory and file input for the decoders, and the RIFF chunk walk.
#include "Sound/SoundIo.h"

#include <cstdio>
#include <cstring>

#include "Platform/Crt.h"

namespace {

// ---- memory -------------------------------------------------------------------------------
int MemOpen(SoundIo* io, const void* source, int size) {
    // An open record is refused rather than replaced, so Close has to come first. A negative size
    // is refused because the size is kept unsigned and would turn into a huge length.
    if (io->handle || !source || size < 0) return 0;
    // The block is not copied: it has to stay in place until Close. The cast only lets it share
    // the handle field with FILE*; the block is never written to.
    io->handle = const_cast<void*>(source);
    io->size = uint32_t(size);
    io->position = 0;
    return 1;
}

int MemClose(SoundIo* io) {
    io->handle = nullptr;
    io->size = 0;
    io->position = 0;
    return 0;
}

int MemSeek(SoundIo* io, int offset, int whence, int* newPosition) {
    if (!io->handle) return 0;
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = io->position; break;
    case 2: base = io->size; break;
    default: return 0;
    }
    // The sum is made in 64 bits and then held within the block, so a seek too far still succeeds.
    // With size 100 and position 90, an offset of 20 from the current position gives 110 and lands
    // on 100.
    int64_t p = base + offset;
    if (p < 0) p = 0;
    if (p > int64_t(io->size)) p = io->size;
    io->position = uint32_t(p);
    if (newPosition) *newPosition = int(io->position);
    return 1;
}

int MemTell(SoundIo* io, int* position) {
    if (!io->handle) return 0;
    if (position) *position = int(io->position);
    return 1;
}

// A record that is not open counts as being at its end, so loops that run until the end stop at
// once.
int MemIsEof(SoundIo* io) { return !io->handle || io->position >= io->size; }

// A short read succeeds with the rest of dst zeroed. With 10 bytes left and 16 asked for, 10 are
// copied, 6 are cleared and got is 10. At the end it still returns 1 with got 0, so callers have
// to look at got.
int MemRead(SoundIo* io, void* dst, int bytes, int* got) {
    if (got) *got = 0;
    if (!io->handle || bytes < 0 || (!dst && bytes)) return 0;
    uint32_t left = io->size > io->position ? io->size - io->position : 0;
    uint32_t n = uint32_t(bytes) < left ? uint32_t(bytes) : left;
    if (n) std::memcpy(dst, static_cast<const uint8_t*>(io->handle) + io->position, n);
    if (uint32_t(bytes) > n) std::memset(static_cast<uint8_t*>(dst) + n, 0, size_t(bytes) - n);
    io->position += n;
    if (got) *got = int(n);
    return 1;
}

int NoOp(SoundIo*) { return 0; }

// ---- file ---------------------------------------------------------------------------------
FILE* F(SoundIo* io) { return static_cast<FILE*>(io->handle); }

int FileOpen(SoundIo* io, const void* source, int) {
    if (io->handle || !source) return 0;
    FILE* f = fopen(static_cast<const char*>(source), "rb");
    if (!f) return 0;
    if (std::fseek(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return 0;
    }
    // The length comes from seeking to the end, not from the size argument. It is capped at
    // 0x7FFFFFFF because seeks and positions pass through int.
    long n = std::ftell(f);
    if (n < 0 || n > 0x7FFFFFFFL || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    io->handle = f;
    io->size = uint32_t(n);
    io->position = 0;
    return 1;
}

int FileClose(SoundIo* io) {
    if (io->handle) std::fclose(F(io));
    io->handle = nullptr;
    io->size = 0;
    io->position = 0;
    return 0;
}

int FileSeek(SoundIo* io, int offset, int whence, int* newPosition) {
    if (!io->handle) return 0;
    int w;
    switch (whence) {
    case 0: w = SEEK_SET; break;
    case 1: w = SEEK_CUR; break;
    case 2: w = SEEK_END; break;
    default: return 0;
    }
    // Unlike MemSeek nothing is clamped here: a seek before the start fails, and the position is
    // read back from the stream afterwards to keep the field in step.
    if (std::fseek(F(io), offset, w) != 0) return 0;
    long p = std::ftell(F(io));
    if (p < 0) return 0;
    io->position = uint32_t(p);
    if (newPosition) *newPosition = int(io->position);
    return 1;
}

// At the end of the file this succeeds with a smaller got, but unlike MemRead it leaves the rest
// of dst as it was. A read error gives 0 and does not advance the position field.
int FileRead(SoundIo* io, void* dst, int bytes, int* got) {
    if (got) *got = 0;
    if (!io->handle || bytes < 0 || (!dst && bytes)) return 0;
    size_t n = std::fread(dst, 1, size_t(bytes), F(io));
    if (n < size_t(bytes) && std::ferror(F(io))) return 0;
    io->position += uint32_t(n);
    if (got) *got = int(n);
    return 1;
}

}  // namespace

int InitMemoryIo(SoundIo* io) {
    io->Open = MemOpen;
    io->Close = MemClose;
    io->Seek = MemSeek;
    io->Tell = MemTell;
    io->IsEof = MemIsEof;
    io->Read = MemRead;
    io->Reserved = NoOp;
    io->handle = nullptr;
    io->size = 0;
    io->position = 0;
    return 1;
}

// Tell and IsEof are the memory versions, which look only at the record's fields; this is why
// FileSeek and FileRead have to keep position current. FileOpen needs handle to be null
// beforehand.
int InitFileIo(SoundIo* io) {
    io->Open = FileOpen;
    io->Close = FileClose;
    io->Seek = FileSeek;
    io->Tell = MemTell;
    io->IsEof = MemIsEof;
    io->Read = FileRead;
    io->Reserved = NoOp;
    return 1;
}

// ---- chunk walk ---------------------------------------------------------------------------
int riffCheckHeader(SoundIo* io, void* header12) {
    uint8_t h[12];
    int got = 0;
    if (!io->Seek(io, 0, 0, nullptr)) return 0;
    // The count is tested as well as the result, since a memory read past the end succeeds with
    // zeros.
    if (!io->Read(io, h, 12, &got) || got != 12) return 0;
    if (header12) std::memcpy(header12, h, 12);
    return std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVE", 4) == 0;
}

// Sizes are unsigned; a chunk that claims more than the bytes left ends the walk, so a
// damaged size can neither wrap the position nor make the walk read outside the input.
int riffFindChunk(SoundIo* io, const char id[4], RiffChunk* chunk) {
    // Checking the header also puts the input at byte 12, the first chunk, so finders can be
    // called in any order.
    if (!riffCheckHeader(io, nullptr)) return 0;
    while (!io->IsEof(io)) {
        uint8_t h[8];
        int got = 0;
        if (!io->Read(io, h, 8, &got) || got != 8) return 0;
        uint32_t size = uint32_t(h[4]) | (uint32_t(h[5]) << 8) | (uint32_t(h[6]) << 16) |
                        (uint32_t(h[7]) << 24);
        // A match is accepted before its size is compared with the bytes left, so callers have to
        // limit the size themselves, as wavOpen does for the data chunk.
        if (std::memcmp(h, id, 4) == 0) {
            if (chunk) {
                std::memcpy(chunk->id, h, 4);
                chunk->size = size;
            }
            return 1;
        }
        uint32_t left = io->size > io->position ? io->size - io->position : 0;
        if (size > left) return 0;
        if (size > 0x7FFFFFFFu || !io->Seek(io, int(size), 1, nullptr)) return 0;
    }
    return 0;
}

int riffFindFmt(SoundIo* io, RiffChunk* chunk) { return riffFindChunk(io, "fmt ", chunk); }
int riffFindOrgh(SoundIo* io, RiffChunk* chunk) { return riffFindChunk(io, "orgh", chunk); }
int riffFindData(SoundIo* io, RiffChunk* chunk) { return riffFindChunk(io, "data", chunk); }
int riffFindCue(SoundIo* io, RiffChunk* chunk) { return riffFindChunk(io, "cue ", chunk); }
int riffFindXhdr(SoundIo* io, RiffChunk* chunk) { return riffFindChunk(io, "xhdr", chunk); }
