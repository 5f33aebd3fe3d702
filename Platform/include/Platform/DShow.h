// The DirectShow filter graph of the movie player (dshow area).
//
// CoCreateInstance(CLSID_FilterGraph, ...) makes a filter graph manager: one object that
// answers IGraphBuilder, IMediaControl, IMediaEventEx, IVideoWindow, IBasicVideo and
// IBasicAudio. RenderFile opens a movie file (MPEG-1/2 program streams and whatever else the
// decoders read) with one video and one audio stream at most.
//
// - Video is decoded on the graph's own thread and drawn into the owner window's picture
//   (the same picture the display devices present), stretched to the rectangle given by
//   SetWindowPosition in the owner's client coordinates. The video window is the graph's
//   own hidden child of the owner; it takes no input, so mouse and keys over the video reach
//   the owner (the message drain) directly.
// - Audio is resampled to PCM, 2 channels, 44100 Hz, 16 bits and played through a
//   DirectSound buffer of the layer's own mixer; put_Volume attenuates it in hundredths of a
//   decibel (-10000 silence to 0 full). The audio decides the movie's time while it lasts;
//   otherwise (and after it ends) timeGetTime's clock does.
// - Pause from the stopped state cues the graph: it returns when the first picture is
//   decoded and shown and the first fifth of a second of sound is ready (S_FALSE when that
//   takes more than five seconds). Stop keeps the position; Run goes on from it.
// - Events: EC_PAUSED when a pause has completed, EC_COMPLETE once every stream has played
//   to its end while running, EC_ERRORABORT when reading or decoding fails on the way. Each
//   new event posts the message given to SetNotifyWindow (wParam 0, lParam the instance
//   data) to its window. The graph keeps its state after EC_COMPLETE.
// - The last Release stops the graph's thread, removes the video window and lets the owner
//   repaint the area it covered.
#pragma once

#include "Platform/Unknwn.h"
#include "Platform/WinBase.h"

typedef LONG_PTR OAHWND;
typedef LONG OAFilterState;
typedef double REFTIME;

#define State_Stopped 0
#define State_Paused 1
#define State_Running 2

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)

#define E_ABORT ((HRESULT)0x80004004)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define HRESULT_FROM_WIN32(e) ((HRESULT)((e) <= 0 ? (e) : ((((DWORD)(e)) & 0xFFFF) | 0x80070000u)))
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216)
#define VFW_E_CANNOT_RENDER ((HRESULT)0x80040218)
#define VFW_E_UNSUPPORTED_STREAM ((HRESULT)0x8004022F)
#define VFW_E_INVALID_FILE_FORMAT ((HRESULT)0x8004022D)
#define VFW_S_PARTIAL_RENDER ((HRESULT)0x00040242)
#define VFW_S_STATE_INTERMEDIATE ((HRESULT)0x00040237)

// Event codes of IMediaEventEx::GetEvent.
#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define EC_PAUSED 0x0E

extern const CLSID CLSID_FilterGraph;
extern const IID IID_IGraphBuilder;
extern const IID IID_IMediaControl;
extern const IID IID_IMediaEventEx;
extern const IID IID_IVideoWindow;
extern const IID IID_IBasicVideo;
extern const IID IID_IBasicAudio;

struct IGraphBuilder : IUnknown {
    // Builds the graph for the file (a path in UTF-16, resolved as the system's file functions
    // resolve paths). playList must be null. HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a
    // missing file, VFW_E_UNSUPPORTED_STREAM for an unknown format, VFW_E_CANNOT_RENDER when
    // no stream can be decoded, VFW_S_PARTIAL_RENDER when only some can.
    virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

struct IMediaControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Run() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(LONG msTimeout, OAFilterState* state) = 0;
};

struct IMediaEventEx : IUnknown {
    // E_ABORT when no event comes within the time-out (milliseconds; 0 does not wait).
    virtual HRESULT STDMETHODCALLTYPE GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2,
                                               LONG msTimeout) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) = 0;
};

// Without a video stream every method answers E_NOINTERFACE.
struct IVideoWindow : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG style) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Owner(OAHWND owner) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
};

// Without a video stream every method answers E_NOINTERFACE.
struct IBasicVideo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetVideoSize(LONG* width, LONG* height) = 0;
};

// Without an audio stream every method answers E_NOTIMPL. Volumes outside -10000 to 0 are
// refused with E_INVALIDARG.
struct IBasicAudio : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE put_Volume(LONG volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Volume(LONG* volume) = 0;
};

// Makes an object of a class the layer knows (here: CLSID_FilterGraph), without
// aggregation; REGDB_E_CLASSNOTREG for any other class.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out);
