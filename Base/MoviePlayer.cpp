/*
 * Plays a movie through a DirectShow filter graph whose interfaces are held from a successful open
 * until the close. Opening builds the graph, ties its video and events to the owner window and
 * leaves it paused, so a separate run call starts playback. The event handler closes the player
 * itself once the movie completes or aborts.
 */
#include "Base/MoviePlayer.h"

#include "Sound/VolumeTable.h"  // movies play on the same scale as the music

CMoviePlayer* g_MoviePlayer = nullptr;

namespace {

// Taking the pointer by reference lets the member itself be nulled, so a second release does
// nothing.
template <typename T>
void ReleaseOne(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

CMoviePlayer::~CMoviePlayer() { Close(); }

HRESULT CMoviePlayer::CreateGraph() {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&graph));
    if (FAILED(hr)) return hr;
    if (FAILED(hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)))) return hr;
    if (FAILED(hr = graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)))) return hr;
    if (FAILED(hr = graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events)))) return hr;
    if (FAILED(hr = graph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&video)))) return hr;
    if (FAILED(hr = graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)))) return hr;
    return 0;
}

// Interfaces go in the reverse of the order they were taken, the graph last. Null members are
// skipped, which lets this clean up after a CreateGraph that stopped halfway.
void CMoviePlayer::ReleaseInterfaces() {
    ReleaseOne(audio);
    ReleaseOne(video);
    ReleaseOne(events);
    ReleaseOne(window);
    ReleaseOne(control);
    ReleaseOne(graph);
}

HRESULT CMoviePlayer::Open(HWND owner, const char* path) {
    // CreateGraph overwrites the interface pointers, so a movie still open must release its own
    // first.
    if (open) Close();
    HRESULT hr = CreateGraph();
    if (SUCCEEDED(hr)) {
        WCHAR wide[MAX_PATH];
        // A path that does not fit fails here rather than reaching the graph cut short.
        hr = path && MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) > 0 ? graph->RenderFile(wide, nullptr)
                                                                                    : E_INVALIDARG;
    }
    // Each step runs only if the one before succeeded, so hr keeps the first failure for the
    // caller.
    if (SUCCEEDED(hr)) hr = events->SetNotifyWindow(reinterpret_cast<OAHWND>(owner), WM_MOVIEEVENT, 0);
    if (SUCCEEDED(hr)) hr = window->put_Owner(reinterpret_cast<OAHWND>(owner));
    if (SUCCEEDED(hr)) hr = window->put_WindowStyle(LONG(WS_CHILD | WS_CLIPSIBLINGS));
    if (SUCCEEDED(hr)) hr = window->put_MessageDrain(reinterpret_cast<OAHWND>(owner));
    if (SUCCEEDED(hr)) hr = window->SetWindowPosition(0, 0, 800, 600);
    // Pausing, rather than running, makes the graph ready its first frame. A result of S_FALSE,
    // meaning the change is still under way, counts as success.
    if (SUCCEEDED(hr)) hr = control->Pause();
    if (FAILED(hr)) {
        ReleaseInterfaces();
        state = STATE_STOPPED;
        open = 0;
        return hr;
    }
    state = STATE_PAUSED;
    open = 1;
    return 0;
}

HRESULT CMoviePlayer::Run() {
    // Without a graph the call reports success and leaves the state alone; Pause and Stop do the
    // same.
    if (!control) return 0;
    const HRESULT hr = control->Run();
    if (SUCCEEDED(hr)) state = STATE_RUNNING;
    return hr;
}

HRESULT CMoviePlayer::Pause() {
    if (!control) return 0;
    const HRESULT hr = control->Pause();
    if (SUCCEEDED(hr)) state = STATE_PAUSED;
    return hr;
}

HRESULT CMoviePlayer::Stop() {
    if (!control) return 0;
    const HRESULT hr = control->Stop();
    if (SUCCEEDED(hr)) state = STATE_STOPPED;
    return hr;
}

HRESULT CMoviePlayer::SetVolume(int level) {
    if (!audio) return E_FAIL;
    // The game's volumes never leave 0-127; a stray value is held to the table.
    if (level < 0) level = 0;
    if (level > 127) level = 127;
    return audio->put_Volume(DSOUND_VOLUME_TABLE[level]);
}

HRESULT CMoviePlayer::SetVideoRect() {
    if (!window) return E_FAIL;
    return window->SetWindowPosition(0, 0, 800, 600);
}

void CMoviePlayer::Close() {
    // Stopping comes before the release because Stop works through the control interface.
    if (state == STATE_RUNNING || state == STATE_PAUSED) Stop();
    ReleaseInterfaces();
    open = 0;
}

int CMoviePlayer::HandleEvents() {
    if (!events) return EVENTS_PLAYING;
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    // The timeout of 0 makes GetEvent fail at once when the queue is empty, which ends the loop
    // without blocking the window's thread.
    while (SUCCEEDED(events->GetEvent(&code, &param1, &param2, 0))) {
        // Every event fetched has its parameters freed, whatever its code; the code is a local
        // copy and stays usable.
        events->FreeEventParams(code, param1, param2);
        if (code == EC_COMPLETE) {
            // Close nulls the events pointer that the loop condition uses, so the function must
            // return straight after it.
            Close();
            return EVENTS_COMPLETE;
        }
        if (code == EC_USERABORT || code == EC_ERRORABORT) {
            Close();
            return EVENTS_ABORTED;
        }
    }
    return EVENTS_PLAYING;
}
