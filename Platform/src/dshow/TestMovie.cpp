// The tests' movie writer: solid-colour MPEG-1 pictures and a Layer II tone in a program
// stream, encoded at the highest quality so that the colours come back within a few levels.
#include <algorithm>
#include <cmath>
#include <memory>

#include "Platform/MovieHooks.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace plat::test {
namespace {

// Owns everything WriteTestMovie allocates, so that function can return false at any point without
// cleaning up by hand.
struct Writer {
    AVFormatContext* out = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // True once avio_open has succeeded. avformat_free_context does not close the file, so the
    // destructor does it first when this is set.
    bool opened = false;

    ~Writer() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (out) {
            if (opened) avio_closep(&out->pb);
            avformat_free_context(out);
        }
    }

    // Writes out every packet the encoder has ready. EAGAIN means it wants more input and
    // AVERROR_EOF that it is fully flushed; both are a normal end.
    bool Drain(AVCodecContext* c, AVStream* s) {
        for (;;) {
            const int r = avcodec_receive_packet(c, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            // The encoder counts in its own time base, while the muxer may have changed the
            // stream's when the header was written. At 25 pictures a second, picture 1 becomes
            // tick 3600 in a 1/90000 base.
            av_packet_rescale_ts(packet, c->time_base, s->time_base);
            packet->stream_index = s->index;
            // The call takes over the packet's data and leaves the packet blank, ready for the
            // next round.
            if (av_interleaved_write_frame(out, packet) < 0) return false;
        }
    }
    // A null frame flushes the encoder, which must happen once per stream before the trailer is
    // written.
    bool Send(AVCodecContext* c, AVStream* s, AVFrame* f) { return avcodec_send_frame(c, f) >= 0 && Drain(c, s); }
};

}  // namespace

