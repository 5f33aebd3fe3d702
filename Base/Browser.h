// The web browser window: a child window of the game window hosting the WebBrowser control,
// with navigation to an address, back and forward, and an event sink that refuses every
// attempt of a page to open a second browser window. User-interface thread only.
#pragma once

#include <cstdint>

#include "Platform/AtlHost.h"
#include "Platform/ExDisp.h"
#include "Platform/Win32.h"

// The sink for the control's default source interface DWebBrowserEvents2. Its one event
// handler is NewWindow2 (DISPID 251); every other event is ignored.
class CBrowserEvents : public IDispatch {
public:
    CBrowserEvents() = default;
    CBrowserEvents(const CBrowserEvents&) = delete;
    CBrowserEvents& operator=(const CBrowserEvents&) = delete;

    // Stores the parent window and connects the sink to the control's default source
    // interface: the connection's result, E_UNEXPECTED when already connected.
    HRESULT Advise(IUnknown* control, HWND parent);
    // Disconnects from the control's default source interface; the cookie is then the
    // not-connected value again.
    HRESULT Unadvise(IUnknown* control);
    // A page asks for a new browser window: it is cancelled.
    void OnNewWindow2(IDispatch** newDispatch, VARIANT_BOOL* cancel);

    DWORD GetCookie() const { return m_cookie; }
    HWND GetParent() const { return m_parent; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

protected:
    virtual ~CBrowserEvents() = default;  // through Release only

private:
    HWND m_parent = nullptr;
    DWORD m_cookie = ATL_SINK_NOT_CONNECTED;
    ULONG m_refs = 0;
};

class CBrowser {
public:
    CBrowser() = default;
    ~CBrowser();
    CBrowser(const CBrowser&) = delete;
    CBrowser& operator=(const CBrowser&) = delete;

    // 1 on success; 0 on failure (after undoing what it made) and when already created.
    int Create(HWND parent, HINSTANCE instance, int width, int height);
    // The address in the system's code page. Nothing happens when not created; failures of
    // navigation and history are not reported.
    void Navigate(const char* address);
    void GoBack();
    void GoForward();
    void Move(int x, int y, int width, int height, BOOL repaint);
    // Disconnects and releases the sink and the control and destroys the window; nothing
    // when not created.
    void Destroy();

    int IsCreated() const { return m_created; }
    HWND GetWindow() const { return m_controlWindow; }

private:
    HWND m_controlWindow = nullptr;
    IWebBrowser2* m_browser = nullptr;
    CBrowserEvents* m_events = nullptr;
    int32_t m_created = 0;
};
