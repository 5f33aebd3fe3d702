// The platform's filter graph: building it for a file, cueing, playing on the test's clock
// or the null audio device, events and their notifications, and the volume.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>

#include "Movie/MovieFixture.h"
#include "Platform/DShow.h"
#include "Platform/NullAudio.h"
#include "Platform/TestClock.h"
#include "Platform/src/dshow/MediaSource.h"

using namespace moviefixture;

namespace {

// Holds one counted reference to each interface of a single graph object, so the graph lives
// exactly as long as this struct unless a test takes further references. Tests declare it after
// the clock and the null audio device, and locals are destroyed in reverse order, so the graph
// goes before the devices it runs on.
struct Graph {
    Graph() {
        // EXPECT and not ASSERT: a fatal assertion returns from the function, which gtest does not
        // allow in a constructor. The first test checks the queried pointers instead.
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&builder)),
                  S_OK);
        builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
        builder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
        builder->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video));
        builder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
    }
    ~Graph() {
        // Each QueryInterface added its own reference, so each pointer needs its own Release. A
        // pointer that was never filled is still null and is skipped.
        for (IUnknown* p : std::initializer_list<IUnknown*>{audio, video, window, events, control, builder})
            if (p) p->Release();
    }
    // Widens the path one char at a time, which is right for ASCII names only. It cannot pass a
    // null path, so the test for that calls the builder directly.
    HRESULT Render(const char* path) {
        std::u16string wide(path, path + std::strlen(path));
        return builder->RenderFile(reinterpret_cast<LPCWSTR>(wide.c_str()), nullptr);
    }
    // Owner, notifications and the whole client area, as the movie player sets them.
    void Place(HWND owner) {
        EXPECT_EQ(events->SetNotifyWindow(reinterpret_cast<OAHWND>(owner), WM_APP + 1, 7), S_OK);
        EXPECT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(owner)), S_OK);
        EXPECT_EQ(window->put_WindowStyle(LONG(WS_CHILD | WS_CLIPSIBLINGS)), S_OK);
        EXPECT_EQ(window->put_MessageDrain(reinterpret_cast<OAHWND>(owner)), S_OK);
        EXPECT_EQ(window->SetWindowPosition(0, 0, 800, 600), S_OK);
    }
    // Empties the event queue without waiting: with a timeout of 0, GetEvent fails as soon as
    // nothing is queued. Each event's parameters are given back through FreeEventParams. Taking
    // events does not lower g_notifications, so tests wait for 1 and then for 2.
    std::vector<LONG> TakeEvents() {
        std::vector<LONG> codes;
        LONG code;
        LONG_PTR p1, p2;
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            events->FreeEventParams(code, p1, p2);
            codes.push_back(code);
        }
        return codes;
    }
    IGraphBuilder* builder = nullptr;
    IMediaControl* control = nullptr;
    IMediaEventEx* events = nullptr;
    IVideoWindow* window = nullptr;
    IBasicVideo* video = nullptr;
    IBasicAudio* audio = nullptr;
};

// The sound of a movie file as the graph's source decodes it: what must come out of the
// output, byte for byte.
std::vector<uint8_t> DecodedSound(const std::string& path) {
    std::unique_ptr<plat::dshow::MediaSource> source;
    EXPECT_TRUE(SUCCEEDED(plat::dshow::MediaSource::Open(path, true, &source)));
    std::vector<uint8_t> pcm;
    std::deque<plat::dshow::Picture> pictures;
    while (source && source->Read(&pictures, &pcm) == plat::dshow::MediaSource::Step::More) pictures.clear();
    return pcm;
}

