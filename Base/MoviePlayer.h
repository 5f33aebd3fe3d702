// One movie at a time in a child video window of the game window, through the platform's
// filter graph. The graph reports its events to the owner window with WM_APP+1; the window
// procedure then asks HandleEvents until the movie has completed or been aborted.
#pragma once

#include <cstdint>

#include "Platform/DShow.h"
#include "Platform/Win32.h"

// The message the graph posts to the owner window for each new event.
#define WM_MOVIEEVENT (WM_APP + 1)

class CMoviePlayer {
public:
    // What HandleEvents reports.
    static constexpr int EVENTS_COMPLETE = 1;
    static constexpr int EVENTS_ABORTED = 2;
    static constexpr int EVENTS_PLAYING = 3;

    // The player's states.
    static constexpr int32_t STATE_RUNNING = 0;
    static constexpr int32_t STATE_STOPPED = 1;
    static constexpr int32_t STATE_PAUSED = 2;

    CMoviePlayer() = default;
    ~CMoviePlayer();
    CMoviePlayer(const CMoviePlayer&) = delete;
    CMoviePlayer& operator=(const CMoviePlayer&) = delete;

    // Makes the filter graph and takes its interfaces: 0, or the first failure (the
    // interfaces already taken stay held).
    HRESULT CreateGraph();
    void ReleaseInterfaces();
    // Loads the movie at a path of the system code page and cues it on its first picture in
    // the owner's client area: 0 on success; on failure the player is closed.
    HRESULT Open(HWND owner, const char* path);
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    // The volume 0-127 of the game's scale; E_FAIL without an audio interface.
    HRESULT SetVolume(int level);
    // The video at (0, 0) of the owner's client area, 800 x 600.
    HRESULT SetVideoRect();
    // Stops a running or paused movie and releases everything.
    void Close();
    // Drains the graph's events: EVENTS_COMPLETE or EVENTS_ABORTED (the movie is then
    // closed), or EVENTS_PLAYING.
    int HandleEvents();

    int32_t GetState() const { return state; }
    int32_t IsOpen() const { return open; }

private:
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IVideoWindow* window = nullptr;
    IMediaEventEx* events = nullptr;
    IBasicVideo* video = nullptr;
    IBasicAudio* audio = nullptr;
    int32_t state = STATE_STOPPED;
    int32_t open = 0;
};

// Created by the start-up; null before and after.
extern CMoviePlayer* g_MoviePlayer;
