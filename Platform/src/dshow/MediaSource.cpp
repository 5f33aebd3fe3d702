/*
 * Decodes a movie file step by step with FFmpeg. Open chooses the streams, prepares a decoder for
 * each usable one plus a resampler for the sound, and fixes the file's start time as zero. Each
 * Read then takes one packet, sends it to the decoder of its stream and collects whatever comes
 * out. Pictures leave Read as references to decoded frames, and Draw later converts one to pixels,
 * so scaling is paid for only on request. The decoders share one packet and one frame, which must
 * be emptied after each use.
 */
#include "dshow/MediaSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Platform/DShow.h"
#include "Platform/MovieHooks.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace plat::dshow {
namespace {

constexpr int kOutRate = 44100;
// Pictures larger than this are refused: no movie of the game comes near it, and a damaged
// header must not make the decoders allocate without bound.
constexpr int kMaxSide = 8192;
// Only demuxers of movie files: no playlists or other formats that open further files.
constexpr char kFormats[] = "mpeg,mpegts,mpegvideo,avi,asf,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,ogg,flv,mjpeg";

// Set by a test: every read fails as a read error of the disk.
std::atomic<bool> g_failReads{false};

// Built once as a function-local static in Open. The log level belongs to the whole process, so it
// silences other users of libavutil too.
struct Quiet {
    Quiet() { av_log_set_level(AV_LOG_QUIET); }
};

// Rounds to the nearest millisecond: 3003 ticks of 1/90000 s are 33.37 ms and give 33.
int64_t ToMs(int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, AVRational{1, 1000}); }

}  // namespace

struct MediaSource::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int64_t startMs = 0;       // the file's first time stamp: time 0 of the movie
    int64_t nextVideoMs = 0;   // for pictures without a time stamp
    // Set at the first decoded audio frame, so that leading silence is added at most once.
    bool audioStarted = false;
    // Set once the decoders have been flushed. They take no more packets after that, so Read must
    // not go on.
    bool drained = false;

    // Each of these calls accepts null, so this also cleans up after an Open that returned half
    // way.
    ~Impl() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }
};

MediaSource::MediaSource() : impl_(new Impl) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
MediaSource::~MediaSource() = default;

