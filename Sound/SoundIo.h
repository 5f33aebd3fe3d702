// Sound sources: a file on disk or a block in memory, read through one record of operations
// so that the decoders do not care which.
#pragma once

#include <cstdint>

struct SoundIo {
    int (*Open)(SoundIo* io, const void* source, int size);
    int (*Close)(SoundIo* io);
    int (*Seek)(SoundIo* io, int offset, int whence, int* newPosition);
    int (*Tell)(SoundIo* io, int* position);
    int (*IsEof)(SoundIo* io);
    int (*Read)(SoundIo* io, void* dst, int bytes, int* got);
    int (*Reserved)(SoundIo* io);
    void* handle;       // the FILE*, or the memory block's address; null = not open
    uint32_t size;      // bytes of the file or block
    uint32_t position;  // current byte position
};

int InitMemoryIo(SoundIo* io);
int InitFileIo(SoundIo* io);

// RIFF WAVE chunk walk. Each finder starts again from the header and leaves the input at
// the body of the chunk it found; chunk is {id, size} when not null.
struct RiffChunk {
    char id[4];
    uint32_t size;
};
int riffCheckHeader(SoundIo* io, void* header12);
int riffFindChunk(SoundIo* io, const char id[4], RiffChunk* chunk);
int riffFindFmt(SoundIo* io, RiffChunk* chunk);
int riffFindOrgh(SoundIo* io, RiffChunk* chunk);
int riffFindData(SoundIo* io, RiffChunk* chunk);
int riffFindCue(SoundIo* io, RiffChunk* chunk);
int riffFindXhdr(SoundIo* io, RiffChunk* chunk);
