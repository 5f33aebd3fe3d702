// The filter graph manager: the movie's source and decoders on the graph's own thread, its
// pictures drawn into the owner window's picture on the user-interface thread, its sound
// through a streaming DirectSound buffer of the layer's mixer, and the event queue.
#include <algorithm>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/DSound.h"
#include "Platform/DShow.h"
#include "Platform/Encoding.h"
#include "Platform/MovieHooks.h"
#include "Platform/Path.h"
#include "Platform/WinUser.h"
#include "d3d8/Presenter.h"
#include "dshow/MediaSource.h"

// Plays one movie per graph. CoCreateInstance makes the FilterGraph, and RenderFile opens the
// source, sets up the sound buffer and starts the worker thread; until then the video and volume
// calls are refused. Pause or Run cues the graph, so that Worker decodes into pictures_ and pcm_.
// From there ServiceAudio feeds the looping sound buffer, whose play position is the movie clock,
// and ServiceVideo moves the picture now due into ready_. A message posted to a hidden child
// window then makes ShowReadyPicture draw it on that window's thread. The queues, the clock and
// the state are shared under lock_.
const CLSID CLSID_FilterGraph = {0xe436ebb3, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IGraphBuilder = {0x56a868a9, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IMediaControl = {0x56a868b1, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IMediaEventEx = {0x56a868c0, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IVideoWindow = {0x56a868b4, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IBasicVideo = {0x56a868b5, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IBasicAudio = {0x56a868b3, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};

namespace plat::dshow {
namespace {

constexpr DWORD kBytesPerSecond = 176400;
constexpr DWORD kAudioBufferBytes = kBytesPerSecond;  // one second of the mixer's format
constexpr size_t kAheadPictures = 4;                  // pictures decoded ahead
// The sound decoded ahead. The pictures of a file run ahead of its sound in file order
// (program streams put them up to about 0.7 s ahead), so reading on until the sound has
// this much may queue many pictures: the reading stops for them only when they reach
// kMostAheadMs past the first queued one, or kMostPictureBytes.
constexpr size_t kAheadPcm = kBytesPerSecond / 2;
constexpr size_t kMostPcm = kBytesPerSecond * 4;
constexpr int64_t kMostAheadMs = 2500;
constexpr size_t kMostPictureBytes = size_t(256) << 20;
constexpr size_t kCuePcm = kBytesPerSecond / 5;      // sound ready before a cue is done
constexpr auto kServicePeriod = std::chrono::milliseconds(5);
constexpr auto kCueWait = std::chrono::milliseconds(5000);
constexpr UINT kShowPicture = WM_USER + 1;
constexpr char kVideoClass[] = "VideoRenderer";

// The layer's built-in "DSOUND.DLL" registers itself from the file that defines this id;
// referring to it keeps that file in every program that plays movies.
[[gnu::used]] const IID* const kKeepDirectSound = &IID_IDirectSoundNotify;

// Needs a non-null, zero-terminated string. Looking at s[i + 1] stays inside it, because s[i] is
// not the terminator and so at least the terminator follows.
std::string Utf16ToUtf8(const WCHAR* s) {
    std::string out;
    for (size_t i = 0; s[i]; ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which
            // leaves below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so the replacement character
            // stands in for it.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+3042 becomes E3 81 82.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class FilterGraph;

// The video windows and their graphs (user-interface thread).
std::mutex g_windowsLock;
// Call with g_windowsLock held for as long as the map or an iterator into it is used. That lock
// and a graph's lock_ are not held together, so they have no order to keep.
std::map<HWND, FilterGraph*>& VideoWindows() {
    static std::map<HWND, FilterGraph*> map;
    return map;
}

LRESULT CALLBACK VideoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IVideoWindow,
                          public IBasicVideo,
                          public IBasicAudio {
public:
    FilterGraph() = default;

    // ---- IUnknown ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Each interface is a separate base with its own address inside the object, so every
        // answer needs its cast. IUnknown goes through IGraphBuilder because a direct cast would
        // be ambiguous, and because COM wants the same IUnknown pointer each time.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IGraphBuilder))
            *out = static_cast<IGraphBuilder*>(this);
        else if (IsEqualIID(iid, IID_IMediaControl))
            *out = static_cast<IMediaControl*>(this);
        else if (IsEqualIID(iid, IID_IMediaEventEx))
            *out = static_cast<IMediaEventEx*>(this);
        else if (IsEqualIID(iid, IID_IVideoWindow))
            *out = static_cast<IVideoWindow*>(this);
        else if (IsEqualIID(iid, IID_IBasicVideo))
            *out = static_cast<IBasicVideo*>(this);
        else if (IsEqualIID(iid, IID_IBasicAudio))
            *out = static_cast<IBasicAudio*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }

    // ---- IGraphBuilder ----
    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) override;

    // ---- IMediaControl ----
    HRESULT STDMETHODCALLTYPE Run() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    // Does not wait, whatever the timeout. Cue gives up lock_ while it sleeps, so another thread
    // can get in here and see the old state with the intermediate code.
    HRESULT STDMETHODCALLTYPE GetState(LONG, OAFilterState* state) override {
        if (!state) return E_POINTER;
        std::lock_guard<std::mutex> l(lock_);
        *state = state_;
        return cueing_ ? VFW_S_STATE_INTERMEDIATE : S_OK;
    }

    // ---- IMediaEventEx ----
    HRESULT STDMETHODCALLTYPE GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) override {
        if (!code || !param1 || !param2) return E_POINTER;
        std::unique_lock<std::mutex> l(lock_);
        auto ready = [&] { return !events_.empty(); };
        if (msTimeout < 0)
            eventAdded_.wait(l, ready);
        else if (msTimeout > 0)
            eventAdded_.wait_for(l, std::chrono::milliseconds(msTimeout), ready);
        if (events_.empty()) {
            *code = 0;
            *param1 = *param2 = 0;
            return E_ABORT;
        }
        const Event e = events_.front();
        events_.pop_front();
        *code = e.code;
        *param1 = e.param1;
        *param2 = e.param2;
        return S_OK;
    }
    // No event of this graph carries allocated parameters.
    HRESULT STDMETHODCALLTYPE FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    // The message only tells the window to look; the events themselves wait in events_ for
    // GetEvent. A null window turns the messages off while events go on being queued.
    HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) override {
        std::lock_guard<std::mutex> l(lock_);
        notifyWindow_ = reinterpret_cast<HWND>(window);
        notifyMessage_ = UINT(message);
        notifyData_ = instanceData;
        return S_OK;
    }

    // ---- IVideoWindow ----
    HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG style) override {
        if (!HasVideo()) return E_NOINTERFACE;
        windowStyle_ = DWORD(style);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Owner(OAHWND owner) override;
    HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND drain) override {
        if (!HasVideo()) return E_NOINTERFACE;
        drain_ = reinterpret_cast<HWND>(drain);  // the video window takes no input of its own
        return S_OK;
    }
    // The rectangle also sets the size the worker asks the decoder for. Pictures decoded before
    // the change keep their old size, which is why drawing goes by the picture's own width and
    // height.
    HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override {
        if (!HasVideo()) return E_NOINTERFACE;
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return E_INVALIDARG;
        std::lock_guard<std::mutex> l(lock_);
        dest_ = RECT{left, top, left + width, top + height};
        if (videoWindow_) SetWindowPos(videoWindow_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        return S_OK;
    }

    // ---- IBasicVideo ----
    HRESULT STDMETHODCALLTYPE GetVideoSize(LONG* width, LONG* height) override {
        if (!HasVideo()) return E_NOINTERFACE;
        if (!width || !height) return E_POINTER;
        *width = source_->videoWidth();
        *height = source_->videoHeight();
        return S_OK;
    }

    // ---- IBasicAudio ----
    HRESULT STDMETHODCALLTYPE put_Volume(LONG volume) override {
        std::lock_guard<std::mutex> l(lock_);
        if (!buffer_) return E_NOTIMPL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return E_INVALIDARG;
        volume_ = volume;
        return buffer_->SetVolume(volume);
    }
    HRESULT STDMETHODCALLTYPE get_Volume(LONG* volume) override {
        if (!volume) return E_POINTER;
        std::lock_guard<std::mutex> l(lock_);
        if (!buffer_) return E_NOTIMPL;
        *volume = volume_;
        return S_OK;
    }

    // The video window's message: the picture that is due goes up (user-interface thread).
    void ShowReadyPicture();
    // Tests: waits for a pass of the graph's thread, begun after the call, that found
    // nothing to do.
    bool WaitSettled();

private:
    ~FilterGraph();

    bool HasVideo() const { return source_ && source_->hasVideo(); }
    void Worker();
    // The helpers below run with lock_ held.
    bool NeedsMore() const;
    // The first picture and the first sound are there (or all there will be).
    bool CueReady() const;
    int64_t NowMs() const;
    bool AudioClock() const { return buffer_ && !audioDone_; }
    void FreezeClock();
    void StartClock();
    // Both return whether they changed anything.
    bool ServiceAudio();
    bool ServiceVideo();
    // Draws ready_ for the video rectangle: whether there is a picture to show.
    bool DrawReady() { return source_->Draw(&ready_, int(dest_.right - dest_.left), int(dest_.bottom - dest_.top)); }
    // Puts bytes (silence without src) into the sound buffer at a position counted from
    // the start; false when the buffer could not be locked.
    bool WriteRing(uint64_t at, const uint8_t* src, size_t n);
    void CheckEnd(std::vector<std::pair<HWND, MSG>>* posts);
    void AddEvent(LONG code, LONG_PTR param1, LONG_PTR param2, std::vector<std::pair<HWND, MSG>>* posts);
    void RequestShow(std::vector<std::pair<HWND, MSG>>* posts);
    // Cues a stopped graph on its first picture: false when that did not happen in time.
    bool Cue(std::unique_lock<std::mutex>& l);
    static void Post(const std::vector<std::pair<HWND, MSG>>& posts);
    void DestroyVideoWindow();

    std::atomic<ULONG> refs_{1};
    mutable std::mutex lock_;
    std::condition_variable wake_;       // the worker: something changed
    std::condition_variable cued_;       // the cue is done
    std::condition_variable eventAdded_;
    std::condition_variable passDone_;   // the worker ended a pass
    uint64_t passes_ = 0;
    bool lastPassIdle_ = false;

    std::unique_ptr<MediaSource> source_;
    std::thread worker_;
    bool quit_ = false;
    OAFilterState state_ = State_Stopped;
    bool cueing_ = false;
    // Set once and not cleared by Stop, so a graph that is started again goes on from its queues
    // without a second cue.
    bool isCued_ = false;
    bool ended_ = false;   // the source has given all it has
    bool failed_ = false;  // reading failed on the way
    bool finished_ = false;  // EC_COMPLETE or EC_ERRORABORT was sent

    // Events.
    std::deque<Event> events_;
    HWND notifyWindow_ = nullptr;
    UINT notifyMessage_ = 0;
    LONG_PTR notifyData_ = 0;

    // Video.
    std::deque<Picture> pictures_;
    // The one picture waiting to be drawn. The worker overwrites it when a newer one falls due, so
    // a slow window skips pictures instead of lagging behind.
    Picture ready_;
    bool readyValid_ = false;
    // A show message is on its way. It keeps the worker, which passes every few milliseconds, from
    // flooding the window's message queue.
    bool showPosted_ = false;
    int64_t lastPts_ = -1;
    HWND owner_ = nullptr;
    HWND drain_ = nullptr;
    DWORD windowStyle_ = WS_CHILD | WS_CLIPSIBLINGS;
    HWND videoWindow_ = nullptr;
    RECT dest_{0, 0, 0, 0};
    WindowPresenter* presenter_ = nullptr;

    // Audio.
    IDirectSound* sound_ = nullptr;
    IDirectSoundBuffer* buffer_ = nullptr;
    LONG volume_ = 0;
    std::vector<uint8_t> pcm_;
    size_t pcmRead_ = 0;
    uint64_t pcmAt_ = 0;    // the movie's time of pcm_[pcmRead_], in bytes from the start
    uint64_t written_ = 0;  // bytes written into the buffer since the start
    uint64_t played_ = 0;   // bytes the buffer has played since the start
    // The buffer holds silence from written_ up to here: what has played never plays again.
    uint64_t silentTo_ = 0;
    // The play cursor at the last look, equal to played_ modulo the buffer size. ServiceAudio
    // needs it to count across the wrap.
    DWORD lastCursor_ = 0;
    bool audioEndKnown_ = false;
    uint64_t audioEnd_ = 0;  // written_ at the last byte of the sound
    bool audioDone_ = false;

    // The clock while no audio leads: the movie time at the last start or freeze and the
    // timeGetTime of that start.
    int64_t baseMs_ = 0;
    uint32_t startTick_ = 0;
};

// quit_ is set under the lock so that the worker cannot miss it between its test and its wait. The
// join comes before the buffer is released because the worker uses the buffer; it may have to wait
// for a read in progress.
FilterGraph::~FilterGraph() {
    {
        std::lock_guard<std::mutex> l(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (buffer_) {
        buffer_->Stop();
        buffer_->Release();
    }
    if (sound_) sound_->Release();
    DestroyVideoWindow();
}

// Call without lock_. The map entry goes first, so a show message that still arrives finds no
// graph and is ignored. owner_ must still be the old owner here, since its area is the one to
// repaint; put_Owner changes it afterwards.
void FilterGraph::DestroyVideoWindow() {
    if (videoWindow_) {
        {
            std::lock_guard<std::mutex> g(g_windowsLock);
            VideoWindows().erase(videoWindow_);
        }
        DestroyWindow(videoWindow_);
        videoWindow_ = nullptr;
    }
    if (presenter_) {
        presenter_->Release();
        presenter_ = nullptr;
    }
    // The area the video covered is the owner's to paint again.
    if (owner_ && IsWindow(owner_)) InvalidateRect(owner_, nullptr, FALSE);
}

// Opens everything into locals without holding lock_ and stores it only once the movie is known to
// be playable, so a failure leaves the graph empty and ready for another try.
HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR playList) {
    if (!file) return E_POINTER;
    if (playList) return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> l(lock_);
        if (source_) return E_UNEXPECTED;  // one movie per graph
    }
    const std::string native = plat::ResolvePath(plat::Utf8ToCp932(Utf16ToUtf8(file)).c_str());

    // The sound goes to the layer's DirectSound, found as the system finds it.
    IDirectSound* sound = nullptr;
    if (HMODULE dsound = LoadLibraryA("DSOUND.DLL")) {
        using Create = HRESULT (*)(const GUID*, LPDIRECTSOUND*, IUnknown*);
        auto create = reinterpret_cast<Create>(GetProcAddress(dsound, "DirectSoundCreate"));
        if (create && create(nullptr, &sound, nullptr) == DS_OK && sound->SetCooperativeLevel(owner_, DSSCL_NORMAL) != DS_OK) {
            sound->Release();
            sound = nullptr;
        }
        FreeLibrary(dsound);
    }
    std::unique_ptr<MediaSource> source;
    // The second argument tells the source whether there is anywhere to send sound. The code below
    // counts on hasAudio() being false when there is not, as it then uses sound without a test.
    HRESULT hr = MediaSource::Open(native, sound != nullptr, &source);
    if (FAILED(hr)) {
        if (sound) sound->Release();
        return hr;
    }
    IDirectSoundBuffer* buffer = nullptr;
    if (source->hasAudio()) {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = kBytesPerSecond;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        // Volume control is needed for put_Volume, the exact play position because it is the movie
        // clock, and global focus so that sound and clock go on when another window is in front.
        desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
        desc.dwBufferBytes = kAudioBufferBytes;
        desc.lpwfxFormat = &format;
        if (sound->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) {
            buffer = nullptr;
            // A movie with pictures still plays, silently, and the caller learns of it through
            // this success code. With no pictures either, the test further down turns it into
            // VFW_E_CANNOT_RENDER.
            hr = VFW_S_PARTIAL_RENDER;
        }
    }
    if (!buffer && sound) {
        sound->Release();
        sound = nullptr;
    }
    if (!source->hasVideo() && !buffer) return VFW_E_CANNOT_RENDER;
    {
        std::lock_guard<std::mutex> l(lock_);
        source_ = std::move(source);
        sound_ = sound;
        buffer_ = buffer;
        if (buffer_) buffer_->SetVolume(volume_);
        if (source_->hasVideo()) dest_ = RECT{0, 0, source_->videoWidth(), source_->videoHeight()};
    }
    // Started last, when all it reads is in place. The graph is still stopped, so the thread goes
    // to sleep until a cue or Run wakes it.
    worker_ = std::thread([this] { Worker(); });
    return hr;
}

// ---- the state ------------------------------------------------------------------------------

bool FilterGraph::Cue(std::unique_lock<std::mutex>& l) {
    if (!isCued_) {
        cueing_ = true;
        wake_.notify_all();
        cued_.wait_for(l, kCueWait, [&] { return isCued_ || quit_; });
        cueing_ = false;
    }
    return isCued_;
}

// From running it only freezes the clock; from stopped it cues first and may block for up to
// kCueWait. S_FALSE means the cue was not ready in time, yet the graph is paused all the same and
// the worker goes on decoding.
HRESULT FilterGraph::Pause() {
    std::vector<std::pair<HWND, MSG>> posts;
    bool cued = true;
    {
        std::unique_lock<std::mutex> l(lock_);
        if (state_ == State_Paused) return S_OK;
        if (state_ == State_Running) {
            // Must come before state_ changes: without sound, NowMs counts the time since the last
            // start only while the state is still running.
            FreezeClock();
        } else if (source_) {
            cued = Cue(l);
        }
        state_ = State_Paused;
        AddEvent(EC_PAUSED, cued ? S_OK : VFW_S_STATE_INTERMEDIATE, 0, &posts);
    }
    // Posted after the lock is given up, from the list AddEvent filled.
    Post(posts);
    // The cued picture shows at once, as a paused renderer shows its first picture.
    if (cued && videoWindow_) ShowReadyPicture();
    return cued ? S_OK : S_FALSE;
}

// Starts even when the cue timed out; the pictures and sound then join in as they are decoded.
// state_ and the clock change under one hold of lock_, so the worker does not see one without the
// other.
HRESULT FilterGraph::Run() {
    std::unique_lock<std::mutex> l(lock_);
    if (state_ == State_Running) return S_OK;
    if (state_ == State_Stopped && source_) Cue(l);
    state_ = State_Running;
    StartClock();
    wake_.notify_all();
    return S_OK;
}

// Does not rewind or empty the queues: a later Run goes on from the same place. The worker falls
// asleep when it next tests the state.
HRESULT FilterGraph::Stop() {
    std::lock_guard<std::mutex> l(lock_);
    if (state_ == State_Running) FreezeClock();
    state_ = State_Stopped;
    return S_OK;
}

int64_t FilterGraph::NowMs() const {
    // 88200 bytes played are 500 ms.
    if (AudioClock()) return int64_t(played_ * 1000 / kBytesPerSecond);
    // The unsigned 32-bit subtraction stays right when the tick counter wraps: a start at
    // 0xFFFFFFF0 and a tick of 0x10 give 32 ms.
    if (state_ == State_Running) return baseMs_ + int64_t(uint32_t(plat::ClockNow() - startTick_));
    return baseMs_;
}

// Call while state_ is still running. With sound, the count of played bytes keeps the time by
// itself, so baseMs_ is needed only without it.
void FilterGraph::FreezeClock() {
    if (AudioClock()) {
        ServiceAudio();  // count what has played up to now
        buffer_->Stop();
    } else {
        baseMs_ = NowMs();
    }
}

void FilterGraph::StartClock() {
    if (AudioClock()) {
        ServiceAudio();  // the first sound is in the buffer before it plays
        buffer_->Play(0, 0, DSBPLAY_LOOPING);
    } else {
        startTick_ = plat::ClockNow();
    }
}

// ---- the graph's thread ---------------------------------------------------------------------

bool FilterGraph::NeedsMore() const {
    if (ended_) return false;
    const size_t pcmLeft = pcm_.size() - pcmRead_;
    if (pcmLeft >= kMostPcm) return false;
    if (source_->hasVideo() && pictures_.size() < kAheadPictures) return true;
    if (!buffer_ || pcmLeft >= kAheadPcm) return false;
    // The sound wants more: read on while the pictures that come first in the file fit.
    if (pictures_.empty()) return true;
    if (pictures_.back().ptsMs - pictures_.front().ptsMs >= kMostAheadMs) return false;
    size_t bytes = 0;
    for (const Picture& p : pictures_) bytes += p.frameBytes;
    return bytes < kMostPictureBytes;
}

bool FilterGraph::CueReady() const {
    // At the end of the source, or at a cap, no more will come, so the cue is done with what there
    // is; otherwise it could wait for sound that is not allowed in.
    if (ended_ || !NeedsMore()) return true;
    return (!source_->hasVideo() || !pictures_.empty()) && (!buffer_ || pcm_.size() - pcmRead_ >= kCuePcm);
}

void FilterGraph::Worker() {
    std::unique_lock<std::mutex> l(lock_);
    while (!quit_) {
        if (state_ == State_Stopped && !cueing_) {
            ++passes_;
            lastPassIdle_ = true;
            passDone_.notify_all();
            wake_.wait(l);
            continue;
        }
        bool busy = false;
        while (!quit_ && NeedsMore()) {
            busy = true;
            std::deque<Picture> pictures;
            std::vector<uint8_t> pcm;
            l.unlock();
            const MediaSource::Step step = source_->Read(&pictures, &pcm);
            l.lock();
            for (Picture& p : pictures) pictures_.push_back(std::move(p));
            if (pcmRead_ > 0 && (pcmRead_ == pcm_.size() || pcmRead_ >= kBytesPerSecond)) {
                pcm_.erase(pcm_.begin(), pcm_.begin() + ptrdiff_t(pcmRead_));
                pcmRead_ = 0;
            }
            pcm_.insert(pcm_.end(), pcm.begin(), pcm.end());
            if (step != MediaSource::Step::More) ended_ = true;
            if (step == MediaSource::Step::Failed) failed_ = true;
            if (cueing_ && CueReady()) break;
            // The sound goes on playing while the reading catches up.
            if (buffer_ && state_ != State_Stopped) ServiceAudio();
        }
        std::vector<std::pair<HWND, MSG>> posts;
        if (cueing_ && !isCued_ && CueReady()) {
            if (!pictures_.empty()) {
                ready_ = pictures_.front();
                readyValid_ = DrawReady();
            }
            isCued_ = true;
            cued_.notify_all();
            busy = true;
        }
        if (buffer_ && state_ != State_Stopped && ServiceAudio()) busy = true;
        if (state_ == State_Running) {
            if (ServiceVideo()) busy = true;
            if (readyValid_) RequestShow(&posts);
            CheckEnd(&posts);
        }
        ++passes_;
        lastPassIdle_ = !busy && posts.empty();
        passDone_.notify_all();
        if (!posts.empty()) {
            l.unlock();
            Post(posts);
            l.lock();
            continue;
        }
        wake_.wait_for(l, kServicePeriod);
    }
}

bool FilterGraph::WriteRing(uint64_t at, const uint8_t* src, size_t n) {
    while (n > 0) {
        const DWORD offset = DWORD(at % kAudioBufferBytes);
        const DWORD part = DWORD(std::min<uint64_t>(n, kAudioBufferBytes - offset));
        void* p1 = nullptr;
        DWORD n1 = 0;
        if (buffer_->Lock(offset, part, &p1, &n1, nullptr, nullptr, 0) != DS_OK) return false;
        if (src)
            std::memcpy(p1, src, n1);
        else
            std::memset(p1, 0, n1);
        buffer_->Unlock(p1, n1, nullptr, 0);
        if (n1 == 0) return false;
        if (src) src += n1;
        at += n1;
        n -= n1;
    }
    return true;
}

bool FilterGraph::ServiceAudio() {
    DWORD play = 0;
    if (buffer_->GetCurrentPosition(&play, nullptr) != DS_OK || play >= kAudioBufferBytes) return false;
    const uint64_t before = written_, playedBefore = played_;
    played_ += (play + kAudioBufferBytes - lastCursor_) % kAudioBufferBytes;
    lastCursor_ = play;
    // Ran dry (the decoder was behind, or the sound stopped before the pictures): the buffer
    // played silence meanwhile. The writing goes on after the play cursor, and the sound of
    // that time is left out, so that it stays with its pictures.
    if (played_ > written_) written_ = played_;
    if (audioEndKnown_ && played_ >= audioEnd_ && !audioDone_) {
        // The sound has ended: the clock goes on from its end.
        buffer_->Stop();
        baseMs_ = int64_t(audioEnd_ * 1000 / kBytesPerSecond);
        startTick_ = plat::ClockNow();
        audioDone_ = true;
        return true;
    }
    if (audioDone_) return played_ != playedBefore;
    if (!audioEndKnown_) {
        const size_t late = size_t(std::min<uint64_t>(written_ - std::min(written_, pcmAt_), pcm_.size() - pcmRead_));
        pcmRead_ += late;
        pcmAt_ += late;
        // Fill what has played, keeping clear of the bytes about to play.
        const uint64_t room = kAudioBufferBytes - (written_ - played_);
        size_t n = size_t(std::min<uint64_t>(room, pcm_.size() - pcmRead_));
        n -= n % 4;
        if (n > 0 && pcmAt_ == written_ && WriteRing(written_, pcm_.data() + pcmRead_, n)) {
            pcmRead_ += n;
            pcmAt_ += n;
            written_ += n;
        }
        if (pcmRead_ == pcm_.size() && ended_) {
            audioEndKnown_ = true;
            audioEnd_ = written_;
        }
    }
    // What lies past the written sound is silence, up to where the play cursor will come
    // round again.
    const uint64_t silenceFrom = std::max(written_, silentTo_), silenceTo = played_ + kAudioBufferBytes;
    if (silenceTo > silenceFrom && WriteRing(silenceFrom, nullptr, size_t(silenceTo - silenceFrom))) silentTo_ = silenceTo;
    return written_ != before || played_ != playedBefore;
}

bool FilterGraph::ServiceVideo() {
    const int64_t now = NowMs();
    bool popped = false;
    while (!pictures_.empty() && pictures_.front().ptsMs <= now) {
        ready_ = std::move(pictures_.front());
        pictures_.pop_front();
        lastPts_ = ready_.ptsMs;
        popped = true;
    }
    // Only the last picture that is due is drawn: the ones before it would never show.
    if (popped) readyValid_ = DrawReady();
    return popped;
}

bool FilterGraph::WaitSettled() {
    std::unique_lock<std::mutex> l(lock_);
    const uint64_t start = passes_;
    wake_.notify_all();
    // The pass under way may have begun before the call: the one after it counts.
    return passDone_.wait_for(l, std::chrono::seconds(30), [&] { return quit_ || (passes_ >= start + 2 && lastPassIdle_); });
}

// Runs only while the graph is running, so a paused movie does not complete. finished_ lets just
// one closing event out, and a read failure goes first, without waiting for the queues to empty.
void FilterGraph::CheckEnd(std::vector<std::pair<HWND, MSG>>* posts) {
    if (finished_) return;
    if (failed_) {
        finished_ = true;
        AddEvent(EC_ERRORABORT, E_FAIL, 0, posts);
    } else if (ended_) {
        // The last picture has had its time, and the sound has played to its end.
        const bool videoDone = !source_->hasVideo() || (pictures_.empty() && NowMs() >= lastPts_ + source_->frameMs());
        const bool audioDone = !buffer_ || audioDone_;
        if (videoDone && audioDone) {
            finished_ = true;
            AddEvent(EC_COMPLETE, S_OK, 0, posts);
        }
    }
}

// Call with lock_ held. The event is queued before its message is posted, so a window that answers
// the message finds it there.
void FilterGraph::AddEvent(LONG code, LONG_PTR param1, LONG_PTR param2, std::vector<std::pair<HWND, MSG>>* posts) {
    events_.push_back(Event{code, param1, param2});
    eventAdded_.notify_all();
    if (notifyWindow_) {
        MSG m{};
        m.message = notifyMessage_;
        m.lParam = notifyData_;
        posts->push_back({notifyWindow_, m});
    }
}

void FilterGraph::RequestShow(std::vector<std::pair<HWND, MSG>>* posts) {
    // Without a video window the picture simply stays in ready_; put_Owner asks for it when a
    // window is made.
    if (showPosted_ || !videoWindow_) return;
    showPosted_ = true;
    MSG m{};
    m.message = kShowPicture;
    posts->push_back({videoWindow_, m});
}

void FilterGraph::Post(const std::vector<std::pair<HWND, MSG>>& posts) {
    for (const auto& [window, m] : posts) PostMessageA(window, m.message, m.wParam, m.lParam);
}

// ---- the video window -----------------------------------------------------------------------

HRESULT FilterGraph::put_Owner(OAHWND ownerValue) {
    if (!HasVideo()) return E_NOINTERFACE;
    HWND owner = reinterpret_cast<HWND>(ownerValue);
    if (owner == owner_ && videoWindow_) return S_OK;
    DestroyVideoWindow();
    owner_ = owner;
    if (!owner_) return S_OK;
    if (!IsWindow(owner_)) {
        owner_ = nullptr;
        return E_INVALIDARG;
    }
    // The window class is registered once per process, at the first owner any graph gets.
    static const bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = VideoWindowProc;
        wc.lpszClassName = kVideoClass;
        return RegisterClassExA(&wc) != 0;
    }();
    (void)registered;
    RECT d;
    {
        std::lock_guard<std::mutex> l(lock_);
        d = dest_;
    }
    // Never shown: the picture goes into the owner's picture, and the owner keeps the input.
    HWND w = CreateWindowExA(0, kVideoClass, "video", (windowStyle_ | WS_CHILD) & ~WS_VISIBLE, d.left, d.top,
                             d.right - d.left, d.bottom - d.top, owner_, nullptr, nullptr, nullptr);
    if (!w) return E_FAIL;
    {
        // Entered before videoWindow_ is set, so the graph can be found by the time the worker may
        // post to the window.
        std::lock_guard<std::mutex> g(g_windowsLock);
        VideoWindows()[w] = this;
    }
    std::lock_guard<std::mutex> l(lock_);
    videoWindow_ = w;
    // A picture may have become ready with no window to show it. showPosted_ is not tested,
    // because a message to an earlier window may have been lost with it and would hold back every
    // later one.
    if (readyValid_) {
        showPosted_ = true;
        PostMessageA(videoWindow_, kShowPicture, 0, 0);
    }
    return S_OK;
}

// Reached by the posted message and straight from Pause. The picture is moved out under lock_ and
// drawn without it, so the worker is not held up by the drawing. Without a valid owner the picture
// is dropped.
void FilterGraph::ShowReadyPicture() {
    Picture p;
    RECT d;
    {
        std::lock_guard<std::mutex> l(lock_);
        // Cleared before anything else, so that even a call with nothing to draw lets the worker
        // post again.
        showPosted_ = false;
        if (!readyValid_) return;
        p = std::move(ready_);
        ready_ = Picture();
        readyValid_ = false;
        d = dest_;
    }
    if (!owner_ || !IsWindow(owner_)) return;
    if (!presenter_) presenter_ = WindowPresenter::Acquire(owner_);
    if (!presenter_) return;
    // A presenter with no size yet gets the owner's client size, at least 1 by 1 so that a
    // minimised window does not ask for zero.
    if (presenter_->width() <= 0) {
        RECT client{};
        GetClientRect(owner_, &client);
        if (!presenter_->SetLogicalSize(std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom))) return;
    }
    // The picture at the video rectangle, clipped to the owner's picture.
    const int x0 = std::max<int>(0, d.left), y0 = std::max<int>(0, d.top);
    const int x1 = std::min<int>(presenter_->width(), d.left + p.width);
    const int y1 = std::min<int>(presenter_->height(), d.top + p.height);
    if (x1 <= x0 || y1 <= y0 || p.pixels.empty()) return;
    // Skips the rows and pixels cut off at the top and left. With left -10, top -2 and a width of
    // 320, it starts at pixel 2 * 320 + 10 = 650; the row step stays the full picture width.
    const uint32_t* first = p.pixels.data() + size_t(y0 - d.top) * p.width + (x0 - d.left);
    presenter_->UploadFront(x0, y0, x1 - x0, y1 - y0, first, p.width * 4);
    presenter_->Show();
}

LRESULT CALLBACK VideoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kShowPicture) {
        FilterGraph* graph = nullptr;
        {
            std::lock_guard<std::mutex> g(g_windowsLock);
            auto it = VideoWindows().find(hwnd);
            if (it != VideoWindows().end()) graph = it->second;
        }
        // Called after g_windowsLock is released, since drawing takes the graph's own lock and may
        // be slow.
        if (graph) graph->ShowReadyPicture();
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace
}  // namespace plat::dshow

namespace plat::test {

bool WaitMovieSettled(IUnknown* graph) {
    IGraphBuilder* builder = nullptr;
    if (!graph || FAILED(graph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&builder)))) return false;
    // Every graph builder is one of ours.
    const bool settled = static_cast<plat::dshow::FilterGraph*>(builder)->WaitSettled();
    builder->Release();
    return settled;
}

}  // namespace plat::test

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The filter graph is the only class known here, and it runs only inside the calling process.
    if (!IsEqualGUID(clsid, CLSID_FilterGraph) || !(context & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* graph = new (std::nothrow) plat::dshow::FilterGraph;
    if (!graph) return E_OUTOFMEMORY;
    const HRESULT hr = static_cast<IGraphBuilder*>(graph)->QueryInterface(iid, out);
    // Gives up the reference the object was born with. After a successful query the caller holds
    // the only one; after a failed one this deletes the graph.
    static_cast<IGraphBuilder*>(graph)->Release();
    return hr;
}
