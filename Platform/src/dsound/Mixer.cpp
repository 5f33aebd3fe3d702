/*
 * Turns playing DirectSound buffers and queued waveOut blocks into one 16-bit stereo stream.
 * Output is pulled: SdlCallback or a direct caller asks Render for bytes, Render zeroes a 32-bit
 * accumulator, MixVoice and MixDevice add their samples to it, and the clamped sum goes out.
 * Sources move only while Render runs, so cursors, notification events and finished headers all
 * keep pace with the output. One mutex guards this state, and Render holds it for the whole mix
 * but drops it before calling any waveOut callback.
 */
#include "dsound/Mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/WinBase.h"

namespace plat::audio {

Mixer& Mixer::Get() {
    static Mixer* m = new Mixer;  // lives to the end of the process, for the audio thread
    return *m;
}

// The result is 16.16 fixed point, where 65536 leaves samples unchanged. A volume of -2000 gives
// 10^-1, so 6553.6 rounds to 6554. Positive volumes are held at full gain, so a buffer is never
// amplified.
int32_t GainFromVolume(LONG volume) {
    if (volume <= DSBVOLUME_MIN) return 0;
    if (volume >= 0) return 65536;
    return int32_t(std::lround(65536.0 * std::pow(10.0, double(volume) / 2000.0)));
}

namespace {
void SdlCallback(void*, Uint8* stream, int len) {
    Mixer& m = Mixer::Get();
    // In null mode an open device gets silence and no source advances, so only direct calls to
    // Render move the cursors.
    if (m.nullMode) {
        std::memset(stream, 0, size_t(len));
        return;
    }
    m.Render(stream, uint32_t(len));
}
}  // namespace

bool Mixer::EnsureOutput() {
    {
        std::lock_guard<std::mutex> l(lock);
        if (nullMode || sdlOpen_) return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = int(kRate);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = SdlCallback;
    // The last argument allows no format changes, so SDL converts if the hardware differs and the
    // callback can rely on the requested format.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        // Balances the init above, so a failed open leaves no audio reference behind and a later
        // call can try again.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    {
        std::lock_guard<std::mutex> l(lock);
        sdlOpen_ = true;
        sdlDevice_ = dev;
    }
    // SDL opens devices paused; the callback starts running only from here, after the state is
    // recorded.
    SDL_PauseAudioDevice(dev, 0);
    return true;
}

void Mixer::MixVoice(DsVoice& v, int32_t* acc, uint32_t frames) {
    const uint32_t size = uint32_t(v.data.size());
    uint32_t want = frames * kFrameBytes;
    int32_t* out = acc;
    // The loop runs again after each wrap, so a short looping buffer can repeat several times in
    // one request. The cursor must be below size on entry.
    while (want > 0 && v.playing && size >= kFrameBytes) {
        uint32_t from = v.cursor;
        uint32_t n = std::min(want, size - from);
        n -= n % kFrameBytes;
        // Fewer than 4 bytes remain before the end or in the request. They are taken as they are,
        // since a step of 0 would never end the loop.
        if (n == 0) n = std::min(want, size - from);
        const uint8_t* p = v.data.data() + from;
        const uint32_t samples = n / 2;
        if (v.gain >= 65536) {
            for (uint32_t i = 0; i < samples; ++i) out[i] += int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)));
        } else if (v.gain > 0) {
            // A sample of 1000 at gain 6554 gives 6554000 >> 16 = 100. At gain 0 nothing is added,
            // but the cursor and notifications still go on.
            const int64_t g = v.gain;
            for (uint32_t i = 0; i < samples; ++i)
                out[i] += int32_t((int64_t(int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)))) * g) >> 16);
        }
        out += samples;
        want -= n;
        uint32_t to = from + n;
        for (const DSBPOSITIONNOTIFY& note : v.notes) {
            // The range is half open: a step from 0 to 4096 leaves a notification at 4096 to the
            // next step, so it fires once per pass.
            if (note.dwOffset != DSBPN_OFFSETSTOP && note.dwOffset >= from && note.dwOffset < to)
                SetEvent(note.hEventNotify);
        }
        if (to >= size) {
            if (v.looping) {
                v.cursor = 0;
            } else {
                // A natural end: the buffer stops, its cursor goes back to the start, and the
                // stop notification is set now, under the mixer lock, so that it can never
                // arrive after a later Play.
                v.playing = false;
                v.cursor = 0;
                for (const DSBPOSITIONNOTIFY& note : v.notes)
                    if (note.dwOffset == DSBPN_OFFSETSTOP) SetEvent(note.hEventNotify);
            }
        } else {
            v.cursor = to;
        }
    }
}

void Mixer::MixDevice(WoDevice& d, int32_t* acc, uint32_t frames, std::vector<Callback>& calls) {
    if (d.paused) return;
    uint32_t want = frames * kFrameBytes;
    int32_t* out = acc;
    while (want > 0 && !d.queue.empty()) {
        WAVEHDR* h = d.queue.front();
        uint32_t left = h->dwBufferLength > d.headOffset ? h->dwBufferLength - d.headOffset : 0;
        // Whole samples only: an odd last byte is not played, and the completion test below counts
        // it as done.
        uint32_t n = std::min(want, left) & ~1u;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(h->lpData) + d.headOffset;
        for (uint32_t i = 0; i < n / 2; ++i) out[i] += int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)));
        out += n / 2;
        want -= n;
        d.headOffset += n;
        d.played += n;
        // An empty header completes here without using up any output, so the next one follows with
        // no gap.
        if (d.headOffset + 1 >= h->dwBufferLength) {
            d.queue.pop_front();
            d.headOffset = 0;
            h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            // Only recorded here. The header has already left the queue and is marked done when
            // its callback runs.
            calls.push_back({d.proc, reinterpret_cast<HWAVEOUT>(&d), WOM_DONE, d.instance,
                             reinterpret_cast<DWORD_PTR>(h)});
        }
    }
}

void Mixer::Render(uint8_t* out, uint32_t bytes) {
    const uint32_t frames = bytes / kFrameBytes;
    std::vector<Callback> calls;
    {
        std::lock_guard<std::mutex> l(lock);
        if (acc_.size() < size_t(frames) * 2) acc_.resize(size_t(frames) * 2);
        // The accumulator grows but never shrinks, so only the part used by this request is
        // cleared.
        std::fill(acc_.begin(), acc_.begin() + long(frames) * 2, 0);
        for (DsVoice* v : voices)
            if (v->playing) MixVoice(*v, acc_.data(), frames);
        for (WoDevice* d : devices) MixDevice(*d, acc_.data(), frames, calls);
        for (uint32_t i = 0; i < frames * 2; ++i) {
            int32_t s = std::clamp(acc_[i], -32768, 32767);
            out[2 * i] = uint8_t(s);
            out[2 * i + 1] = uint8_t(uint16_t(s) >> 8);
        }
        if (bytes > frames * kFrameBytes) std::memset(out + frames * kFrameBytes, 0, bytes - frames * kFrameBytes);
        if (nullMode) captured.insert(captured.end(), out, out + bytes);
    }
    // The mutex is not recursive: a callback that queued its next block through code taking the
    // lock would deadlock if it were still held.
    for (const Callback& c : calls)
        if (c.proc) c.proc(c.hwo, c.msg, c.instance, c.param1, 0);
}

}  // namespace plat::audio
