// What the three channel tables share: the heard volume, the record and its save form, the
// search for a one-shot sound, and the observed calls into the sound library.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Archive.h"
#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Platform/Path.h"
#include "Sound/Sound.h"
#include "Src/SndBuffer/snd_buffer_internal.h"

namespace {

// Turns channel records into bytes and back, scales a channel's volume by a master level, reads
// the file of a one-shot sound, and forwards calls to the sound library. The tables own the
// channel state; the variable shared here is the observer pointer, which the Note overloads read
// before a call goes out. LoadOneShotSound works through ReadLooseFile, FileLength and ReadBlock
// and hands its caller a malloc block. WriteSoundChannel and ReadSoundChannel must keep the same
// field order.
SoundCallObserver g_observer = nullptr;

// The number after the call's name says how many of the two values count; unused ones go out as 0.
void Note(const char* call) {
    if (g_observer) g_observer(call, 0, 0, 0);
}
void Note(const char* call, int a) {
    if (g_observer) g_observer(call, 1, a, 0);
}
void Note(const char* call, int a, int b) {
    if (g_observer) g_observer(call, 2, a, b);
}

// Stores the low byte first whatever the machine's byte order and moves p on by four: 0x01020304
// becomes 04 03 02 01.
void PutI32(uint8_t*& p, int32_t v) {
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
    p += 4;
}

// The length of an open file, or -1 when it cannot be had or does not fit a block size.
long long FileLength(FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    // The rewind is needed because ReadBlock reads from the file's current position.
    if (end < 0 || end > long(INT_MAX) || std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return end;
}

// Reads the whole of an open file or archive entry into a new block.
int ReadBlock(FILE* file, long long length, void** block, int* size) {
    // An empty file still gets one byte, since malloc(0) may return null and would then pass for a
    // failure.
    void* data = std::malloc(size_t(length > 0 ? length : 1));
    if (!data) return 0;
    // A short read fails as a whole; *block and *size are written only on success.
    if (length > 0 && std::fread(data, 1, size_t(length), file) != size_t(length)) {
        std::free(data);
        return 0;
    }
    *block = data;
    *size = int(length);
    return 1;
}

// A loose file read whole; closed here once, whatever happens.
int ReadLooseFile(const char* path, void** block, int* size) {
    FILE* file = fopen(path, "rb");
    if (!file) return -1;  // not there: the next place is tried
    const long long length = FileLength(file);
    // 0 means the file opened but could not be read, which ends the search, unlike -1.
    const int ok = length >= 0 && ReadBlock(file, length, block, size);
    std::fclose(file);
    return ok;
}

}  // namespace

int CalcSoundVolume(int master, int volume) {
    // Inputs outside 0..127 (an edited CONFIG.INI, a script, a save) go through the same
    // formula; the sound library clamps what it is handed. Only the conversion back to an
    // int is bounded, where a product of two extreme values would not fit.
    const float k = 1.0f / 127.0f;  // 0.0078740157..., a little below 1/127
    const double heard = double(master) * double(k) * double(volume);
    return int(std::clamp(heard, double(INT32_MIN), double(INT32_MAX)));
}

void WriteSoundChannel(const SoundChannel& channel, uint8_t* out) {
    uint8_t* p = out;
    PutI32(p, channel.volume);
    PutI32(p, channel.pan);
    PutI32(p, channel.playing);
    PutI32(p, channel.fadeMode);
    std::memcpy(p, channel.name, SOUND_NAME_SIZE);
    p += SOUND_NAME_SIZE;
    PutI32(p, channel.fadeTaskId);
}

void ReadSoundChannel(const uint8_t* in, SoundChannel* channel) {
    plat::ByteReader r(in, SOUND_CHANNEL_SIZE);
    SoundChannel c{};
    r.i32(c.volume);
    r.i32(c.pan);
    r.i32(c.playing);
    r.i32(c.fadeMode);
    r.bytes(c.name, SOUND_NAME_SIZE);
    // The terminator is forced and the tail zeroed, so bytes after the name's end in a save never
    // reach the table.
    c.name[SOUND_NAME_SIZE - 1] = '\0';
    const size_t len = strnlen(c.name, SOUND_NAME_SIZE);
    std::memset(c.name + len, 0, SOUND_NAME_SIZE - len);
    r.i32(c.fadeTaskId);
    *channel = c;
}

void ResetSoundChannel(SoundChannel& channel) {
    channel.volume = 127;
    channel.pan = 0;
    channel.playing = 0;
    channel.fadeMode = SOUND_FADE_NONE;
    std::memset(channel.name, 0, sizeof channel.name);
    channel.fadeTaskId = -1;
}

// The field is cleared before the copy, so name must not point into the same record.
void CopySoundName(SoundChannel& channel, const char* name) {
    std::memset(channel.name, 0, sizeof channel.name);
    if (name) std::memcpy(channel.name, name, strnlen(name, sizeof channel.name - 1));
}

int SaveSoundTable(const SoundChannel* table, int count, void* out) {
    if (!out) return 0;
    uint8_t* p = static_cast<uint8_t*>(out);
    for (int i = 0; i < count; ++i) {
        // The id is changed in a copy, so saving leaves a running fade's record alone.
        SoundChannel copy = table[i];
        if (i == 0) copy.fadeTaskId = -1;
        WriteSoundChannel(copy, p + size_t(i) * SOUND_CHANNEL_SIZE);
    }
    return 1;
}

int LoadOneShotSound(CArchive* archive, const char* folder, const char* name, void** block, int* size) {
    *block = nullptr;
    *size = 0;
    const bool safe = plat::IsSafeRelativePath(name);
    char path[SOUND_NAME_SIZE];
    // A loose file whose path does not fit is not looked for: a cut name would be another file.
    const int n = std::snprintf(path, sizeof path, "%s/%s.wav", folder, name);
    if (safe && n > 0 && size_t(n) < sizeof path) {
        // For folder "./SE" and name "door" the order is "./SE/door.wav", archive entry
        // "door.wav", then the path "door".
        const int r = ReadLooseFile(path, block, size);
        if (r >= 0) return r;
    }
    char entry[SOUND_NAME_SIZE];
    const int m = std::snprintf(entry, sizeof entry, "%s.wav", name);
    FILE* shared = nullptr;
    DWORD length = 0;
    // An unsafe name may still be looked up here, because it serves only as a key in the archive.
    if (archive && m > 0 && size_t(m) < sizeof entry && archive->Find(entry, &shared, &length)) {
        // The archive's file stays open; it belongs to the archive.
        if (length > DWORD(INT_MAX)) return 0;
        return ReadBlock(shared, length, block, size);
    }
    if (!safe) return 0;
    return ReadLooseFile(name, block, size) == 1 ? 1 : 0;
}

// Replaces the previous observer; null turns the reports off.
void SetSoundCallObserver(SoundCallObserver observer) { g_observer = observer; }

namespace sndcall {
int StreamPlay(int n, const char* file) {
    Note("sndStreamPlay", n);
    return sndStreamPlay(n, file, 1, 0);
}
int StreamStop(int n) {
    Note("sndStreamStop", n);
    return sndStreamStop(n);
}
int StreamStopWait(int n) {
    Note("sndStreamStopWait", n);
    return sndStreamStopWait(n);
}
int StreamSetVolume(int n, int v) {
    Note("sndStreamSetVolume", n, v);
    return sndStreamSetVolume(n, v);
}
int StreamSetPan(int n, int pan) {
    Note("sndStreamSetPan", n, pan);
    return sndStreamSetPan(n, pan);
}
// The observer gets the block's size, not its address.
int SeLoad(int n, const void* block, int size) {
    Note("sndSeLoad", n, size);
    return sndSeLoad(n, block, size);
}
int SePlay(int n) {
    Note("sndSePlay", n);
    return sndSePlay(n);
}
int SeStop(int n) {
    Note("sndSeStop", n);
    return sndSeStop(n);
}
int SeWait(int n) {
    Note("sndSeWait", n);
    return sndSeWait(n);
}
int SeSetVolume(int n, int v) {
    Note("sndSeSetVolume", n, v);
    return sndSeSetVolume(n, v);
}
int SeSetPan(int n, int pan) {
    Note("sndSeSetPan", n, pan);
    return sndSeSetPan(n, pan);
}
int VoiceLoad(const void* block, int size) {
    Note("sndVoiceLoad", size);
    return sndVoiceLoad(block, size);
}
int VoicePlay() {
    Note("sndVoicePlay");
    return sndVoicePlay();
}
int VoiceStop() {
    Note("sndVoiceStop");
    return sndVoiceStop();
}
int VoiceSetVolume(int v) {
    Note("sndVoiceSetVolume", v);
    return sndVoiceSetVolume(v);
}
int VoiceSetPan(int pan) {
    Note("sndVoiceSetPan", pan);
    return sndVoiceSetPan(pan);
}
}  // namespace sndcall