// Runs a graph and plays the null output on in 50 ms steps, each once the graph has filled
// what it can, until the movie completes: what was played since the start.
std::vector<uint8_t> PlayToTheEnd(Graph& g, plat::NullAudio& audio, plat::TestClock& clock) {
    std::vector<uint8_t> out;
    audio.TakeOutput();
    EXPECT_EQ(g.control->Run(), S_OK);
    for (int step = 0; step < 400; ++step) {
        if (!plat::test::WaitMovieSettled(g.builder)) {
            ADD_FAILURE() << "the graph's thread did not come to rest";
            return out;
        }
        audio.AdvanceBytes(8820);
        clock.Advance(50);
        const std::vector<uint8_t> part = audio.TakeOutput();
        out.insert(out.end(), part.begin(), part.end());
        Pump();
        for (LONG code : g.TakeEvents())
            if (code == EC_COMPLETE) return out;
    }
    ADD_FAILURE() << "the movie did not complete";
    return out;
}

struct PlayedMovie {
    std::vector<uint8_t> decoded;  // its sound as the source decodes it
    std::vector<uint8_t> played;   // the output from the start to the completion
    uint32_t lastShown = ~0u;      // the colour in the window at the end
};

// Plays a movie of the folder from its cued first picture to its end on the null output.
PlayedMovie PlayWholeMovie(const TempDir& dir, const char* name) {
    plat::NullAudio audio;
    plat::TestClock clock;
    PlayedMovie m;
    m.decoded = DecodedSound((dir.path() / name).string());
    HWND owner = MakeOwner();
    {
        Graph g;
        EXPECT_EQ(g.Render(name), S_OK);
        g.Place(owner);
        EXPECT_EQ(g.control->Pause(), S_OK);
        m.played = PlayToTheEnd(g, audio, clock);
        m.lastShown = ShownAt(owner, 10, 10);
    }
    DestroyWindow(owner);
    return m;
}

// Where two sounds first differ, in ms of the output (-1: the first is the start of the
// second).
int64_t FirstDifferenceMs(const std::vector<uint8_t>& played, const std::vector<uint8_t>& decoded) {
    for (size_t i = 0; i < decoded.size(); ++i)
        if (i >= played.size() || played[i] != decoded[i]) return int64_t(i) * 1000 / 176400;
    return -1;
}

// Where sound is heard after an offset, in ms of the output (-1: silence to the end).
int64_t FirstSoundAfterMs(const std::vector<uint8_t>& played, size_t from) {
    for (size_t i = from; i < played.size(); ++i)
        if (played[i] != 0) return int64_t(i) * 1000 / 176400;
    return -1;
}

}  // namespace