bool WriteTestMovie(const std::string& nativePath, const TestMovie& movie) {
    // With a draw callback the count comes from movie.pictures; otherwise each entry of frames is
    // the colour of one picture.
    const int pictures = movie.draw ? movie.pictures : int(movie.frames.size());
    if (pictures <= 0 && movie.audioMs <= 0) return false;
    Writer w;
    if (avformat_alloc_output_context2(&w.out, nullptr, "mpeg", nativePath.c_str()) < 0 || !w.out) return false;
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!w.frame || !w.packet) return false;

    if (pictures > 0) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
        if (!codec || !(w.video = avcodec_alloc_context3(codec))) return false;
        w.video->width = movie.width;
        w.video->height = movie.height;
        w.video->time_base = AVRational{1, movie.fps};
        w.video->framerate = AVRational{movie.fps, 1};
        w.video->pix_fmt = AV_PIX_FMT_YUV420P;
        // Every picture is coded on its own, so errors do not carry over from one to the next.
        w.video->gop_size = 1;
        w.video->max_b_frames = 0;
        // Asks for a fixed quantiser instead of a bit rate; global_quality then holds it in lambda
        // units, here for quantiser 1.
        w.video->flags |= AV_CODEC_FLAG_QSCALE;
        w.video->global_quality = FF_QP2LAMBDA * 1;
        if (w.out->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(w.video, codec, nullptr) < 0) return false;
        if (!(w.videoStream = avformat_new_stream(w.out, nullptr))) return false;
        w.videoStream->time_base = w.video->time_base;
        // Must follow avcodec_open2, since the encoder fills in some of its parameters only when
        // it is opened.
        if (avcodec_parameters_from_context(w.videoStream->codecpar, w.video) < 0) return false;
    }
    if (movie.audioMs > 0) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
        if (!codec || !(w.audio = avcodec_alloc_context3(codec))) return false;
        w.audio->sample_rate = 44100;
        w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&w.audio->ch_layout, 2);
        w.audio->bit_rate = 192000;
        w.audio->time_base = AVRational{1, 44100};
        if (avcodec_open2(w.audio, codec, nullptr) < 0) return false;
        if (!(w.audioStream = avformat_new_stream(w.out, nullptr))) return false;
        w.audioStream->time_base = w.audio->time_base;
        if (avcodec_parameters_from_context(w.audioStream->codecpar, w.audio) < 0) return false;
    }
    // The file is created only now, so an encoder that cannot be set up leaves the path untouched.
    if (avio_open(&w.out->pb, nativePath.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    w.opened = true;
    if (avformat_write_header(w.out, nullptr) < 0) return false;

    // Sound first, then pictures: the muxer interleaves them by time.
    if (w.audio) {
        // Counted in samples per channel. 1000 ms give 44100, which at 1152 a frame take 39
        // frames; the last 828 samples are silence, because each frame is sent full.
        const int total = int(int64_t(movie.audioMs) * 44100 / 1000);
        const int size = w.audio->frame_size > 0 ? w.audio->frame_size : 1152;
        for (int at = 0; at < total; at += size) {
            // The encoder may still hold a reference to the previous buffer, so each round drops
            // its own and gets a new one.
            av_frame_unref(w.frame);
            w.frame->format = AV_SAMPLE_FMT_S16;
            w.frame->sample_rate = 44100;
            av_channel_layout_default(&w.frame->ch_layout, 2);
            w.frame->nb_samples = size;
            if (av_frame_get_buffer(w.frame, 0) < 0) return false;
            auto* s = reinterpret_cast<int16_t*>(w.frame->data[0]);
            for (int i = 0; i < size; ++i) {
                const int n = at + i;
                if (n >= total) {
                    s[2 * i] = s[2 * i + 1] = 0;
                } else if (movie.sample) {
                    s[2 * i] = movie.sample(n, 0);
                    s[2 * i + 1] = movie.sample(n, 1);
                } else {
                    // At 441 Hz one period is exactly 100 samples, the same on both channels.
                    s[2 * i] = s[2 * i + 1] = int16_t(movie.audioAmplitude * std::sin(2 * M_PI * 441.0 * n / 44100));
                }
            }
            // The audio time base is 1/44100, so the time stamp is simply the index of the first
            // sample.
            w.frame->pts = at;
            if (!w.Send(w.audio, w.audioStream, w.frame)) return false;
        }
        if (!w.Send(w.audio, w.audioStream, nullptr)) return false;
    }
    if (w.video) {
        std::vector<uint32_t> rgb;
        for (int i = 0; i < pictures; ++i) {
            av_frame_unref(w.frame);
            w.frame->format = AV_PIX_FMT_YUV420P;
            w.frame->width = movie.width;
            w.frame->height = movie.height;
            if (av_frame_get_buffer(w.frame, 0) < 0) return false;
            // A draw callback starts from an all-zero picture. Without one the whole picture gets
            // its single colour.
            rgb.assign(size_t(movie.width) * size_t(movie.height), movie.draw ? 0u : movie.frames[size_t(i)]);
            if (movie.draw) movie.draw(i, rgb);
            // The callback receives the vector itself and could resize it, which would make the
            // indexing below run past its end.
            if (rgb.size() != size_t(movie.width) * size_t(movie.height)) return false;
            // BT.601 studio range, as the decoder's conversion expects; the colour planes
            // take the mean of each 2 x 2 block.
            auto channel = [&](int x, int y, int shift) {
                return double((rgb[size_t(y) * size_t(movie.width) + size_t(x)] >> shift) & 0xFF);
            };
            for (int row = 0; row < movie.height; ++row)
                for (int col = 0; col < movie.width; ++col) {
                    // Black gives a luma of 16 and white 16 + 0.8588 * 255, rounded to 235. Rows
                    // are addressed through linesize, which may be larger than the width.
                    const double r = channel(col, row, 16), g = channel(col, row, 8), b = channel(col, row, 0);
                    w.frame->data[0][size_t(row) * w.frame->linesize[0] + size_t(col)] =
                        uint8_t(std::lround(16 + 0.2568 * r + 0.5041 * g + 0.0979 * b));
                }
            for (int row = 0; row < movie.height / 2; ++row)
                for (int col = 0; col < movie.width / 2; ++col) {
                    double r = 0, g = 0, b = 0;
                    // k runs through the block as (0,0), (1,0), (0,1), (1,1), each pixel counting
                    // a quarter.
                    for (int k = 0; k < 4; ++k) {
                        r += channel(2 * col + k % 2, 2 * row + k / 2, 16) / 4;
                        g += channel(2 * col + k % 2, 2 * row + k / 2, 8) / 4;
                        b += channel(2 * col + k % 2, 2 * row + k / 2, 0) / 4;
                    }
                    // For any grey the three weights cancel and both colour planes get 128. Pure
                    // blue gives 240 here, and pure red gives 240 in the plane below.
                    w.frame->data[1][size_t(row) * w.frame->linesize[1] + size_t(col)] =
                        uint8_t(std::lround(128 - 0.1482 * r - 0.2910 * g + 0.4392 * b));
                    w.frame->data[2][size_t(row) * w.frame->linesize[2] + size_t(col)] =
                        uint8_t(std::lround(128 + 0.4392 * r - 0.3678 * g - 0.0714 * b));
                }
            // Counted in pictures, as the video time base is 1/fps.
            w.frame->pts = int64_t(i);
            if (!w.Send(w.video, w.videoStream, w.frame)) return false;
        }
        if (!w.Send(w.video, w.videoStream, nullptr)) return false;
    }
    return av_write_trailer(w.out) >= 0;
}

// Returns the furthest that a picture packet runs ahead, in decoding time, of the last sound
// packet before it in the file. The result is -1 when the file does not open, and 0 when no
// picture leads or there is no sound.
int64_t MovieFilePictureLeadMs(const std::string& nativePath) {
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, nativePath.c_str(), nullptr, nullptr) < 0) return -1;
    // Minus one means that no sound packet has been seen yet; pictures before the first one are
    // not counted.
    int64_t lead = 0, soundMs = -1;
    AVPacket* p = av_packet_alloc();
    while (p && av_read_frame(f, p) >= 0) {
        const AVStream* s = f->streams[p->stream_index];
        if (p->dts != AV_NOPTS_VALUE) {
            const int64_t ms = av_rescale_q(p->dts, s->time_base, AVRational{1, 1000});
            if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                soundMs = ms;
            else if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && soundMs >= 0)
                lead = std::max(lead, ms - soundMs);
        }
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&f);
    return lead;
}

}  // namespace plat::test
