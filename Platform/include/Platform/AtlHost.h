// The control-hosting library: the host window class "AtlAxWin", which creates the control
// named by its window title ("Shell.Explorer.2"), and the helpers that reach a hosted
// control and connect event sinks to it.
#pragma once

#include "Platform/OCIdl.h"
#include "Platform/WinUser.h"

#define CAxWindow_ClassName "AtlAxWin"

// The advise cookie of a sink that is not connected.
#define ATL_SINK_NOT_CONNECTED 0xFEFEFEFEu

// Registers the host window class; TRUE also when it already is registered. AtlAxWinTerm
// unregisters it (FALSE while host windows still exist).
BOOL AtlAxWinInit();
BOOL AtlAxWinTerm();

// The hosted control of a host window, with a reference the caller releases; E_FAIL when the
// window hosts none.
HRESULT AtlAxGetControl(HWND host, IUnknown** control);

// Connects sink to the connection point iid of the object: its cookie in *cookie.
HRESULT AtlAdvise(IUnknown* object, IUnknown* sink, REFIID iid, LPDWORD cookie);
HRESULT AtlUnadvise(IUnknown* object, REFIID iid, DWORD cookie);
// The object's default source interface (IProvideClassInfo2). libid and the version
// receive zeros: the type library is not consulted.
HRESULT AtlGetObjectSourceInterface(IUnknown* object, GUID* libid, IID* iid, unsigned short* major,
                                    unsigned short* minor);
