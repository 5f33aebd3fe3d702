// The front end: which device is selected, and every public operation passed on to it.
#include <cstdlib>

#include "Platform/Crt.h"
#include "Sound/Sound.h"
#include "Sound/SoundInternal.h"

// Passes every public sound call to the DirectSound functions (ds...) or the waveOut functions
// (wo...), chosen by this variable, which is 0 while no device is selected. sndInit comes first,
// then sndSelectDevice opens a device, and sndTerm closes it and shuts both sides down. Without a
// device the calls do nothing and return a fixed value. The ducking arithmetic for stream volumes
// stands at the end and does not depend on the selection.
int32_t g_SoundDevice = 0;

// Attenuations in hundredths of a decibel by volume: [0] silence, else
// floor(2000 * log10(v / 127)), except [1] and [106], which are one lower.
const int32_t DSOUND_VOLUME_TABLE[128] = {
#include "Sound/VolumeTable.inc"
};

namespace {
bool IsDs() { return g_SoundDevice == SND_DEVICE_DSOUND; }
bool IsWo() { return g_SoundDevice == SND_DEVICE_WAVEOUT; }
int NonZero(int r) { return r != 0 ? 1 : 0; }
}  // namespace

// Belongs before the first sndSelectDevice, because it clears the selection without closing a
// device.
int sndInit() {
    dsSetSlotCount(8);
    woSetSlotCount(8);
    g_SoundDevice = 0;
    return 1;
}

int sndGetDeviceMask() { return SND_DEVICE_DSOUND | SND_DEVICE_WAVEOUT; }

int sndSelectDevice(HWND window, int device, int* capacity) {
    // Asking for the device already in use returns 0 as well, and so does an unknown one; in both
    // cases the current device stays open.
    if (device == g_SoundDevice) return 0;
    if (device != SND_DEVICE_DSOUND && device != SND_DEVICE_WAVEOUT) return 0;
    if (IsDs()) dsClose();
    if (IsWo()) woClose();
    // The old device is closed now: none stays selected unless the new one opens.
    g_SoundDevice = 0;
    if (device == SND_DEVICE_DSOUND) {
        int count = 0;
        if (!dsOpen(window, &count)) return 0;
        g_SoundDevice = device;
        // The capacity is written only on success: the count from dsOpen here, a fixed 16 for
        // waveOut.
        if (capacity) *capacity = count;
        return 1;
    }
    if (!woOpen(window)) return 0;
    g_SoundDevice = device;
    if (capacity) *capacity = 16;
    return 1;
}

int sndSelectDeviceArgs(HWND window, int device, int, int* capacity) {
    return sndSelectDevice(window, device, capacity);
}

// A null option, or one with bit 0 clear, leaves ducking as it was. The setting is stored
// whichever device is selected, so it can be made before one is opened.
void sndSetOption(const SoundOption* option) {
    if (option && (option->mask & 1)) dsstrSetDucking(option->ducking);
}

void sndTerm() {
    if (IsDs()) dsClose();
    if (IsWo()) woClose();
    g_SoundDevice = 0;
    // Both sides are shut down whichever was selected, and only after the open device has been
    // closed.
    dsShutdown();
    woShutdown();
}

// ---- voice ---------------------------------------------------------------------------------
int sndVoicePlay() {
    if (IsDs()) return NonZero(dsbufPlay(0));
    if (IsWo()) return NonZero(wobufPlay(0));
    // Without a device, playing and loading report success, while stopping, waiting and the
    // queries return 0.
    return 1;
}
int sndVoiceStop() {
    if (IsDs()) return dsbufStop(0);
    if (IsWo()) return wobufStop(0);
    return 0;
}
int sndVoiceWait() {
    if (IsDs()) return dsbufWait(0);
    if (IsWo()) return wobufWait(0);
    return 0;
}
int sndVoiceIsPlaying() {
    // Only an answer of exactly 1 counts as playing; any other value becomes 0.
    if (IsDs()) return dsbufIsPlaying(0) == 1 ? 1 : 0;
    if (IsWo()) return wobufIsPlaying(0) == 1 ? 1 : 0;
    return 0;
}
int sndVoiceSetVolume(int volume) {
    // Clamped before the choice of device, so both sides get the same range.
    volume = SoundClampVolume(volume);
    if (IsDs()) return dsbufSetVolume(0, volume);
    if (IsWo()) return wobufSetVolume(0, volume);
    return 0;
}
// Pan is accepted but has no effect, for the voice, the streams and the effects alike.
int sndVoiceSetPan(int) { return 0; }
int sndVoiceGetLevel() {
    if (IsDs()) return dsbufGetLevel(0);
    // For waveOut the level is a random number, not a measurement, so it differs from call to call
    // even when nothing changes. sndStreamGetLevel does the same.
    if (IsWo()) return rand();
    return 0;
}
int sndVoiceLoad(const void* block, int size) {
    if (IsDs()) {
        // The slot is stopped before its sound is replaced; sndSeLoad leaves that to the code it
        // calls.
        dsbufStop(0);
        return NonZero(dsbufLoad(0, block, size));
    }
    if (IsWo()) {
        wobufStop(0);
        return NonZero(wobufLoad(0, block, size));
    }
    return 1;
}

