// Layer III fixtures: streams encoded at test time, and the reference decoding of a stream by
// the FFmpeg libraries' floating-point MPEG audio decoder, for comparison with the core.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../Sound/MpegEncode.h"
#include "Sound/MpegCore.h"

namespace l3test {

// A test signal without energy in the top subbands, which the core never decodes: a sweep,
// and from a third of the length on abrupt tone bursts out of silence, which make encoders
// switch to short blocks.
inline std::vector<int16_t> Signal(int rate, int channels, int frames) {
    auto pcm = mpegtest::Sweep(rate, channels, frames, 60, rate * 0.4, 12000);
    const double tone = std::min(5000.0, rate * 0.2);
    for (int i = frames / 3; i < frames; ++i) {
        const int phase = (i - frames / 3) % (rate / 8);
        const bool on = phase >= rate / 16;
        for (int c = 0; c < channels; ++c)
            pcm[size_t(i) * channels + c] =
                on ? int16_t(std::lround(20000 * std::sin(2 * M_PI * tone * phase / rate + c))) : 0;
    }
    return pcm;
}

// Byte offsets and lengths of the frames of a constant-bitrate stream.
struct FrameSpan {
    size_t at, size;
};
inline std::vector<FrameSpan> SplitFrames(const std::vector<uint8_t>& s) {
    std::vector<FrameSpan> out;
    size_t pos = 0;
    while (pos + 4 <= s.size()) {
        if (s[pos] != 0xFF || (s[pos + 1] & 0xF0) != 0xF0) break;
        MpegHeader h{};
        mpegParseHeader(&s[pos], &h);
        MpegFrameFormat f{};
        if (!mpegCalcFormat(&h, &f) || f.frameBytes <= 0) break;
        const size_t n = size_t(f.frameBytes) + size_t(h.paddingBit) * (h.layer == 3 ? 4 : 1);
        if (pos + n > s.size()) break;
        out.push_back({pos, n});
        pos += n;
    }
    return out;
}

using mpegtest::CoreDecode;

// The reference: FFmpeg's float decoder, one packet per frame, samples converted as the core
// converts them (truncated toward zero, clipped).
inline std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t>& stream, int* channelsOut = nullptr,
                                            const char* decoder = "mp3float") {
    std::vector<int16_t> pcm;
    const AVCodec* codec = avcodec_find_decoder_by_name(decoder);
    if (!codec) return pcm;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return pcm;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            const int ch = frame->ch_layout.nb_channels;
            if (channelsOut) *channelsOut = ch;
            for (int i = 0; i < frame->nb_samples; ++i)
                for (int c = 0; c < ch; ++c) {
                    float v;
                    if (frame->format == AV_SAMPLE_FMT_FLTP) v = reinterpret_cast<const float*>(frame->data[c])[i];
                    else v = reinterpret_cast<const float*>(frame->data[0])[i * ch + c];
                    const float s = v * 32768.0f;
                    int16_t o = s >= 32767.0f ? 32767 : s <= -32768.0f ? -32768 : int16_t(int(s));
                    pcm.push_back(o);
                }
            av_frame_unref(frame);
        }
    };
    for (const FrameSpan& f : SplitFrames(stream)) {
        av_new_packet(pkt, int(f.size));
        std::memcpy(pkt->data, stream.data() + f.at, f.size);
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        drain();
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return pcm;
}

// Largest absolute difference over the common length.
inline int MaxDiff(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t* where = nullptr) {
    int m = 0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        if (d > m) {
            m = d;
            if (where) *where = i;
        }
    }
    return m;
}

// The samples of one channel of interleaved PCM.
inline std::vector<int16_t> Channel(const std::vector<int16_t>& pcm, int channels, int ch) {
    std::vector<int16_t> out;
    for (size_t i = size_t(ch); i < pcm.size(); i += size_t(channels)) out.push_back(pcm[i]);
    return out;
}

// The largest absolute sample.
inline int Peak(const std::vector<int16_t>& v) {
    int m = 0;
    for (int16_t s : v) m = std::max(m, std::abs(int(s)));
    return m;
}

}  // namespace l3test
