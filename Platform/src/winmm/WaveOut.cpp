// waveOut over the layer's mixer: the default device plays the buffers written to it in
// order; each one that has played comes back with WHDR_DONE set and then a WOM_DONE call of
// the callback function, on the thread that runs the mixer (the SDL audio thread, or the
// test's thread under the null backend).
#include <algorithm>
#include <vector>

#include "Platform/MMSystem.h"
#include "Platform/WinBase.h"
#include "dsound/Mixer.h"

namespace {

using plat::audio::Callback;
using plat::audio::Mixer;
using plat::audio::WoDevice;

// Keeps the list of open waveOut devices in the shared Mixer and lets callers open, feed, pause,
// reset and query them. A handle is the WoDevice pointer itself, and Find checks it against the
// list before use. A buffer must be prepared, then written, and can be unprepared only once it has
// left the queue. Device state is read and changed under the mixer lock, while callbacks are
// called after it is released, so that they can call waveOut functions again.
bool IsOutputFormat(LPCWAVEFORMATEX f) {
    return f && f->wFormatTag == WAVE_FORMAT_PCM && f->nChannels == 2 && f->nSamplesPerSec == 44100 &&
           f->wBitsPerSample == 16 && f->nBlockAlign == 4 && f->nAvgBytesPerSec == 176400;
}

// The device of a handle, or null; called with the mixer lock held.
WoDevice* Find(HWAVEOUT hwo) {
    Mixer& m = Mixer::Get();
    // The handle is only compared here, not followed, so a stale or made-up one gives null instead
    // of a bad read.
    auto* d = reinterpret_cast<WoDevice*>(hwo);
    return std::find(m.devices.begin(), m.devices.end(), d) != m.devices.end() ? d : nullptr;
}

void Deliver(const std::vector<Callback>& calls) {
    // Call this without the mixer lock: the lock is a plain std::mutex, and a callback that writes
    // the next buffer would take it again.
    for (const Callback& c : calls)
        if (c.proc) c.proc(c.hwo, c.msg, c.instance, c.param1, 0);
}

}  // namespace

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    if (!format) return MMSYSERR_INVALPARAM;
    const DWORD type = flags & CALLBACK_TYPEMASK;
    if (type != CALLBACK_NULL && type != CALLBACK_FUNCTION) return MMSYSERR_INVALFLAG;
    Mixer& m = Mixer::Get();
    {
        std::lock_guard<std::mutex> l(m.lock);
        if (m.failWaveOut) return MMSYSERR_NODRIVER;
    }
    if (!IsOutputFormat(format)) return WAVERR_BADFORMAT;
    // A query ends here, before any device is made, which is why phwo is checked only afterwards.
    if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
    if (!phwo) return MMSYSERR_INVALPARAM;
    if (!m.EnsureOutput()) return MMSYSERR_NODRIVER;
    // The device list holds a plain pointer; waveOutClose removes it and deletes the device.
    auto* d = new WoDevice;
    if (type == CALLBACK_FUNCTION) d->proc = reinterpret_cast<LPWAVEOUTPROC>(callback);
    d->instance = instance;
    {
        std::lock_guard<std::mutex> l(m.lock);
        m.devices.push_back(d);
    }
    *phwo = reinterpret_cast<HWAVEOUT>(d);
    // The handle is stored and the device listed before this call, so the callback can already use
    // both.
    if (d->proc) d->proc(*phwo, WOM_OPEN, instance, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    Mixer& m = Mixer::Get();
    LPWAVEOUTPROC proc;
    DWORD_PTR instance;
    {
        std::lock_guard<std::mutex> l(m.lock);
        WoDevice* d = Find(hwo);
        if (!d) return MMSYSERR_INVALHANDLE;
        if (!d->queue.empty()) return WAVERR_STILLPLAYING;
        // Copied out because the device is deleted before WOM_CLOSE is sent, and the call has to
        // wait until the lock is released.
        proc = d->proc;
        instance = d->instance;
        m.devices.erase(std::remove(m.devices.begin(), m.devices.end(), d), m.devices.end());
        delete d;
    }
    if (proc) proc(hwo, WOM_CLOSE, instance, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR hdr, UINT size) {
    std::lock_guard<std::mutex> l(Mixer::Get().lock);
    if (!Find(hwo)) return MMSYSERR_INVALHANDLE;
    // A null data pointer is accepted only with a length of 0.
    if (!hdr || size < sizeof(WAVEHDR) || (!hdr->lpData && hdr->dwBufferLength)) return MMSYSERR_INVALPARAM;
    hdr->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR hdr, UINT size) {
    std::lock_guard<std::mutex> l(Mixer::Get().lock);
    if (!Find(hwo)) return MMSYSERR_INVALHANDLE;
    if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    hdr->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR hdr, UINT size) {
    std::lock_guard<std::mutex> l(Mixer::Get().lock);
    WoDevice* d = Find(hwo);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!(hdr->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // The queue keeps the caller's pointer, not a copy, so the header must stay alive until it
    // comes back done.
    d->queue.push_back(hdr);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT hwo) {
    std::lock_guard<std::mutex> l(Mixer::Get().lock);
    WoDevice* d = Find(hwo);
    if (!d) return MMSYSERR_INVALHANDLE;
    d->paused = true;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT hwo) {
    std::lock_guard<std::mutex> l(Mixer::Get().lock);
    WoDevice* d = Find(hwo);
    if (!d) return MMSYSERR_INVALHANDLE;
    d->paused = false;
    return MMSYSERR_NOERROR;
}

// Every queued buffer comes back done (before this returns); the position starts again at 0.
MMRESULT waveOutReset(HWAVEOUT hwo) {
    std::vector<Callback> calls;
    {
        std::lock_guard<std::mutex> l(Mixer::Get().lock);
        WoDevice* d = Find(hwo);
        if (!d) return MMSYSERR_INVALHANDLE;
        // The flags change and the queue empties under the lock, and the callbacks follow from the
        // collected list. A callback therefore finds its header already done and may write it
        // again at once.
        for (WAVEHDR* h : d->queue) {
            h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            calls.push_back({d->proc, hwo, WOM_DONE, d->instance, reinterpret_cast<DWORD_PTR>(h)});
        }
        d->queue.clear();
        d->headOffset = 0;
        d->played = 0;
    }
    Deliver(calls);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT hwo, LPMMTIME time, UINT size) {
    std::lock_guard<std::mutex> l(Mixer::Get().lock);
    WoDevice* d = Find(hwo);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (!time || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
    // Counted in bytes at 176400 a second and 4 a frame: 88200 bytes are 500 ms or 22050 samples.
    // The 64-bit type keeps the multiplication by 1000 from overflowing before the division.
    const uint64_t bytes = d->played;
    switch (time->wType) {
    case TIME_MS: time->u.ms = DWORD(bytes * 1000 / 176400); break;
    case TIME_SAMPLES: time->u.sample = DWORD(bytes / 4); break;
    default:
        // Other kinds are answered in bytes, as a device that does not offer them does.
        time->wType = TIME_BYTES;
        time->u.cb = DWORD(bytes);
        break;
    }
    return MMSYSERR_NOERROR;
}
