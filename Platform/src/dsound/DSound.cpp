// The DirectSound objects over the layer's mixer, and the built-in "DSOUND.DLL".
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "Platform/DSound.h"
#include "Platform/WinBase.h"
#include "dsound/Mixer.h"
#include "system/Modules.h"
#include "system/RefCounted.h"

const IID IID_IDirectSoundNotify = {0xb0210783, 0x89cd, 0x11d0, {0xaf, 0x08, 0x00, 0xa0, 0xc9, 0x25, 0xcd, 0x16}};

namespace {

using plat::audio::Mixer;

// An IID is 16 bytes without padding, so comparing the raw memory is exact.
bool SameIid(REFIID a, REFIID b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

// Accepts exactly one format, and the derived fields must agree with it: 2 channels of 2 bytes
// make 4 a frame, times 44100 is 176400 bytes a second.
bool IsOutputFormat(const WAVEFORMATEX* f) {
    return f && f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels == 2 && f->nSamplesPerSec == 44100 &&
           f->wBitsPerSample == 16 && f->nBlockAlign == 4 && f->nAvgBytesPerSec == 176400;
}

class Buffer;

// A second face of a Buffer, held inside it as a member. It has no reference count of its own:
// every call goes to the buffer, so holding either interface keeps both alive.
class Notify final : public IDirectSoundNotify {
public:
    explicit Notify(Buffer* b) : buffer_(b) {}
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override;

private:
    Buffer* buffer_;
};

class Buffer final : public IDirectSoundBuffer {
public:
    Buffer(bool primary, DWORD flags, DWORD bytes) : primary_(primary), flags_(flags), notify_(this) {
        if (!primary_) {
            // The samples are in place, zeroed to silence, before the mixer learns of the voice.
            voice_.data.assign(bytes, 0);
            std::lock_guard<std::mutex> l(Mixer::Get().lock);
            Mixer::Get().voices.push_back(&voice_);
        }
    }
    ~Buffer() override {
        if (!primary_) {
            Mixer& m = Mixer::Get();
            // Once the voice is out of the list and the lock is released, the mixer can no longer
            // reach it through that list and the memory may go.
            std::lock_guard<std::mutex> l(m.lock);
            m.voices.erase(std::remove(m.voices.begin(), m.voices.end(), &voice_), m.voices.end());
        }
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Notifications exist only for secondary buffers created with DSBCAPS_CTRLPOSITIONNOTIFY.
        if (SameIid(iid, IID_IDirectSoundNotify) && !primary_ && (flags_ & DSBCAPS_CTRLPOSITIONNOTIFY)) {
            AddRef();
            *out = static_cast<IDirectSoundNotify*>(&notify_);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local, as refs_ is gone after delete this.
        ULONG r = --refs_;
        if (r == 0) {
            // Stops the voice without setting its stop events: a final release does not count as a
            // Stop.
            if (!primary_) StopVoice(false);
            delete this;
        }
        return r;
    }

    HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override {
        if (primary_) {
            if (play) *play = 0;
            if (write) *write = 0;
            return DS_OK;
        }
        std::lock_guard<std::mutex> l(Mixer::Get().lock);
        // Never zero for a secondary buffer, because CreateSoundBuffer demands a minimum size, so
        // the modulo below is defined. 10 ms are 441 frames or 1764 bytes: with a size of 44100
        // and the play cursor at 43000, the write cursor wraps to 664.
        const DWORD size = DWORD(voice_.data.size());
        if (play) *play = voice_.cursor;
        // The write cursor stays 10 ms ahead of the play cursor while playing.
        if (write) *write = voice_.playing ? (voice_.cursor + 1764) % size : voice_.cursor;
        return DS_OK;
    }
    HRESULT GetStatus(LPDWORD status) override {
        if (!status) return DSERR_INVALIDPARAM;
        if (primary_) {
            *status = 0;
            return DS_OK;
        }
        std::lock_guard<std::mutex> l(Mixer::Get().lock);
        *status = (voice_.playing ? DSBSTATUS_PLAYING : 0) | (voice_.playing && voice_.looping ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }
    // Hands out pointers straight into the voice's samples, in two parts when the range wraps.
    // With 1000 bytes, offset 900 and length 300, part one is 100 bytes at 900 and part two 200
    // bytes at the start.
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD size1, LPVOID* part2, LPDWORD size2,
                 DWORD flags) override {
        if (primary_ || !part1 || !size1) return DSERR_INVALIDPARAM;
        const DWORD size = DWORD(voice_.data.size());
        // GetCurrentPosition takes the mixer lock itself, and std::mutex is not recursive, so the
        // lock must not be held here. The caller's offset is replaced.
        if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
        if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
        DWORD first = std::min(bytes, size - offset);
        *part1 = voice_.data.data() + offset;
        *size1 = first;
        if (part2) *part2 = bytes > first ? voice_.data.data() : nullptr;
        if (size2) *size2 = bytes - first;
        if (!part2 && bytes > first) *size1 = first;  // the caller takes only the first part
        return DS_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        if (primary_) return DS_OK;
        std::lock_guard<std::mutex> l(Mixer::Get().lock);
        // The cursor is left alone, so playing resumes where it stood, and calling this while
        // playing only updates the looping state.
        voice_.playing = true;
        voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD position) override {
        if (primary_) return DSERR_INVALIDCALL;
        std::lock_guard<std::mutex> l(Mixer::Get().lock);
        if (position >= voice_.data.size()) return DSERR_INVALIDPARAM;
        // Rounded down to a whole frame; a cursor inside a frame would mix up the bytes of the
        // channels.
        voice_.cursor = position - position % plat::audio::kFrameBytes;
        return DS_OK;
    }
    HRESULT SetFormat(LPCWAVEFORMATEX format) override {
        if (!primary_) return DSERR_INVALIDCALL;
        if (!format || format->wFormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
        return DS_OK;  // the mixer always runs in the output format
    }
    HRESULT SetVolume(LONG volume) override {
        if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> l(Mixer::Get().lock);
        // The volume is kept as given next to the gain made from it, so GetVolume returns the
        // exact number set.
        volume_ = volume;
        voice_.gain = plat::audio::GainFromVolume(volume);
        return DS_OK;
    }
    HRESULT GetVolume(LPLONG volume) override {
        if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (!volume) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> l(Mixer::Get().lock);
        *volume = volume_;
        return DS_OK;
    }
    HRESULT Stop() override {
        if (!primary_) StopVoice(true);
        return DS_OK;
    }
    // Lock gave out the voice's own memory, so there is nothing to copy back.
    HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DS_OK; }
    HRESULT Restore() override { return DS_OK; }  // buffers are never lost here

    HRESULT SetNotes(DWORD count, LPCDSBPOSITIONNOTIFY positions) {
        if (count && !positions) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> l(Mixer::Get().lock);
        if (voice_.playing) return DSERR_INVALIDCALL;
        // All offsets are checked before any is stored, so one bad entry leaves the earlier
        // notifications in force. A count of zero clears them.
        for (DWORD i = 0; i < count; ++i) {
            if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= voice_.data.size())
                return DSERR_INVALIDPARAM;
        }
        voice_.notes.assign(positions, positions + count);
        return DS_OK;
    }

private:
    // The stop notification is set inside Stop, under the mixer lock, when the buffer was
    // playing: a later Play that resets the event can never be overtaken by it.
    void StopVoice(bool notify) {
        std::lock_guard<std::mutex> l(Mixer::Get().lock);
        // Stopping a buffer that is already stopped sets no event. The cursor stays where it is.
        bool was = voice_.playing;
        voice_.playing = false;
        if (was && notify) {
            for (const DSBPOSITIONNOTIFY& n : voice_.notes)
                if (n.dwOffset == DSBPN_OFFSETSTOP) SetEvent(n.hEventNotify);
        }
    }

    // Starts at one, the reference that CreateSoundBuffer hands to its caller.
    std::atomic<ULONG> refs_{1};
    bool primary_;
    DWORD flags_;
    LONG volume_ = 0;
    plat::audio::DsVoice voice_;
    Notify notify_;
};

HRESULT Notify::QueryInterface(REFIID iid, void** out) { return buffer_->QueryInterface(iid, out); }
ULONG Notify::AddRef() { return buffer_->AddRef(); }
ULONG Notify::Release() { return buffer_->Release(); }
HRESULT Notify::SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) {
    return buffer_->SetNotes(count, positions);
}

// Keeps nothing but the cooperative level. Buffers hold no reference to it, so they can outlive
// the device that made them.
class Device final : public plat::RefCounted<IDirectSound, std::atomic<ULONG>> {
public:
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, IUnknown* outer) override {
        if (outer) return DSERR_NOAGGREGATION;
        if (!desc || !buffer || desc->dwSize < sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        // SetCooperativeLevel must have succeeded once before any buffer, primary or secondary,
        // can be made.
        if (!level_) return DSERR_PRIOLEVELNEEDED;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            // A primary buffer is described without size and format; its format is the subject of
            // SetFormat.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
            *buffer = new (std::nothrow) Buffer(true, desc->dwFlags, 0);
            return *buffer ? DS_OK : DSERR_OUTOFMEMORY;
        }
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
        if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        // The size must be a whole number of 4-byte frames.
        if (!IsOutputFormat(desc->lpwfxFormat) || desc->dwBufferBytes % 4) return DSERR_BADFORMAT;
        // Asking for both locations is a contradiction and must be tested first, or it would be
        // reported as missing hardware.
        if ((desc->dwFlags & DSBCAPS_LOCHARDWARE) && (desc->dwFlags & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_LOCHARDWARE) return DSERR_ALLOCATED;  // no hardware buffers
        // The constructor allocates the sample memory, which can throw even if the object itself
        // were made with nothrow new, so the exception is turned into an error code here.
        try {
            *buffer = new Buffer(false, desc->dwFlags, desc->dwBufferBytes);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        return DS_OK;
    }
    HRESULT GetCaps(LPDSCAPS caps) override {
        if (!caps || caps->dwSize < sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
        // The clearing below would wipe the size the caller passed in, so it is saved and put
        // back.
        DWORD size = caps->dwSize;
        std::memset(caps, 0, sizeof(DSCAPS));
        caps->dwSize = size;
        caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                        DSCAPS_CONTINUOUSRATE | DSCAPS_CERTIFIED | DSCAPS_SECONDARYMONO |
                        DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
        caps->dwMinSecondarySampleRate = 100;
        caps->dwMaxSecondarySampleRate = 200000;
        caps->dwPrimaryBuffers = 1;
        return DS_OK;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD level) override {
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        level_ = level;
        return DS_OK;
    }

private:
    // Zero means not set yet; SetCooperativeLevel accepts only values from DSSCL_NORMAL to
    // DSSCL_WRITEPRIMARY.
    DWORD level_ = 0;
};

HRESULT WINAPI DirectSoundCreate(const GUID* device, LPDIRECTSOUND* ds, IUnknown* outer) {
    if (!ds) return DSERR_INVALIDPARAM;
    *ds = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (device) return DSERR_NODRIVER;  // only the default device exists
    Mixer& m = Mixer::Get();
    {
        // The braces end the lock before EnsureOutput is called.
        std::lock_guard<std::mutex> l(m.lock);
        if (m.failDirectSound) return DSERR_NODRIVER;
    }
    // The output is brought up before the device exists, so a failure here leaves the caller with
    // null and nothing to release.
    if (!m.EnsureOutput()) return DSERR_NODRIVER;
    *ds = new (std::nothrow) Device;
    return *ds ? DS_OK : DSERR_OUTOFMEMORY;
}

const plat::BuiltinExport kExports[] = {
    {"DirectSoundCreate", reinterpret_cast<FARPROC>(&DirectSoundCreate)},
};

// Registered before main runs. The system refers to IID_IDirectSoundNotify, defined in this
// file, so this file is always part of a program that uses DirectSound.
const bool kRegistered = [] {
    // The last value is the number of entries in kExports and must grow with the table.
    plat::RegisterBuiltinModule({"DSOUND.DLL", kExports, 1});
    return true;
}();

}  // namespace
