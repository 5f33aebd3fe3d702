/*
 * Plays sound through the DirectSound and waveOut interfaces and checks cursors, volume,
 * notifications and returned buffers. In most tests a NullAudio object stands in for the device:
 * AdvanceBytes moves playback on by an exact number of bytes, and TakeOutput hands over what was
 * mixed since it was last called. Results can therefore be compared by byte position without
 * waiting for real time. The object has to exist before the device is created or opened, and the
 * interfaces are released before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/DSound.h"
#include "Platform/MMSystem.h"
#include "Platform/NullAudio.h"
#include "Platform/Win32.h"

namespace {

// The one format these tests play: 2 channels of 2 bytes make a frame of 4, and 44100 frames make
// 176400 bytes per second.
WAVEFORMATEX Out() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.nAvgBytesPerSec = 176400;
    f.nBlockAlign = 4;
    f.wBitsPerSample = 16;
    return f;
}

// The index counts 16-bit samples, not frames, so sample i starts at byte 2 * i and even indexes
// are the left channel.
int16_t S(const std::vector<uint8_t>& b, size_t i) { return int16_t(uint16_t(b[2 * i] | (b[2 * i + 1] << 8))); }

// Goes through the library and its export by name, as a program without an import library would.
// Every failure gives null, so callers check the pointer before they use it.
IDirectSound* Create() {
    HMODULE m = LoadLibraryA("dsound.dll");
    if (!m) return nullptr;
    auto create = reinterpret_cast<LPDIRECTSOUNDCREATE>(GetProcAddress(m, "DirectSoundCreate"));
    IDirectSound* ds = nullptr;
    if (!create || FAILED(create(nullptr, &ds, nullptr))) return nullptr;
    ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE);
    return ds;
}

IDirectSoundBuffer* Secondary(IDirectSound* ds, DWORD bytes, DWORD flags) {
    WAVEFORMATEX f = Out();
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = flags;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    return SUCCEEDED(ds->CreateSoundBuffer(&d, &b, nullptr)) ? b : nullptr;
}

// Expects bytes to be the size of the whole buffer: a lock from offset 0 then comes in one part,
// and the second part is not written. A failed ASSERT leaves only this helper, not the test that
// called it.
void Fill(IDirectSoundBuffer* b, DWORD bytes, int16_t v) {
    void *p1, *p2;
    DWORD s1, s2;
    ASSERT_EQ(b->Lock(0, bytes, &p1, &s1, &p2, &s2, 0), DS_OK);
    for (DWORD i = 0; i < s1 / 2; ++i) static_cast<int16_t*>(p1)[i] = v;
    b->Unlock(p1, s1, p2, s2);
}

}  // namespace

TEST(DirectSound, CapsBuffersAndTheirLocks) {
    plat::NullAudio audio;
    IDirectSound* ds = Create();
    ASSERT_NE(ds, nullptr);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(ds->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwMaxHwMixingStaticBuffers, 0u);
    EXPECT_TRUE(caps.dwFlags & DSCAPS_SECONDARY16BIT);
    IDirectSoundBuffer* b = Secondary(ds, 4000, DSBCAPS_CTRLVOLUME);
    ASSERT_NE(b, nullptr);
    // A range past the end comes in two parts.
    void *p1, *p2;
    DWORD s1, s2;
    ASSERT_EQ(b->Lock(3000, 2000, &p1, &s1, &p2, &s2, 0), DS_OK);
    EXPECT_EQ(s1, 1000u);
    EXPECT_EQ(s2, 1000u);
    // The second part begins at the start of the buffer, 3000 bytes before the first.
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 3000);
    b->Unlock(p1, s1, p2, s2);
    // Offset 4000 is already one past the last byte of the buffer, so it is refused and not
    // wrapped to 0.
    EXPECT_EQ(b->Lock(4000, 4, &p1, &s1, &p2, &s2, 0), DSERR_INVALIDPARAM);
    // Volume is an attenuation in hundredths of a decibel from -10000 to 0; these two values lie
    // just outside each end.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    IDirectSoundBuffer* noVolume = Secondary(ds, 400, 0);
    EXPECT_EQ(noVolume->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    void* notify = nullptr;
    EXPECT_EQ(noVolume->QueryInterface(IID_IDirectSoundNotify, &notify), E_NOINTERFACE);
    WAVEFORMATEX mono = Out();
    mono.nChannels = 1;
    DSBUFFERDESC d{sizeof(DSBUFFERDESC), 0, 400, 0, &mono};
    IDirectSoundBuffer* bad = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &bad, nullptr), DSERR_BADFORMAT);
    noVolume->Release();
    b->Release();
    ds->Release();
}

TEST(DirectSound, CursorsVolumeAndTheStopNotification) {
    plat::NullAudio audio;
    IDirectSound* ds = Create();
    ASSERT_NE(ds, nullptr);
    IDirectSoundBuffer* b = Secondary(ds, 4000, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY);
    ASSERT_NE(b, nullptr);
    Fill(b, 4000, 10000);
    IDirectSoundNotify* n = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&n)), S_OK);
    // A manual-reset event: it stays set after a successful wait, so the test has to reset it
    // before each new check.
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DSBPOSITIONNOTIFY stop{DSBPN_OFFSETSTOP, ev};
    ASSERT_EQ(n->SetNotificationPositions(1, &stop), DS_OK);

    // Looping: the cursor wraps and nothing is notified.
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // 5000 bytes in a looping buffer of 4000 leave the cursor at 1000.
    audio.AdvanceBytes(5000);
    DWORD play = 0, status = 0;
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 1000u);
    b->GetStatus(&status);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    // Stop sets the notification inside the call.
    b->Stop();
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    // Once: a natural end sets it, and a later Play after a reset is not overtaken by it.
    ResetEvent(ev);
    b->SetCurrentPosition(0);
    b->SetVolume(-2000);  // 10^(-1) of the amplitude
    // Drops the output of the looping part, so that sample 0 below is the first one of the new
    // playback.
    audio.TakeOutput();
    b->Play(0, 0, 0);
    // The buffer lasts 4000 bytes, and the other 2000 run past its end. Sample 2000 starts at byte
    // 4000, the first position after the sound.
    audio.AdvanceBytes(6000);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    auto out = audio.TakeOutput();
    EXPECT_NEAR(S(out, 0), 1000, 1);
    EXPECT_EQ(S(out, 2000), 0);  // after the end: silence
    ResetEvent(ev);
    b->Play(0, 0, 0);
    audio.AdvanceBytes(100);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    b->SetVolume(DSBVOLUME_MIN);
    audio.TakeOutput();
    audio.AdvanceBytes(100);
    EXPECT_EQ(S(audio.TakeOutput(), 0), 0);
    n->Release();
    b->Release();
    ds->Release();
    CloseHandle(ev);
}

// With a real (here SDL's dummy) output open, its callback thread asks whether the null
// backend is on while a test switches it on and off.
TEST(DirectSound, TheNullBackendSwitchesWhileTheOutputRuns) {
    IDirectSound* ds = Create();
    ASSERT_NE(ds, nullptr);
    // Each pass builds and destroys a NullAudio, so the backend goes on and off 200 times while
    // the device from above stays open.
    for (int i = 0; i < 200; ++i) {
        plat::NullAudio audio;
        audio.AdvanceBytes(64);
    }
    IDirectSoundBuffer* b = Secondary(ds, 35280, DSBCAPS_CTRLVOLUME);
    ASSERT_NE(b, nullptr);  // the device still works
    b->Release();
    ds->Release();
}

// Only the creation call fails: the library, here named in capitals, and its export are still
// found. The helper Create would return null for all three cases, so the steps are written out to
// tell them apart.
TEST(DirectSound, CanBeMadeToFail) {
    plat::NullAudio audio;
    audio.FailDirectSound(true);
    HMODULE m = LoadLibraryA("DSOUND.DLL");
    ASSERT_NE(m, nullptr);
    auto create = reinterpret_cast<LPDIRECTSOUNDCREATE>(GetProcAddress(m, "DirectSoundCreate"));
    ASSERT_NE(create, nullptr);
    IDirectSound* ds = nullptr;
    EXPECT_EQ(create(nullptr, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    FreeLibrary(m);
}

namespace {
// The flag starts true and can only be cleared, so a single buffer returned without its done mark
// shows at the end of the test.
struct Seen {
    int done = 0;
    bool flagBeforeCallback = true;
};
// The instance value carries the address of a Seen, which must outlive the open handle. Messages
// other than WOM_DONE are not counted.
void CALLBACK Proc(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
    auto* seen = reinterpret_cast<Seen*>(instance);
    if (msg != WOM_DONE) return;
    ++seen->done;
    if (!(reinterpret_cast<WAVEHDR*>(p1)->dwFlags & WHDR_DONE)) seen->flagBeforeCallback = false;
}
}  // namespace

TEST(WaveOut, BuffersComeBackDoneInOrder) {
    plat::NullAudio audio;
    Seen seen;
    HWAVEOUT h = nullptr;
    WAVEFORMATEX f = Out();
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Proc), reinterpret_cast<DWORD_PTR>(&seen),
                          CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    std::vector<int16_t> a(1000, 111), b(1000, 222);
    WAVEHDR ha{}, hb{};
    ha.lpData = reinterpret_cast<LPSTR>(a.data());
    ha.dwBufferLength = 2000;
    hb.lpData = reinterpret_cast<LPSTR>(b.data());
    hb.dwBufferLength = 2000;
    EXPECT_EQ(waveOutWrite(h, &ha, sizeof ha), WAVERR_UNPREPARED);
    waveOutPrepareHeader(h, &ha, sizeof ha);
    waveOutPrepareHeader(h, &hb, sizeof hb);
    // Paused before the writes, so both buffers are queued before any byte is played.
    waveOutPause(h);
    waveOutWrite(h, &ha, sizeof ha);
    waveOutWrite(h, &hb, sizeof hb);
    audio.AdvanceBytes(1000);  // paused: nothing moves
    MMTIME t{};
    t.wType = TIME_BYTES;
    waveOutGetPosition(h, &t, sizeof t);
    EXPECT_EQ(t.u.cb, 0u);
    waveOutRestart(h);
    audio.TakeOutput();
    // 3000 bytes cover the 2000 of the first buffer and half of the second, so one callback has
    // come and the second header is still in use. Sample 1000, at byte 2000, is the first of the
    // second buffer.
    audio.AdvanceBytes(3000);
    EXPECT_EQ(seen.done, 1);
    EXPECT_TRUE(ha.dwFlags & WHDR_DONE);
    EXPECT_FALSE(hb.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(h, &hb, sizeof hb), WAVERR_STILLPLAYING);
    auto out = audio.TakeOutput();
    EXPECT_EQ(S(out, 0), 111);
    EXPECT_EQ(S(out, 1000), 222);
    waveOutGetPosition(h, &t, sizeof t);
    EXPECT_EQ(t.u.cb, 3000u);
    // Closing is refused while a buffer is queued; the handle stays valid and the reset below
    // still works on it.
    EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);
    // Reset returns every buffer and starts the position again.
    EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(seen.done, 2);
    EXPECT_TRUE(seen.flagBeforeCallback);
    waveOutGetPosition(h, &t, sizeof t);
    EXPECT_EQ(t.u.cb, 0u);
    waveOutUnprepareHeader(h, &ha, sizeof ha);
    waveOutUnprepareHeader(h, &hb, sizeof hb);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_INVALHANDLE);
}
