// Shared state and helpers of the MPEG audio decoder core's layers.
#pragma once

#include <cstdint>

#include "Sound/MpegCore.h"

namespace mpeg {

// Reads most significant bit first. Loads never pass `hardEnd`: beyond it the reader sees
// zero bits, so damaged side information cannot make it read outside the frame's bytes.
// `next` stops at `hardEnd`, so a reader run far past its bytes never points outside them;
// each zero byte served past it moves `start` and `end` back by one instead (addresses, so
// that the counts the decoder asks for per value stay one subtraction or one comparison).
struct BitReader {
    uintptr_t start;         // address of the first byte, less the zero bytes served
    const uint8_t* next;     // next byte to load
    const uint8_t* hardEnd;  // first byte that may not be loaded
    uintptr_t end;           // "overrun" limit set by the caller, less the zero bytes served
    uint32_t acc;
    int bits;                // valid bits in acc (top-aligned)
    uint64_t zeroLoads;      // bytes served as zero past hardEnd

    void Start(const uint8_t* p, const uint8_t* limit) {
        next = p;
        start = uintptr_t(p);
        hardEnd = limit;
        end = uintptr_t(limit);
        acc = 0;
        bits = 0;
        zeroLoads = 0;
    }
    // Loading past this byte counts as an overrun.
    void SetEnd(const uint8_t* limit) { end = uintptr_t(limit) - zeroLoads; }
    void Fill() {
        if (bits > 24) return;
        if (next < hardEnd && hardEnd - next >= 4) {
            // Whole bytes from one 32-bit load, as many as the loop below would take.
            const uint32_t w = uint32_t(next[0]) << 24 | uint32_t(next[1]) << 16 | uint32_t(next[2]) << 8 | next[3];
            const int bytes = (32 - bits) / 8;
            acc |= (w >> bits) & ~((1u << ((32 - bits) % 8)) - 1);
            next += bytes;
            bits += 8 * bytes;
            return;
        }
        while (bits <= 24) {
            uint32_t b = 0;
            if (next < hardEnd) b = *next++;
            else ServeZeros(1);
            acc |= b << (24 - bits);
            bits += 8;
        }
    }
    uint32_t Read(int n) {  // n 0..16
        if (n <= 0) return 0;
        if (bits < n) Fill();
        uint32_t v = acc >> (32 - n);
        acc <<= n;
        bits -= n;
        return v;
    }
    uint32_t Bit() { return Read(1); }
    uint32_t Peek(int n) {
        if (bits < n) Fill();
        return acc >> (32 - n);
    }
    void Skip(uint64_t n) {
        if (n <= uint64_t(bits)) {
            Read(int(n));
            return;
        }
        n -= uint64_t(bits);
        acc = 0;
        bits = 0;
        const uint64_t bytes = n / 8;
        const uint64_t room = uint64_t(hardEnd - next);
        if (bytes > room) {
            next = hardEnd;  // everything further reads as zero
            ServeZeros(bytes - room);
        } else {
            next += bytes;
        }
        Read(int(n % 8));
    }
    uint64_t Consumed() const {
        return uint64_t(uintptr_t(next) - start) * 8 - uint64_t(bits);
    }
    bool Overrun() const { return uintptr_t(next) > end; }

private:
    void ServeZeros(uint64_t bytes) {
        zeroLoads += bytes;
        start -= bytes;
        end -= bytes;
    }
};

struct State {
    MpegOptions options;
    MpegHeader header;
    MpegFrameFormat format;
    MpegFrameResult (*decodeFrame)(const uint8_t*, uint8_t*);
    BitReader br;
    bool initialised;
};
extern State g;

constexpr int kMaxSlots = 36;

// Channel handling of Layers I and II.
enum Handling { kSingle, kStereo, kMix, kLeft, kRight };

// Band limit in subbands (at most 31, 15 or 8).
int BandLimitSubbands(int sampleRate);

// True when the two bytes at p are a frame sync.
inline bool IsSync(const uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xF0) == 0xF0; }

// True when a frame with this header can follow the stream's first: the same version, layer
// and sampling rate, and a bitrate that the layer allows.
bool FrameContinues(const MpegHeader& stream, const MpegHeader& frame);

// Starts a frame: sync check, this frame's own protection, padding, mode and bitrate fields
// (the frame lengths follow the bitrate), and the bit reader behind the header (the CRC is
// skipped), ending `extra` bytes behind the largest frame at the bitrate. False when there
// is no sync or the frame does not go on with the stream.
bool BeginFrame(const uint8_t* frame, int extra);

// Synthesis filter bank.
void SynthInit();
void SynthReset();
void SynthSelect(int bits, int rateReduction, Handling handling);
// Layers I and II: `slots` slots of 64 values (interleaved for two channels).
void SynthSlots(const float* block, int slots, uint8_t* out);
// Layer III: 18 slots of 32 values of one channel.
void SynthGranule(const float* slots, int channel, int outChannels, uint8_t* out);
// True when the selected variant runs on the vector path, which also takes Layer III values
// by subband: 32 subbands of 18 slots, with two readable values behind the last.
bool SynthOnVectors();
void SynthGranuleBySubband(const float* lines, int channel, int outChannels, uint8_t* out);
// The vector paths (the full-rate synthesis and the IMDCT, where the machine has them) or
// the scalar paths, for the streams initialised after the call; the tests compare the two.
void UseVectors(bool on);
bool VectorsWanted();
bool HasVectors();
// The PCM conversions, shared with the tests through the core.
int16_t ToPcm16(float v);
uint8_t ToPcm8(float v);

// Layers.
void Layer12Init();
int Layer1Start();
int Layer2Start();
// Layer II: the allocation table's sections for the header's bitrate and mode.
bool Layer2SelectTable();
MpegFrameResult Layer1Frame(const uint8_t* frame, uint8_t* out);
MpegFrameResult Layer2Frame(const uint8_t* frame, uint8_t* out);
// Layer II allocation table chosen for a header: 0 a, 1 b, 2 c, 3 d, 4 lower sampling
// frequencies, -1 none allowed.
int Layer2Table(const MpegHeader& h);
int Layer2TableSubbands(int table);

}  // namespace mpeg

namespace mpeg {
void Layer3Init();
// Entries of the Huffman decoding tables that Layer3Init built.
int Layer3HuffEntries();
int Layer3Start();
void Layer3ResetReservoir();
MpegFrameResult Layer3Frame(const uint8_t* frame, uint8_t* out);
MpegFrameResult Layer3FrameLsf(const uint8_t* frame, uint8_t* out);
}  // namespace mpeg
