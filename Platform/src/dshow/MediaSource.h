// The source and decoders of a filter graph: one movie file read with libavformat, its
// first video stream decoded into 32-bit pictures of a requested size and its first audio
// stream into the mixer's PCM format (2 channels, 44100 Hz, 16 bits).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Platform/WinTypes.h"

namespace plat::dshow {

// One picture, shown from ptsMs on: as decoded (frame) until MediaSource::Draw turns it
// into pixels, 0xAARRGGBB top-down, width x height. Pictures are read well ahead of their
// time for the sound's sake, and many are never shown: only the shown ones are drawn.
struct Picture {
    int64_t ptsMs = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    std::shared_ptr<void> frame;  // the decoded picture, until it is drawn
    size_t frameBytes = 0;        // the memory it holds
};

class MediaSource {
public:
    // Opens a native path. S_OK, VFW_S_PARTIAL_RENDER when a stream cannot be decoded, or the
    // failures listed for IGraphBuilder::RenderFile.
    static HRESULT Open(const std::string& nativePath, bool wantAudio, std::unique_ptr<MediaSource>* out);
    ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    bool hasVideo() const { return videoIndex_ >= 0; }
    bool hasAudio() const { return audioIndex_ >= 0; }
    int videoWidth() const { return width_; }
    int videoHeight() const { return height_; }
    // How long one picture stays (from the stream's frame rate; 40 ms when unknown).
    int64_t frameMs() const { return frameMs_; }

    enum class Step { More, End, Failed };
    // Reads one packet and decodes what it holds: pictures, not yet drawn, go to the back
    // of pictures; PCM is appended to pcm. End once both decoders are drained.
    Step Read(std::deque<Picture>* pictures, std::vector<uint8_t>* pcm);
    // Draws a decoded picture scaled to outW x outH (and lets go of the decoded one); false
    // when it cannot be drawn. A picture drawn already stays as it is.
    bool Draw(Picture* picture, int outW, int outH);

private:
    struct Impl;
    MediaSource();
    std::unique_ptr<Impl> impl_;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    int width_ = 0;
    int height_ = 0;
    int64_t frameMs_ = 40;
};

}  // namespace plat::dshow
