// The DirectSound one-shot slots: each sound decoded whole into a static buffer of its
// length, its end learnt from the buffer's stop notification.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Sound/MpegDecoder.h"
#include "Sound/Sound.h"
#include "Sound/SoundInternal.h"

namespace {

// A slot of all zero bytes is a valid empty slot: calloc creates it that way, and the functions
// below take a null buffer to mean that nothing is loaded.
struct DsSlot {
    IDirectSoundBuffer* buffer;
    IDirectSoundNotify* notify;
    DSBPOSITIONNOTIFY stop;  // {DSBPN_OFFSETSTOP, event}
    WaveDecoder decoder;
    MpegDecoder mpeg;
    SoundDecoder* source;  // the open one of the two, null when none
};

DsSlot* g_Slots = nullptr;
int g_SlotCount = 0;
IDirectSound* g_SlotDevice = nullptr;

// Null before dsbufInit, after dsbufTerm and for an index outside the table, so one null test in
// the caller covers all three.
DsSlot* Get(int n) {
    if (!g_Slots || n < 0 || n >= g_SlotCount) return nullptr;
    return &g_Slots[n];
}

// Also clears up a half-built slot, since each part is tested on its own. The event is closed last
// because the buffer may signal it until it is released, and the nulls make a second call
// harmless.
void ReleaseParts(DsSlot& s) {
    if (s.buffer) s.buffer->Stop();
    if (s.notify) s.notify->Release();
    if (s.buffer) s.buffer->Release();
    if (s.stop.hEventNotify) CloseHandle(s.stop.hEventNotify);
    s.buffer = nullptr;
    s.notify = nullptr;
    s.stop.hEventNotify = nullptr;
}

// The MPEG decoder is closed through its own function pointer, which is still null in a slot that
// never reached InitMpegDecoder, hence the two tests.
void CloseSlotSource(DsSlot& s) {
    SoundCloseDecoder(&s.decoder);
    if (s.mpeg.outer.state != 0 && s.mpeg.outer.Close) s.mpeg.outer.Close(&s.mpeg.outer);
    s.source = nullptr;
}

// The source: RIFF WAVE first, then MPEG audio (also a RIFF file whose "data" chunk holds
// MPEG frames that the WAVE decoder cannot open).
bool OpenSlotSource(DsSlot& s, const void* block, int size) {
    // Both decoders live inside the slot and are used again for each sound, so the former source
    // has to be closed before either is opened.
    CloseSlotSource(s);
    if (SoundOpenDecoder(&s.decoder, block, size)) {
        SoundApplyPlayLimit(&s.decoder, LimitRule::DsSlot);
        s.source = &s.decoder;
        return true;
    }
    if (!InitMpegDecoder(&s.mpeg)) return false;
    if (size == 0) SoundDecoderUseFile(&s.mpeg.outer);
    // Open returns 0 for success, the reverse of SoundOpenDecoder above.
    if (s.mpeg.outer.Open(&s.mpeg.outer, block, size) != 0) {
        s.mpeg.outer.Close(&s.mpeg.outer);
        return false;
    }
    s.source = &s.mpeg.outer;
    return true;
}

// Returns false at the first step that fails and leaves the parts made so far in the slot;
// dsbufLoad then hands them to ReleaseParts.
bool CreateSlot(DsSlot& s, DWORD n) {
    WAVEFORMATEX f = SoundOutputFormat();
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // Without the notify flag the buffer offers no IDirectSoundNotify, and without the volume flag
    // dsbufSetVolume would fail.
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = n;
    desc.lpwfxFormat = &f;
    if (dsUseSoftwareBuffers(g_SlotDevice, true)) {
        desc.dwFlags |= DSBCAPS_LOCSOFTWARE;
        sndReport("セカンダリバッファはソフトウェアエミュレーションで作動します。\n");
    }
    if (FAILED(g_SlotDevice->CreateSoundBuffer(&desc, &s.buffer, nullptr)) || !s.buffer) {
        s.buffer = nullptr;
        sndReport("● DirectSoundバッファが作成できません。\n   DirectX5と互換のあるシステム、又はDirectXをサポートしているシステムで動作させてください。\n");
        return false;
    }
    if (FAILED(s.buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&s.notify))) || !s.notify) {
        s.notify = nullptr;
        sndReport("● DirectSound NOTIFYインターフェイスが取得できません。\n   DirectX5と互換のあるシステム、又はDirectXをサポートしているシステムで動作させてください。\n");
        return false;
    }
    s.stop.dwOffset = DSBPN_OFFSETSTOP;
    // Manual reset and set from the start: a sound that is loaded but not yet played counts as
    // ended, and a wait on the event does not clear it for dsbufIsPlaying.
    s.stop.hEventNotify = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (!s.stop.hEventNotify) {
        sndReport("● イベントオブジェクトが作成できません。\n   リソースが不足しているかもしれません。\n");
        return false;
    }
    HRESULT hr = s.notify->SetNotificationPositions(1, &s.stop);
    if (FAILED(hr)) {
        sndReport("● SetNotificationPositionが失敗しました。\n");
        if (hr == DSERR_INVALIDPARAM) sndReport("   result:DSERR_INVALIDPARAM\n");
        else if (hr == DSERR_OUTOFMEMORY) sndReport("   result:DSERR_OUTOFMEMORY\n");
        return false;
    }
    return true;
}

