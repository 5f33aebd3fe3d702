// The decoder base: block buffering, loop block, play limit.
#include "Sound/SoundDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Supplies the default decoder operations, kept as function pointers in the SoundDecoder record so
// that a decoder kind can replace them. InitSoundDecoder comes first and sets state 1, Open
// allocates the block buffer and sets state 2, and reading and rewinding work only in state 2.
// Read repeats ReadStep, which calls DecodeBlock and keeps the output that does not fit in the
// block buffer for the next read. The position counter ties the rest together: the loop block and
// the play limit are both worked out from it.
WAVEFORMATEX SoundOutputFormat() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = kSoundOutChannels;
    f.nSamplesPerSec = kSoundOutRate;
    f.nAvgBytesPerSec = kSoundOutBytesPerSec;
    f.nBlockAlign = kSoundOutAlign;
    f.wBitsPerSample = kSoundOutBits;
    f.cbSize = 0;
    return f;
}

bool IsVorbisFormatTag(uint16_t tag) {
    switch (tag) {
    case 0x674F: case 0x6750: case 0x6751: case 0x676F: case 0x6770: case 0x6771: return true;
    default: return false;
    }
}

namespace {

int Tell(SoundDecoder* d) {
    int p = 0;
    d->io->Tell(d->io, &p);
    return p;
}

// Unsigned 8-bit PCM has its midpoint at 0x80; 16-bit PCM is signed, so its silence is zero bytes.
int BaseFillSilence(void* dst, int bytes, int bits) {
    if (dst && bytes > 0) std::memset(dst, bits == 8 ? 0x80 : 0, size_t(bytes));
    return 0;
}

// The base has no codec: reading delivers sound only once a decoder kind puts its own function
// here.
int BaseDecodeBlock(SoundDecoder*, void*, int, int* consumed, int* produced) {
    if (consumed) *consumed = 0;
    if (produced) *produced = 0;
    return SD_NOT_SUPPORTED;
}

// The source is ignored here and the size is that of the block buffer. A replacement that opens a
// real source can call this for the buffer and the counters.
int BaseOpen(SoundDecoder* d, const void*, int blockSize) {
    if (d->state != 1) return SD_WRONG_STATE;
    if (blockSize <= 0) return SD_NO_MEMORY;
    d->block = static_cast<uint8_t*>(std::malloc(size_t(blockSize)));
    if (!d->block) return SD_NO_MEMORY;
    d->blockSize = uint32_t(blockSize);
    d->blockFill = d->blockRemaining = 0;
    d->position = 0;
    d->loopSeek = d->loopRemaining = -1;
    d->state = 2;
    return SD_OK;
}

int BaseCloseStream(SoundDecoder* d) {
    if (d->state != 2) return SD_WRONG_STATE;
    std::free(d->block);
    d->block = nullptr;
    d->blockSize = 0;
    d->blockFill = d->blockRemaining = 0;
    d->state = 1;
    return SD_OK;
}

int BaseClose(SoundDecoder* d) {
    // A decoder that was never opened just gets SD_WRONG_STATE here. The result is ignored, so the
    // input is still closed.
    if (d->CloseStream) d->CloseStream(d);
    if (d->io && d->io->Close) d->io->Close(d->io);
    d->state = 0;
    return 0;
}

// Hands out up to n bytes that remain of the decoded block.
int TakeFromBlock(SoundDecoder* d, uint8_t* dst, int n) {
    // The unread bytes lie at the end of the filled part: with blockFill 4096 and blockRemaining
    // 1000, copying starts at offset 3096. BaseRewind relies on this to start in the middle of a
    // block.
    int take = std::min(n, d->blockRemaining);
    if (take <= 0) return 0;
    std::memcpy(dst, d->block + (d->blockFill - d->blockRemaining), size_t(take));
    d->blockRemaining -= take;
    d->position += uint32_t(take);
    return take;
}

// One read step (see Read): the rest of the block, whole blocks straight into dst, then one
// block through the block buffer.
int ReadStep(SoundDecoder* d, uint8_t* dst, int n, int* consumed, int* produced) {
    *consumed = *produced = 0;
    if (n <= 0) return SD_OK;
    int got = TakeFromBlock(d, dst, n);
    int result = SD_OK;
    // This loop runs only when the buffer is drained, because leftover bytes would already have
    // filled the request. Output order is therefore kept although these blocks bypass the buffer.
    while (n - got >= int(d->blockSize)) {
        // The input position is taken before decoding, so that a loop seek returns to the start of
        // this block's input.
        int at = Tell(d), c = 0, p = 0;
        int r = d->DecodeBlock(d, dst + got, int(d->blockSize), &c, &p);
        if (r != SD_OK) {
            // An error returns at once with the bytes gathered so far; the end of the data goes on
            // below, where the tail of the request is filled.
            if (r != SD_END) {
                *produced = got;
                return r;
            }
            result = r;
            break;
        }
        // Neither input nor output moved, so another round would never end.
        if (c == 0 && p == 0) break;
        p = std::clamp(p, 0, int(d->blockSize));
        // SetLoop takes position as the block's first output byte, so it must run before position
        // advances.
        d->SetLoop(d, at, p);
        d->position += uint32_t(p);
        got += p;
        *consumed += c;
    }
    int want = n - got;
    if (want > 0) {
        int at, c, p, r;
        // A codec may take input (its headers) before it gives output: go on until it does.
        do {
            at = Tell(d);
            c = p = 0;
            r = d->DecodeBlock(d, d->block, int(d->blockSize), &c, &p);
            p = std::clamp(p, 0, int(d->blockSize));
            // Counts only rounds without output; the round that ends the loop with output is added
            // further down.
            if (r == SD_OK && p == 0) *consumed += c;
        } while (r == SD_OK && c != 0 && p == 0);
        if (r == SD_OK && (c != 0 || p != 0)) {
            d->blockFill = d->blockRemaining = p;
            // Again before TakeFromBlock, which moves position.
            d->SetLoop(d, at, p);
            got += TakeFromBlock(d, dst + got, want);
            *consumed += c;
        } else if (r == SD_WRONG_STATE) {
            result = r;
        } else {
            // The request is filled up with silence, which counts as produced but does not advance
            // position.
            d->FillSilence(dst + got, want, d->outFormat.wBitsPerSample);
            got += want;
            result = r;
        }
    }
    *produced = got;
    // The end is held back while decoded bytes still wait in the buffer.
    if (result == SD_END) return d->blockRemaining > 0 ? SD_OK : SD_END;
    return result;
}

int BaseRead(SoundDecoder* d, void* dst, int bytes, int* consumed, int* produced) {
    int dummyC, dummyP;
    if (!consumed) consumed = &dummyC;
    if (!produced) produced = &dummyP;
    *consumed = *produced = 0;
    if (d->state != 2) return SD_WRONG_STATE;
    if (bytes <= 0 || !dst) return SD_OK;
    bool limited = false;
    // The sum is made in 64 bits so it cannot wrap. With position 35000, limit 35280 and 1000
    // bytes asked, the request shrinks to 280.
    if (d->playLimit && uint64_t(d->position) + uint64_t(bytes) >= d->playLimit) {
        bytes = d->playLimit > d->position ? int(d->playLimit - d->position) : 0;
        limited = true;
    }
    uint8_t* out = static_cast<uint8_t*>(dst);
    int result = SD_OK;
    while (*produced < bytes) {
        int c = 0, p = 0;
        result = ReadStep(d, out + *produced, bytes - *produced, &c, &p);
        *consumed += c;
        *produced += p;
        if (result != SD_OK || p == 0) break;
    }
    // SD_END can come together with produced bytes, so a caller must use those before it stops.
    if (limited && d->position >= d->playLimit) return SD_END;
    return result;
}

int BaseGetLength(SoundDecoder*) { return 0; }

int BaseSetLoop(SoundDecoder* d, int sourcePosition, int produced) {
    // The first match is kept; a negative loopStart means there is no loop.
    if (d->loopSeek != -1 || d->loopStart < 0) return 0;
    uint64_t at = d->position, ls = uint32_t(d->loopStart);
    if (at <= ls && ls < at + uint64_t(std::max(produced, 0))) {
        d->loopSeek = sourcePosition;
        // Bytes of this block from the loop start on. With position 8192, 4096 bytes produced and
        // loopStart 10000, this is 12288 - 10000 = 2288.
        d->loopRemaining = int32_t(at + uint64_t(produced) - ls);
        return 1;
    }
    return 0;
}

// Decodes the loop block again and marks all but its last loopRemaining bytes as used, so the next
// read begins exactly at the loop start. Position is not set back, so a play limit goes on
// counting across loops.
int BaseRewind(SoundDecoder* d) {
    if (d->state != 2) return SD_WRONG_STATE;
    if (d->loopSeek == -1) return SD_NO_LOOP;
    if (!d->io->Seek(d->io, d->loopSeek, 0, nullptr)) return SD_READ_ERROR;
    int c = 0, p = 0;
    int r = d->DecodeBlock(d, d->block, int(d->blockSize), &c, &p);
    if (r != SD_OK) return r;
    p = std::clamp(p, 0, int(d->blockSize));
    d->blockFill = p;
    d->blockRemaining = std::clamp(d->loopRemaining, 0, p);
    return SD_OK;
}

int BaseNothing(SoundDecoder*) { return 0; }

}  // namespace

