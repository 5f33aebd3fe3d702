// Wraps PCM into the Ogg Vorbis WAV layout (see README.md) with libvorbisenc: the tools and
// the tests make their Vorbis sounds with it.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Sound/WaveFile.h"
#include "vorbis_acm/VorbisFormat.h"

namespace vorbiswav {

// One Ogg Vorbis stream of interleaved 16-bit PCM (1 or 2 channels); quality -0.1 to 1.0.
inline bool EncodeOgg(const int16_t* pcm, size_t frames, int channels, uint32_t rate, float quality,
                      std::vector<uint8_t>& out) {
    // Cleared first, so refused parameters leave it empty instead of holding earlier data.
    out.clear();
    if (channels < 1 || channels > 2 || rate == 0) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, long(rate), quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x53503301);
    // A page only points into memory owned by os, which later calls reuse, so its bytes are copied
    // at once.
    auto put = [&](const ogg_page& og) {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    // Flushing ends the page after the headers, because Ogg Vorbis requires audio to begin on a
    // fresh page.
    ogg_page og;
    while (ogg_stream_flush(&os, &og)) put(og);
    const size_t chunk = 4096;
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        // For 10000 frames the passes take 4096, 4096 and 1808, then 0, which is the end signal.
        size_t n = frames - done < chunk ? frames - done : chunk;
        if (n == 0) {
            // Writing 0 frames tells libvorbis that the input is over, so that it finishes the
            // remaining blocks and marks the last packet.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buf[c][i] = float(pcm[(done + i) * size_t(channels) + size_t(c)]) / 32768.0f;
            vorbis_analysis_wrote(&vd, int(n));
            done += n;
        }
        // The encoder holds samples back until it can choose a block size, so one chunk may give
        // no block or several.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    put(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        // The last page is rarely full, and pageout may hold it back; the flush forces it out.
        if (n == 0) {
            while (ogg_stream_flush(&os, &og)) put(og);
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

struct WaveOptions {
    uint16_t tag = kDefaultTag;
    float quality = 0.4f;
    std::vector<uint32_t> cue;  // loop points in sample frames, written when not empty
    bool xhdr = false;
    // Used only when xhdr is set.
    uint32_t limit = 0, scramble = 0, seed = 0;
};

// The whole WAV file: "fmt " (the tag), "orgh" (the 16-bit PCM it decodes to), then "cue "
// and "xhdr" when asked, and "data" with the Ogg stream.
inline bool EncodeWave(const int16_t* pcm, size_t frames, int channels, uint32_t rate,
                       const WaveOptions& o, std::vector<uint8_t>& wav) {
    std::vector<uint8_t> ogg;
    // The tag must be one the codec accepts, and zero frames are refused here because the average
    // below divides by them.
    if (!IsTag(o.tag) || frames == 0 || !EncodeOgg(pcm, frames, channels, rate, o.quality, ogg)) return false;
    WAVEFORMATEX f{};
    f.wFormatTag = o.tag;
    f.nChannels = uint16_t(channels);
    f.nSamplesPerSec = rate;
    // 50000 bytes for 132300 frames at 44100 Hz average 16666 after rounding down, from which
    // DecodedFrames gets 132306, slightly more than the real count. The product needs 64 bits:
    // 50000 * 44100 is already past 2^31, and longer sounds pass 2^32. At least 1 is stored.
    uint64_t avg = uint64_t(ogg.size()) * rate / frames;
    f.nAvgBytesPerSec = uint32_t(avg ? avg : 1);
    f.nBlockAlign = kBlockAlign;
    f.wBitsPerSample = 0;
    f.cbSize = 0;
    WaveWriter w;
    // Orgh gets the same rate and channels as the source, at 16 bits, which is the format
    // Is16BitPcmFor demands of a destination.
    w.Format(f).Orgh(MakePcmFormat(rate, uint16_t(channels), 16));
    if (!o.cue.empty()) w.Cue(o.cue);
    if (o.xhdr) w.Xhdr(o.limit, o.scramble, o.seed);
    w.Data(ogg.data(), ogg.size());
    wav = w.Bytes();
    return true;
}

}  // namespace vorbiswav