void FillSlotBuffer(DsSlot& s, DWORD n) {
    SoundLock lk;
    if (!dsLockBuffer(s.buffer, 0, n, &lk)) return;
    int c, p;
    if (lk.part1) {
        // Zero is silence for 16-bit samples, so whatever a short read leaves untouched stays
        // silent.
        std::memset(lk.part1, 0, lk.size1);
        s.source->Read(s.source, lk.part1, int(lk.size1), &c, &p);
    }
    if (lk.part2 && lk.size2) {
        std::memset(lk.part2, 0, lk.size2);
        s.source->Read(s.source, lk.part2, int(lk.size2), &c, &p);
    }
    // Only when the lock came back in one piece are the last bytes of part1 also the end of the
    // sound.
    if (lk.part1 && !lk.part2) SoundFadeTail(static_cast<uint8_t*>(lk.part1), lk.size1);
    dsUnlockBuffer(s.buffer, &lk);
}

}  // namespace

int dsbufInit(IDirectSound* device, int count) {
    if (g_Slots || count <= 0) return 0;
    g_Slots = static_cast<DsSlot*>(std::calloc(size_t(count), sizeof(DsSlot)));
    if (!g_Slots) return 0;
    g_SlotCount = count;
    g_SlotDevice = device;
    return 0;
}

void dsbufTerm() {
    if (!g_Slots) return;
    for (int i = 0; i < g_SlotCount; ++i) {
        ReleaseParts(g_Slots[i]);
        CloseSlotSource(g_Slots[i]);
    }
    std::free(g_Slots);
    g_Slots = nullptr;
    g_SlotCount = 0;
    g_SlotDevice = nullptr;
}

int dsbufGetCount() { return g_SlotCount; }

// Returns 1 when the slot is ready to play. The former sound is dropped before the new source is
// opened, so a failed load leaves the slot empty.
int dsbufLoad(int slot, const void* block, int size) {
    DsSlot* s = Get(slot);
    if (!s || !block) return 0;
    dsbufStop(slot);
    dsbufRelease(slot);
    if (!OpenSlotSource(*s, block, size)) return 0;
    int length = s->source->GetLength(s->source);
    // A buffer holds at least one frame, and a damaged size cannot ask for more than the
    // largest buffer.
    if (length < 4 || size_t(length) > kSlotMaxBytes) {
        CloseSlotSource(*s);
        return 0;
    }
    // Cut down to whole frames of 4 bytes: a length of 10007 gives 2501 frames, 10004 bytes.
    const DWORD n = DWORD(length) / 4 * 4;
    if (!CreateSlot(*s, n)) {
        ReleaseParts(*s);
        CloseSlotSource(*s);
        return 0;
    }
    s->buffer->SetCurrentPosition(0);
    FillSlotBuffer(*s, n);
    return 1;
}

int dsbufRelease(int slot) {
    DsSlot* s = Get(slot);
    if (!s || !s->buffer) return 0;
    ReleaseParts(*s);
    CloseSlotSource(*s);
    return 1;
}

int dsbufPlay(int slot) {
    DsSlot* s = Get(slot);
    if (!s || !s->buffer) return 0;
    // Slot 0 is the one DuckStep watches to lower the streams.
    if (slot == 0) dsstrUpdateVolumes();
    // Stopping a sound that still plays signals the event, so the reset below has to follow this
    // call, or the restarted sound would count as ended.
    s->buffer->Stop();
    s->buffer->SetCurrentPosition(0);
    // Cleared before the start: a sound that ends at once sets it again.
    ResetEvent(s->stop.hEventNotify);
    s->buffer->Play(0, 0, 0);
    return 1;
}

// The sound stays loaded. The stop notification sets the event, so dsbufIsPlaying turns to 0 and a
// thread in dsbufWait goes on.
int dsbufStop(int slot) {
    DsSlot* s = Get(slot);
    if (!s || !s->buffer) return 0;
    s->buffer->Stop();
    return 1;
}

int dsbufWait(int slot) {
    DsSlot* s = Get(slot);
    if (!s || !s->buffer) return 0;
    DWORD status = 0;
    if (SUCCEEDED(s->buffer->GetStatus(&status)) && status == DSBSTATUS_PLAYING)
        WaitForSingleObject(s->stop.hEventNotify, INFINITE);
    return 1;
}

// Playing means that the event is clear: dsbufPlay clears it and the stop notification sets it.
int dsbufIsPlaying(int slot) {
    DsSlot* s = Get(slot);
    if (!s || !s->buffer || !s->stop.hEventNotify) return 0;
    return SoundEventSet(s->stop.hEventNotify) ? 0 : 1;
}

// The signed mean of the one stereo frame at the play cursor: samples of 1000 and -200 give 400.
// The result is 0 when the slot is not playing.
int dsbufGetLevel(int slot) {
    DsSlot* s = Get(slot);
    if (!s || dsbufIsPlaying(slot) != 1) return 0;
    DWORD cursor = 0;
    s->buffer->GetCurrentPosition(&cursor, nullptr);
    SoundLock lk;
    if (!dsLockBuffer(s->buffer, cursor, 4, &lk)) return 0;
    int sum = 0, count = 0;
    auto add = [&](const void* p, DWORD n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (DWORD i = 0; i + 1 < n; i += 2) {
            sum += int16_t(uint16_t(b[i] | (b[i + 1] << 8)));
            ++count;
        }
    };
    if (lk.part1) add(lk.part1, lk.size1);
    if (lk.part2) add(lk.part2, lk.size2);
    dsUnlockBuffer(s->buffer, &lk);
    return count ? sum / count : 0;
}

// A volume out of range is clamped to an index of the table, whereas dsstrSetVolume refuses it.
int dsbufSetVolume(int slot, int volume) {
    DsSlot* s = Get(slot);
    if (!s || !s->buffer) return 0;
    HRESULT hr = s->buffer->SetVolume(DSOUND_VOLUME_TABLE[SoundClampVolume(volume)]);
    if (FAILED(hr)) {
        dsReportVolumeError(hr);
        return 0;
    }
    return 1;
}