namespace {

// Returns an opened decoder that the caller must free, or null when there is no decoder for the
// codec or it does not open.
AVCodecContext* OpenDecoder(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    if (avcodec_parameters_to_context(c, stream->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

}  // namespace

HRESULT MediaSource::Open(const std::string& nativePath, bool wantAudio, std::unique_ptr<MediaSource>* out) {
    static Quiet quiet;
    // The result is empty from here on and is filled only at the very end, so a failure never
    // hands out a half-opened source.
    out->reset();
    struct stat st{};
    if (::stat(nativePath.c_str(), &st) != 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (!S_ISREG(st.st_mode)) return VFW_E_NOT_FOUND;

    std::unique_ptr<MediaSource> s(new MediaSource);
    Impl& m = *s->impl_;
    m.format = avformat_alloc_context();
    if (!m.format) return E_OUTOFMEMORY;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    // The name is always a file: "file:" keeps a name with a colon from naming a protocol.
    const std::string url = "file:" + nativePath;
    const int opened = avformat_open_input(&m.format, url.c_str(), nullptr, &options);
    // avformat_open_input leaves the entries it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (opened < 0) return VFW_E_UNSUPPORTED_STREAM;  // the context is freed on failure
    if (avformat_find_stream_info(m.format, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;

    bool partial = false;
    const int v = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v >= 0) {
        AVStream* stream = m.format->streams[v];
        const int w = stream->codecpar->width, h = stream->codecpar->height;
        // The decoder is opened last in this condition, after the size has passed, so an oversized
        // stream never gets one.
        if (w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && (m.video = OpenDecoder(stream))) {
            s->videoIndex_ = v;
            s->width_ = w;
            s->height_ = h;
            const AVRational rate = av_guess_frame_rate(m.format, stream, nullptr);
            // 25 pictures a second give 1000 * 1 / 25 = 40 ms and 30000/1001 gives 33. The clamp
            // keeps the step at 1 ms or more, so times made up from it always advance.
            if (rate.num > 0 && rate.den > 0) s->frameMs_ = std::clamp<int64_t>(av_rescale(1000, rate.den, rate.num), 1, 1000);
        } else {
            partial = true;
        }
    }
    const int a = av_find_best_stream(m.format, AVMEDIA_TYPE_AUDIO, -1, v >= 0 ? v : -1, nullptr, 0);
    if (a >= 0) {
        AVStream* stream = m.format->streams[a];
        // With wantAudio false no decoder is opened, so a file that has sound ends up as partially
        // rendered, and one with sound alone as VFW_E_CANNOT_RENDER.
        m.audio = wantAudio ? OpenDecoder(stream) : nullptr;
        if (m.audio && m.audio->sample_rate > 0 && m.audio->sample_rate <= 768000) {
            AVChannelLayout outLayout{}, inLayout{};
            av_channel_layout_default(&outLayout, 2);
            // A stream that does not tell its channels is taken as mono, since the resampler needs
            // a valid input layout.
            if (av_channel_layout_copy(&inLayout, &m.audio->ch_layout) < 0 || inLayout.nb_channels <= 0) {
                av_channel_layout_uninit(&inLayout);
                av_channel_layout_default(&inLayout, 1);
            }
            if (swr_alloc_set_opts2(&m.resampler, &outLayout, AV_SAMPLE_FMT_S16, kOutRate, &inLayout,
                                    m.audio->sample_fmt, m.audio->sample_rate, 0, nullptr) == 0 &&
                swr_init(m.resampler) == 0)
                s->audioIndex_ = a;
            av_channel_layout_uninit(&inLayout);
            av_channel_layout_uninit(&outLayout);
        }
        // Reached for sound that was not wanted, did not open, has a rate out of range or cannot
        // be resampled. Both pointers become null again, which Read relies on when it tests
        // m.audio.
        if (s->audioIndex_ < 0) {
            avcodec_free_context(&m.audio);
            swr_free(&m.resampler);
            partial = true;
        }
    }
    if (s->videoIndex_ < 0 && s->audioIndex_ < 0) return VFW_E_CANNOT_RENDER;

    m.packet = av_packet_alloc();
    m.frame = av_frame_alloc();
    if (!m.packet || !m.frame) return E_OUTOFMEMORY;
    // start_time counts microseconds. With 500000 here, startMs is 500 and a picture stamped 1540
    // ms is shown at 1040 ms.
    if (m.format->start_time != AV_NOPTS_VALUE) m.startMs = ToMs(m.format->start_time, AVRational{1, AV_TIME_BASE});
    *out = std::move(s);
    return partial ? VFW_S_PARTIAL_RENDER : S_OK;
}

bool MediaSource::Draw(Picture* p, int outW, int outH) {
    // Without a decoded frame the picture was either drawn before, and has pixels, or failed to
    // draw, and has none.
    if (!p->frame) return !p->pixels.empty();
    Impl& m = *impl_;
    const AVFrame* f = static_cast<const AVFrame*>(p->frame.get());
    outW = std::clamp(outW, 1, kMaxSide);
    outH = std::clamp(outH, 1, kMaxSide);
    // The scaler is reused while sizes and pixel format stay the same. Otherwise the old one is
    // freed inside the call, so the returned pointer must replace it even when it is null.
    m.scaler = sws_getCachedContext(m.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), outW, outH,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m.scaler) {
        p->frame.reset();
        return false;
    }
    p->width = outW;
    p->height = outH;
    p->pixels.assign(size_t(outW) * outH, 0xFF000000u);
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(p->pixels.data()), nullptr, nullptr, nullptr};
    int pitches[4] = {outW * 4, 0, 0, 0};
    sws_scale(m.scaler, f->data, f->linesize, 0, f->height, planes, pitches);
    // Source formats with an alpha plane can write their own alpha over the fill, so it is made
    // opaque again.
    for (uint32_t& px : p->pixels) px |= 0xFF000000u;
    p->frame.reset();
    return true;
}

MediaSource::Step MediaSource::Read(std::deque<Picture>* pictures, std::vector<uint8_t>* pcm) {
    Impl& m = *impl_;
    // Tested before the failure flag, so a source that has reached its end keeps reporting End.
    if (m.drained) return Step::End;
    if (g_failReads.load()) return Step::Failed;

    auto takeVideo = [&] {
        while (avcodec_receive_frame(m.video, m.frame) == 0) {
            const AVStream* stream = m.format->streams[videoIndex_];
            const int64_t ts = m.frame->best_effort_timestamp;
            int64_t ms = ts != AV_NOPTS_VALUE ? ToMs(ts, stream->time_base) - m.startMs : m.nextVideoMs;
            ms = std::max<int64_t>(ms, 0);
            // The next picture without a time stamp follows this one by one frame time: after 1040
            // ms at 40 ms a picture it gets 1080.
            m.nextVideoMs = ms + frameMs_;
            AVFrame* kept = nullptr;
            if (m.frame->width > 0 && m.frame->height > 0 && m.frame->width <= kMaxSide &&
                m.frame->height <= kMaxSide)
                kept = av_frame_clone(m.frame);  // a reference to the decoder's picture, no copy
            av_frame_unref(m.frame);
            if (!kept) continue;
            Picture p;
            p.ptsMs = ms;
            for (const AVBufferRef* b : kept->buf)
                if (b) p.frameBytes += b->size;
            // The deleter drops this reference to the decoder's buffers when the last copy of the
            // Picture goes or Draw resets it.
            p.frame = std::shared_ptr<void>(kept, [](void* f) {
                AVFrame* frame = static_cast<AVFrame*>(f);
                av_frame_free(&frame);
            });
            pictures->push_back(std::move(p));
        }
    };
    auto takeAudio = [&] {
        while (avcodec_receive_frame(m.audio, m.frame) == 0) {
            if (!m.audioStarted) {
                // Audio that starts after the pictures begins with that much silence.
                m.audioStarted = true;
                const int64_t ts = m.frame->best_effort_timestamp;
                if (ts != AV_NOPTS_VALUE) {
                    const int64_t lead = ToMs(ts, m.format->streams[audioIndex_]->time_base) - m.startMs;
                    // A lead of 100 ms is 4410 frames of 4 bytes, so 17640 zero bytes. Leads of 5
                    // seconds or more are ignored.
                    if (lead > 0 && lead < 5000) pcm->resize(pcm->size() + size_t(lead * kOutRate / 1000) * 4, 0);
                }
            }
            // This is an upper bound. The buffer grows by that much and is cut back below to the
            // samples really written, or to its old size if the conversion fails.
            const int room = swr_get_out_samples(m.resampler, m.frame->nb_samples);
            if (room > 0) {
                const size_t at = pcm->size();
                pcm->resize(at + size_t(room) * 4);
                uint8_t* dst = pcm->data() + at;
                const int got = swr_convert(m.resampler, &dst, room, const_cast<const uint8_t**>(m.frame->extended_data),
                                            m.frame->nb_samples);
                pcm->resize(at + size_t(std::max(got, 0)) * 4);
            }
            av_frame_unref(m.frame);
        }
    };

    const int r = av_read_frame(m.format, m.packet);
    if (r == AVERROR(EAGAIN)) return Step::More;
    if (r < 0) {
        // A read error of the file (not its end, nor damaged data the demuxer gave up on)
        // aborts; what was decoded before has played.
        if (r != AVERROR_EOF && m.format->pb && m.format->pb->error < 0 && !avio_feof(m.format->pb))
            return Step::Failed;
        // The end: the decoders give up what they still hold.
        if (m.video) {
            // A null packet tells the decoder that no more input comes, and it then releases its
            // delayed pictures. The step that returns End can therefore still add pictures and
            // sound, which the caller must take.
            avcodec_send_packet(m.video, nullptr);
            takeVideo();
        }
        if (m.audio) {
            avcodec_send_packet(m.audio, nullptr);
            takeAudio();
        }
        m.drained = true;
        return Step::End;
    }
    if (m.packet->stream_index == videoIndex_ && m.video) {
        // A damaged packet is refused by the decoder, which goes on with the next one.
        avcodec_send_packet(m.video, m.packet);
        takeVideo();
    } else if (m.packet->stream_index == audioIndex_ && m.audio) {
        avcodec_send_packet(m.audio, m.packet);
        takeAudio();
    }
    // Needed for packets of other streams too, as each av_read_frame hands over a new reference.
    av_packet_unref(m.packet);
    return Step::More;
}

}  // namespace plat::dshow

namespace plat::test {

void FailMovieReads(bool fail) { plat::dshow::g_failReads = fail; }

}  // namespace plat::test
