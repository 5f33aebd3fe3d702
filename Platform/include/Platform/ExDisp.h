// The hosted web browser (browser area): the WebBrowser control's interface and its events.
//
// The control "Shell.Explorer.2" is created by a host window of the class "AtlAxWin"
// (AtlHost.h). Its pages are shown in a web view of the desktop inside the host window's
// rectangle. A page's request for a new browser window (a link with a target of its own,
// window.open) is offered to the event sinks as NewWindow2 and never opens a window.
#pragma once

#include "Platform/OCIdl.h"

// The subset of IWebBrowser2 the system calls. GoBack and GoForward at either end of the
// history and Navigate2 to an address that may not be shown fail without effect.
struct IWebBrowser2 : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
    // url: a VT_BSTR variant (or a reference to one); the others may be empty variants.
    virtual HRESULT STDMETHODCALLTYPE Navigate2(VARIANT* url, VARIANT* flags, VARIANT* targetFrameName,
                                                VARIANT* postData, VARIANT* headers) = 0;
};

extern const IID IID_IWebBrowser2;
extern const IID DIID_DWebBrowserEvents2;
extern const CLSID CLSID_WebBrowser;

// DWebBrowserEvents2::NewWindow2(IDispatch** ppDisp, VARIANT_BOOL* Cancel): rgvarg[1] is
// VT_BYREF | VT_DISPATCH, rgvarg[0] VT_BYREF | VT_BOOL.
#define DISPID_NEWWINDOW2 251