// Clears the whole record without freeing anything, so an open decoder must be closed first. Input
// starts out as memory.
int InitSoundDecoder(SoundDecoder* d) {
    if (!d) return 0;
    std::memset(static_cast<void*>(d), 0, sizeof(SoundDecoder));
    InitMemoryIo(&d->ownIo);
    d->io = &d->ownIo;
    d->state = 1;
    d->outFormat = SoundOutputFormat();
    d->loopStart = d->loopSeek = d->loopRemaining = -1;
    d->Close = BaseClose;
    d->FillSilence = BaseFillSilence;
    d->DecodeBlock = BaseDecodeBlock;
    d->Open = BaseOpen;
    d->CloseStream = BaseCloseStream;
    d->Read = BaseRead;
    d->GetLength = BaseGetLength;
    d->Rewind = BaseRewind;
    d->SetLoop = BaseSetLoop;
    d->Nothing = BaseNothing;
    return 1;
}

// Must follow InitSoundDecoder, which sets the input back to memory.
int SoundDecoderUseFile(SoundDecoder* d) { return InitFileIo(d->io); }

void SoundDecoderSetPlayLimit(SoundDecoder* d, uint32_t bytes) {
    uint32_t align = d->outFormat.nBlockAlign ? d->outFormat.nBlockAlign : 1;
    d->playLimit = bytes / align * align;
}