// ---- streams -------------------------------------------------------------------------------
int sndStreamQueue(int n, const char* file) {
    if (IsDs()) return dsstrQueueWave(n, file, 0);
    if (IsWo()) return wostrQueueWave(n, file, 0);
    return 0;
}
int sndStreamPlay(int n, const char* file, int, int) {
    // The stream plays only what was just read: a file that cannot be opened leaves the
    // stream as it was and does not start the old buffer again.
    if (IsDs()) {
        if (!dsstrReadWave(n, file, 0)) return 0;
        return NonZero(dsstrPlay(n));
    }
    if (IsWo()) {
        // On waveOut the stop comes before the read, so it has already been requested when a read
        // fails.
        wostrStop(n, 0);
        if (!wostrReadWave(n, file, 0)) return 0;
        return NonZero(wostrPlay(n));
    }
    return 0;
}
int sndStreamStop(int n) {
    if (IsDs()) return dsstrStop(n, 1);
    if (IsWo()) return wostrStop(n, 1);
    return 0;
}
int sndStreamStub(int) { return 0; }
int sndStreamStopWait(int n) {
    if (IsDs()) return dsstrStopWait(n);
    if (IsWo()) return wostrStopWait(n);
    return 0;
}
int sndStreamSetVolume(int n, int volume) {
    volume = SoundClampVolume(volume);
    if (IsDs()) return dsstrSetVolume(n, volume);
    if (IsWo()) return wostrSetVolume(n, volume);
    return 0;
}
int sndStreamSetPan(int, int) { return 0; }
int sndStreamGetPos(int n) {
    if (IsDs()) return dsstrGetCurrentPos(n);
    // For waveOut a position is given only in status 4; in any other status the answer is 0.
    if (IsWo()) return wostrGetStatus(n) == 4 ? wostrGetCurrentPos(n) : 0;
    return 0;
}
int sndStreamGetLevel(int n) {
    if (IsDs()) return dsstrGetLevel(n);
    if (IsWo()) return rand();
    return 0;
}
int sndStreamGetStatus(int n) {
    if (IsDs()) return dsstrGetStatus(n);
    if (IsWo()) return wostrGetStatus(n);
    return 0;
}

// ---- sound effects -------------------------------------------------------------------------
int sndSeLoad(int n, const void* block, int size) {
    // Slot 0 belongs to the voice, so effect numbers move up by one: effect 0 uses slot 1 and
    // effect 7 slot 8.
    if (IsDs()) return dsbufLoad(n + 1, block, size);
    if (IsWo()) return NonZero(wobufLoad(n + 1, block, size));
    return 1;
}
int sndSeRelease(int n) {
    if (IsDs()) return dsbufRelease(n + 1);
    if (IsWo()) return wobufRelease(n + 1);
    return 0;
}
int sndSePlay(int n) {
    if (IsDs()) return dsbufPlay(n + 1);
    if (IsWo()) return NonZero(wobufPlay(n + 1));
    return 1;
}
int sndSeStop(int n) {
    if (IsDs()) return dsbufStop(n + 1);
    if (IsWo()) return wobufStop(n + 1);
    return 0;
}
int sndSeWait(int n) {
    if (IsDs()) return dsbufWait(n + 1);
    if (IsWo()) return wobufWait(n + 1);
    return 0;
}
int sndSeSetVolume(int n, int volume) {
    volume = SoundClampVolume(volume);
    if (IsDs()) return dsbufSetVolume(n + 1, volume);
    if (IsWo()) return wobufSetVolume(n + 1, volume);
    return 0;
}
int sndSeSetPan(int, int) { return 0; }

// ---- ducking -------------------------------------------------------------------------------
std::atomic<int32_t> g_DuckEnable{0};
// In thousandths: 1000 leaves a volume as it is, 0 makes it silent. It is atomic, so one thread
// can change it while another computes a volume.
std::atomic<int32_t> g_DuckFactor{1000};

// Stores the switch only; dsstrDuckVolume looks at the factor alone.
void dsstrSetDucking(int on) { g_DuckEnable = on; }

// Scales the distance above silence, which is -10000 hundredths of a decibel. An attenuation of
// -2000 lies 8000 above it; a factor of 500 makes that 4000, so the result is -6000. Silence stays
// silence at any factor.
int dsstrDuckVolume(int attenuation) {
    int64_t d = (int64_t(attenuation) + 10000) * g_DuckFactor.load() / 1000 - 10000;
    // A factor above 1000 can pass full volume: -2000 at 1500 gives 12000 - 10000 = 2000, which is
    // cut to 0.
    if (d > 0) return 0;
    if (d < -10000) return -10000;
    return int(d);
}