TEST(FilterGraph, AnswersItsInterfacesAndOnlyItsOwnClass) {
    Graph g;
    ASSERT_NE(g.control, nullptr);
    ASSERT_NE(g.events, nullptr);
    ASSERT_NE(g.window, nullptr);
    ASSERT_NE(g.video, nullptr);
    ASSERT_NE(g.audio, nullptr);
    void* other = nullptr;
    EXPECT_EQ(g.builder->QueryInterface(CLSID_FilterGraph, &other), E_NOINTERFACE);  // a class, no interface
    EXPECT_EQ(other, nullptr);
    // Starts as a non-null value so that the check below proves the failed call cleared it.
    void* made = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(IID_IGraphBuilder, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, &made), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(made, nullptr);
    // Before a file is rendered there is neither picture nor sound to control.
    EXPECT_EQ(g.window->put_Owner(0), E_NOINTERFACE);
    EXPECT_EQ(g.audio->put_Volume(0), E_NOTIMPL);
    LONG code;
    LONG_PTR p1, p2;
    EXPECT_EQ(g.events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
}

TEST(FilterGraph, RenderFileTellsMissingFromUnreadable) {
    TempDir dir;
    dir.Write("Movie/broken.mpg", std::string(4096, 'x'));
    Graph g;
    // Three different answers: no such file, a file whose content is no movie, and a path that is
    // not a file at all.
    EXPECT_EQ(g.Render(".\\Movie\\none.mpg"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(g.Render(".\\Movie\\broken.mpg"), VFW_E_UNSUPPORTED_STREAM);
    EXPECT_EQ(g.Render("Movie"), VFW_E_NOT_FOUND);  // a folder
    EXPECT_EQ(g.builder->RenderFile(nullptr, nullptr), E_POINTER);
}

// Run time adds up to 45, 85 and 125 ms, which fits pictures of 40 ms each: the second is due at
// 40, the third at 80, and the end comes at 120. The extra 5 ms keep each check clear of the exact
// moment of change.
TEST(FilterGraph, CuesOnTheFirstPictureAndPlaysOnTheClock) {
    plat::TestClock clock;
    TempDir dir;
    WriteMovie("Movie/OP.MPG", {kRed, kGreen, kBlue});
    HWND owner = MakeOwner();
    ASSERT_NE(owner, nullptr);
    Graph g;
    // The folder's and the file's case as Windows would ignore them.
    ASSERT_EQ(g.Render(".\\movie\\op.mpg"), S_OK);
    LONG w = 0, h = 0;
    EXPECT_EQ(g.video->GetVideoSize(&w, &h), S_OK);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    EXPECT_EQ(g.audio->put_Volume(0), E_NOTIMPL);  // no sound in this one
    g.Place(owner);

    EXPECT_EQ(g.control->Pause(), S_OK);
    OAFilterState state = -1;
    EXPECT_EQ(g.control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    // Paused, the first picture is shown over the whole client area, stretched.
    EXPECT_TRUE(Near(ShownAt(owner, 400, 300), kRed)) << std::hex << ShownAt(owner, 400, 300);
    // The last pixel of the 800 x 600 area, so a picture shown at its own 160 x 120 would fail
    // here.
    EXPECT_TRUE(Near(ShownAt(owner, 799, 599), kRed));
    ASSERT_TRUE(PumpUntil([] { return g_notifications >= 1; }));
    EXPECT_EQ(g_lastNotifyData, 7);
    EXPECT_EQ(g.TakeEvents(), std::vector<LONG>{EC_PAUSED});

    // Time stands still while paused.
    clock.Advance(500);
    Pump();
    EXPECT_TRUE(Near(ShownAt(owner, 400, 300), kRed));

    EXPECT_EQ(g.control->Run(), S_OK);
    clock.Advance(45);
    EXPECT_TRUE(PumpUntil([&] { return Near(ShownAt(owner, 400, 300), kGreen); }));
    clock.Advance(40);
    EXPECT_TRUE(PumpUntil([&] { return Near(ShownAt(owner, 400, 300), kBlue); }));
    EXPECT_TRUE(g.TakeEvents().empty());  // the last picture still has its time
    clock.Advance(40);
    // The first notification was the one for the pause, so the end of the movie is the second.
    ASSERT_TRUE(PumpUntil([] { return g_notifications >= 2; }));
    EXPECT_EQ(g.TakeEvents(), std::vector<LONG>{EC_COMPLETE});
    // The graph stays running at the end, as the player closes it.
    EXPECT_EQ(g.control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    // The graph is still alive here and is released only at the end of the test, so it has to cope
    // with an owner window that is already gone.
    DestroyWindow(owner);
}

TEST(FilterGraph, StopKeepsThePositionAndPauseFreezesIt) {
    plat::TestClock clock;
    TempDir dir;
    WriteMovie("a.mpg", {kRed, kGreen, kBlue, kWhite});
    HWND owner = MakeOwner();
    Graph g;
    ASSERT_EQ(g.Render("a.mpg"), S_OK);
    g.Place(owner);
    ASSERT_EQ(g.control->Run(), S_OK);  // from stopped: cued on the way
    clock.Advance(45);
    ASSERT_TRUE(PumpUntil([&] { return Near(ShownAt(owner, 10, 10), kGreen); }));
    EXPECT_EQ(g.control->Stop(), S_OK);
    // A whole second passes while stopped, far more than the movie lasts. Had it counted, the 40
    // ms after the next Run would end the movie; instead 45 + 40 = 85 ms shows the third picture.
    clock.Advance(1000);
    Pump();
    EXPECT_TRUE(Near(ShownAt(owner, 10, 10), kGreen));
    EXPECT_EQ(g.control->Run(), S_OK);
    clock.Advance(40);
    EXPECT_TRUE(PumpUntil([&] { return Near(ShownAt(owner, 10, 10), kBlue); }));
    EXPECT_EQ(g.TakeEvents(), std::vector<LONG>{});  // Run from stopped sends no pause event
    DestroyWindow(owner);
}

TEST(FilterGraph, TheSoundLeadsTheTimeAndFollowsTheVolume) {
    plat::NullAudio audio;
    plat::TestClock clock;
    TempDir dir;
    WriteMovie("tone.mpg", {kRed, kGreen}, 300);
    HWND owner = MakeOwner();
    Graph g;
    ASSERT_EQ(g.Render("tone.mpg"), S_OK);
    g.Place(owner);
    // Volume runs from -10000 for silence to 0 for full, in hundredths of a decibel, and a value
    // outside is refused, not clamped.
    EXPECT_EQ(g.audio->put_Volume(-10001), E_INVALIDARG);
    EXPECT_EQ(g.audio->put_Volume(-10000), S_OK);
    LONG volume = 1;
    EXPECT_EQ(g.audio->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, -10000);
    ASSERT_EQ(g.control->Pause(), S_OK);
    ASSERT_EQ(g.control->Run(), S_OK);
    // The clock of the machine does not move the movie: its sound does.
    clock.Advance(5000);
    Pump();
    EXPECT_TRUE(Near(ShownAt(owner, 10, 10), kRed));
    // Throws away what was mixed so far, so that the check for silence covers just the 100 ms that
    // follow.
    audio.TakeOutput();
    audio.AdvanceBytes(17640);  // 100 ms
    EXPECT_FALSE(HasSound(audio.TakeOutput()));  // muted
    ASSERT_TRUE(PumpUntil([&] { return Near(ShownAt(owner, 10, 10), kGreen); }));

    EXPECT_EQ(g.audio->put_Volume(0), S_OK);
    bool heard = false;
    // Steps of 1764 bytes are 10 ms. The new volume need not be heard in the very first step, so
    // the loop goes on until some output is not silent.
    EXPECT_TRUE(PumpUntil([&] {
        audio.AdvanceBytes(1764);
        heard = heard || HasSound(audio.TakeOutput());
        return heard;
    }));
    // Played out: the sound has ended and the last picture has had its time.
    EXPECT_TRUE(PumpUntil([&] {
        audio.AdvanceBytes(1764);
        return g_notifications >= 2;
    }));
    EXPECT_EQ(g.TakeEvents(), (std::vector<LONG>{EC_PAUSED, EC_COMPLETE}));
    DestroyWindow(owner);
}

TEST(FilterGraph, SoundOnlyHasNoVideoWindow) {
    plat::NullAudio audio;
    TempDir dir;
    WriteMovie("song.mpg", {}, 200);
    Graph g;
    ASSERT_EQ(g.Render("song.mpg"), S_OK);
    // The window and the video interface exist on every graph, but without a picture their calls
    // are refused, while the volume works.
    EXPECT_EQ(g.window->put_Owner(0), E_NOINTERFACE);
    LONG w, h;
    EXPECT_EQ(g.video->GetVideoSize(&w, &h), E_NOINTERFACE);
    EXPECT_EQ(g.audio->put_Volume(-600), S_OK);
}

TEST(FilterGraph, ReleasedWhilePlayingStopsAtOnce) {
    plat::NullAudio audio;
    TempDir dir;
    WriteMovie("a.mpg", std::vector<uint32_t>(50, kRed), 2000);
    HWND owner = MakeOwner();
    {
        Graph g;
        ASSERT_EQ(g.Render("a.mpg"), S_OK);
        g.Place(owner);
        ASSERT_EQ(g.control->Run(), S_OK);
        audio.AdvanceBytes(17640);
        Pump();
    }
    // The graph is gone with its thread and its buffer: the mixer plays silence.
    audio.TakeOutput();
    audio.AdvanceBytes(17640);
    EXPECT_FALSE(HasSound(audio.TakeOutput()));
    // Messages the graph posted before it went may still be queued for the owner; handling them
    // now must do no harm.
    Pump();
    DestroyWindow(owner);
}

TEST(FilterGraph, DamagedMoviesEndCleanly) {
    plat::TestClock clock;
    plat::NullAudio audio;
    TempDir dir;
    WriteMovie("good.mpg", std::vector<uint32_t>(10, kGreen), 400);
    const std::string good = dir.Read("good.mpg");
    // The cases below cut at byte 200 and flip from byte 64, so the file has to be clearly longer
    // than that.
    ASSERT_GT(good.size(), 1000u);
    const struct {
        const char* what;
        std::string bytes;
    } kCases[] = {
        {"cut in half", good.substr(0, good.size() / 2)},
        {"cut after the first pack", good.substr(0, 200)},
        {"middle overwritten", [&] {
             std::string s = good;
             // Spoils every seventh byte of the middle third, leaving good data before, between
             // and after the damage.
             for (size_t i = s.size() / 3; i < 2 * s.size() / 3; i += 7) s[i] = char(0xFF);
             return s;
         }()},
        {"every byte after the start flipped", [&] {
             std::string s = good;
             for (size_t i = 64; i < s.size(); ++i) s[i] = char(~s[i]);
             return s;
         }()},
    };
    HWND owner = MakeOwner();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        dir.Write("bad.mpg", c.bytes);
        g_notifications = 0;
        Graph g;
        const HRESULT hr = g.Render("bad.mpg");
        if (FAILED(hr)) continue;  // refused: as good an answer as any
        g.Place(owner);
        g.control->Pause();
        ASSERT_EQ(g.control->Run(), S_OK);
        // Whatever was readable plays; then the graph says that it is over.
        bool over = false;
        EXPECT_TRUE(PumpUntil([&] {
            // Both time sources move by the same 20 ms (3528 bytes of sound), since a damaged file
            // may have lost its sound and then runs on the clock instead.
            clock.Advance(20);
            audio.AdvanceBytes(3528);
            for (LONG code : g.TakeEvents()) over = over || code == EC_COMPLETE || code == EC_ERRORABORT;
            return over;
        }));
    }
    DestroyWindow(owner);
}

TEST(FilterGraph, PicturesFarAheadOfTheSoundInTheFileLeaveNoHoleInIt) {
    TempDir dir;
    WriteMovie("lead.mpg", std::vector<uint32_t>(50, kBlue), 2000);
    // The program stream puts the pictures well over twelve of them ahead of the sound.
    ASSERT_GT(plat::test::MovieFilePictureLeadMs((dir.path() / "lead.mpg").string()), 12 * 40);
    const PlayedMovie m = PlayWholeMovie(dir, "lead.mpg");
    ASSERT_GT(m.decoded.size(), 176400u * 19 / 10);
    // Every sample as decoded, in its time, and the end on time.
    EXPECT_EQ(FirstDifferenceMs(m.played, m.decoded), -1);
    EXPECT_EQ(FirstSoundAfterMs(m.played, m.decoded.size()), -1);
    // The end is told within the steps after the last picture and sound have had their time.
    EXPECT_LE(m.played.size(), m.decoded.size() + 3 * 8820);
}

TEST(FilterGraph, AfterTheSoundsEndOnlySilencePlays) {
    TempDir dir;
    // One second of sound under three seconds of pictures.
    WriteMovie("short.mpg", std::vector<uint32_t>(75, kGreen), 1000);
    const PlayedMovie m = PlayWholeMovie(dir, "short.mpg");
    ASSERT_GT(m.decoded.size(), 176400u * 9 / 10);
    ASSERT_LT(m.decoded.size(), 176400u * 3 / 2);
    EXPECT_EQ(FirstDifferenceMs(m.played, m.decoded), -1);
    EXPECT_EQ(FirstSoundAfterMs(m.played, m.decoded.size()), -1);
    // The pictures have had their three seconds.
    EXPECT_GE(m.played.size(), 176400u * 29 / 10);
    EXPECT_TRUE(Near(m.lastShown, kGreen));
}
