// Test fixtures for the MPEG audio decoder: a synthesized signal encoded at test time by an
// MPEG audio encoder of the FFmpeg libraries, and the comparison of decoded PCM with it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Sound/MpegCore.h"

namespace mpegtest {

// A sine sweep from f0 to f1 Hz over the whole length, interleaved 16-bit.
inline std::vector<int16_t> Sweep(int rate, int channels, int frames, double f0, double f1, double amp) {
    std::vector<int16_t> pcm(size_t(frames) * channels);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double f = f0 + (f1 - f0) * i / frames;
        phase += 2 * M_PI * f / rate;
        for (int c = 0; c < channels; ++c)
            pcm[size_t(i) * channels + c] = int16_t(std::lround(amp * std::sin(phase + c * 0.7)));
    }
    return pcm;
}

// Encodes interleaved 16-bit PCM with the named encoder ("mp2", "libmp3lame", "libtwolame")
// into a stream of frames; empty when the encoder is missing. A kbps of 0 or less asks for
// a variable bitrate of quality -kbps (0 best, 9 smallest) instead.
inline std::vector<uint8_t> Encode(const char* encoder, const std::vector<int16_t>& pcm, int rate,
                                   int channels, int kbps) {
    std::vector<uint8_t> out;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec) return out;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = rate;
    if (kbps > 0) {
        ctx->bit_rate = int64_t(kbps) * 1000;
    } else {
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = -kbps * FF_QP2LAMBDA;
    }
    av_channel_layout_default(&ctx->ch_layout, channels);
    const AVSampleFormat* fmts = codec->sample_fmts;
    ctx->sample_fmt = fmts ? fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16) ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    const int n = ctx->frame_size;
    const int total = int(pcm.size() / channels);
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.insert(out.end(), pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    };
    for (int at = 0; at < total; at += n) {
        frame->nb_samples = n;
        frame->format = ctx->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        frame->sample_rate = rate;
        av_frame_get_buffer(frame, 0);
        av_frame_make_writable(frame);
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c) {
                const int16_t s = at + i < total ? pcm[size_t(at + i) * channels + c] : 0;
                switch (ctx->sample_fmt) {
                case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] = s; break;
                case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*>(frame->data[c])[i] = s; break;
                case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*>(frame->data[c])[i] = int32_t(s) << 16; break;
                case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(frame->data[c])[i] = s / 32768.0f; break;
                default: break;
                }
            }
        }
        avcodec_send_frame(ctx, frame);
        av_frame_unref(frame);
        drain();
    }
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

// A Layer I stream of MPEG-1 frames without padding written directly: in each of the
// lowest `subbands` subbands a slow sine of its own frequency, 6-bit samples, one scale
// factor. There is no Layer I encoder to make one with.
inline std::vector<uint8_t> LayerOneStream(int samplingIndex, int channels, int bitrateIndex, int frames,
                                           int subbands = 8) {
    static const int kRates[3] = {44100, 48000, 32000};
    static const int kKbps[15] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
    const int frameBytes = 4 * (12000 * kKbps[bitrateIndex] / kRates[samplingIndex]);
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    int fill = 0;
    auto put = [&](uint32_t v, int n) {
        acc = (acc << n) | (v & ((1u << n) - 1));
        fill += n;
        while (fill >= 8) {
            out.push_back(uint8_t(acc >> (fill - 8)));
            fill -= 8;
        }
    };
    const int bits = 6, mid = (1 << (bits - 1)) - 1;
    for (int f = 0; f < frames; ++f) {
        const size_t start = out.size();
        put(0xFFF, 12);
        put(1, 1);  // MPEG-1
        put(3, 2);  // Layer I
        put(1, 1);  // no CRC
        put(uint32_t(bitrateIndex), 4);
        put(uint32_t(samplingIndex), 2);
        put(0, 2);  // no padding, private bit
        put(channels == 1 ? 3 : 0, 2);
        put(0, 6);
        for (int sb = 0; sb < 32; ++sb)
            for (int c = 0; c < channels; ++c) put(sb < subbands ? bits - 1 : 0, 4);
        for (int sb = 0; sb < subbands; ++sb)
            for (int c = 0; c < channels; ++c) put(15, 6);
        for (int t = 0; t < 12; ++t) {
            const double slot = f * 12 + t;
            for (int sb = 0; sb < subbands; ++sb) {
                for (int c = 0; c < channels; ++c) {
                    const double x = std::sin(slot * 0.011 * (sb + 1) + c + sb);
                    put(uint32_t(mid + std::lround(x * mid)), bits);
                }
            }
        }
        while (fill) put(0, 1);
        out.resize(start + size_t(frameBytes), 0);
    }
    return out;
}

// Decodes a whole stream with the core, frame by frame as the decoder object feeds it (whole
// frames with four readable bytes behind). Interleaved 16-bit samples.
inline std::vector<int16_t> CoreDecode(const std::vector<uint8_t>& stream, MpegFrameFormat* fmtOut = nullptr) {
    std::vector<int16_t> pcm;
    MpegHeader h{};
    int at = 0;
    if (!mpegFindHeader(stream.data(), int(stream.size()), &h, &at)) return pcm;
    MpegFrameFormat f{};
    if (!mpegCalcFormat(&h, &f) || !mpegDecodeInit(&h)) return pcm;
    if (fmtOut) *fmtOut = f;
    // Each frame is as long as its own header says: room behind the last one for the
    // largest of all (Layer II at 384 kbit/s and 32 kHz, 1729 bytes) and the bytes read past it.
    std::vector<uint8_t> in(stream);
    in.resize(in.size() + 2048, 0);
    std::vector<uint8_t> out(size_t(f.outputBytes));
    size_t pos = size_t(at);
    while (pos + 4 <= stream.size()) {
        MpegFrameResult r = mpegDecodeFrame(in.data() + pos, out.data());
        if (r.inputBytes == 0) break;
        const int16_t* s = reinterpret_cast<const int16_t*>(out.data());
        pcm.insert(pcm.end(), s, s + r.outputBytes / 2);
        pos += r.inputBytes;
    }
    return pcm;
}

// Signal-to-noise ratio in dB of `got` against `ref` (one channel of each, interleaved with
// the given channel counts), at the best delay within maxDelay frames; gain gives the
// amplitude ratio found.
inline double Snr(const std::vector<int16_t>& ref, int refCh, const int16_t* got, size_t gotFrames,
                  int gotCh, int channel, int maxDelay, double* gain = nullptr, int* delayOut = nullptr) {
    const size_t refFrames = ref.size() / refCh;
    const size_t skip = 2000;  // the start, where the filter banks fill
    double best = -1e9;
    for (int delay = 0; delay <= maxDelay; ++delay) {
        double sig = 0, err = 0, cross = 0, gg = 0;
        size_t n = 0;
        for (size_t i = skip; i + skip < refFrames && i + delay < gotFrames; ++i) {
            const double r = ref[i * refCh + channel];
            const double d = got[(i + delay) * gotCh + std::min(channel, gotCh - 1)];
            sig += r * r;
            err += (r - d) * (r - d);
            cross += r * d;
            gg += d * d;
            ++n;
        }
        if (n == 0 || sig == 0) continue;
        const double snr = 10 * std::log10(sig / std::max(err, 1e-9));
        if (snr > best) {
            best = snr;
            if (gain) *gain = std::sqrt(gg / sig);
            if (delayOut) *delayOut = delay;
        }
    }
    return best;
}

}  // namespace mpegtest
