/*
 * Hosts the WebBrowser control in an ATL container window and listens to its events.
 * CBrowser::Create makes the window, takes the browser interface from the control inside it and
 * connects a CBrowserEvents sink; m_created is set once all of that has worked, and the
 * navigation, move and teardown methods test it first. Events from the control arrive at the
 * sink's Invoke, which passes the new-window request to OnNewWindow2. The sink is
 * reference-counted and deletes itself, so CBrowser holds it through AddRef and Release.
 */
#include "Base/Browser.h"

#include <vector>

namespace {

// Passed as the window text: the ATL host class reads it as the name of the control to create.
constexpr char kControlName[] = "Shell.Explorer.2";

}  // namespace

// ---- CBrowserEvents -------------------------------------------------------------------------

HRESULT CBrowserEvents::Advise(IUnknown* control, HWND parent) {
    m_parent = parent;
    IID source;
    GUID libid;
    unsigned short major = 0, minor = 0;
    HRESULT hr = AtlGetObjectSourceInterface(control, &libid, &source, &major, &minor);
    if (FAILED(hr)) return hr;
    // The cookie doubles as the connected flag. A second connection would overwrite it and leave
    // the first with no way to be undone.
    if (m_cookie != ATL_SINK_NOT_CONNECTED) return E_UNEXPECTED;
    DWORD cookie = 0;
    hr = AtlAdvise(control, static_cast<IDispatch*>(this), source, &cookie);
    if (SUCCEEDED(hr)) m_cookie = cookie;
    return hr;
}

HRESULT CBrowserEvents::Unadvise(IUnknown* control) {
    if (m_cookie == ATL_SINK_NOT_CONNECTED) return S_FALSE;
    IID source;
    GUID libid;
    unsigned short major = 0, minor = 0;
    HRESULT hr = AtlGetObjectSourceInterface(control, &libid, &source, &major, &minor);
    if (SUCCEEDED(hr)) hr = AtlUnadvise(control, source, m_cookie);
    // Cleared even when the disconnection failed, so a repeated call returns S_FALSE instead of
    // using the old cookie again.
    m_cookie = ATL_SINK_NOT_CONNECTED;
    return hr;
}

void CBrowserEvents::OnNewWindow2(IDispatch**, VARIANT_BOOL* cancel) {
    if (cancel) *cancel = VARIANT_TRUE;
}

HRESULT CBrowserEvents::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    // The events interface is a pure dispatch interface, so the IDispatch pointer serves for it
    // too and its events come in through Invoke.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID_DWebBrowserEvents2)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The count starts at 0, so whoever creates the sink must call AddRef before handing it out;
// otherwise the first balanced AddRef and Release would delete it.
ULONG CBrowserEvents::AddRef() { return ++m_refs; }

ULONG CBrowserEvents::Release() {
    // The count is copied out because the member is gone after delete.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT CBrowserEvents::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CBrowserEvents::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CBrowserEvents::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

// The sink map: DISPID_NEWWINDOW2 goes to OnNewWindow2; other events are not handled.
HRESULT CBrowserEvents::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                               UINT* argError) {
    // Unhandled events report success, so the control does not see them as failures.
    if (member != DISPID_NEWWINDOW2) return S_OK;
    if (!params || params->cArgs != 2 || !params->rgvarg) return DISP_E_BADPARAMCOUNT;
    // Arguments come last first: rgvarg[1] is ppDisp, rgvarg[0] is Cancel.
    VARIANTARG& disp = params->rgvarg[1];
    VARIANTARG& cancel = params->rgvarg[0];
    if (disp.vt != (VT_BYREF | VT_DISPATCH)) {
        if (argError) *argError = 0;
        return DISP_E_TYPEMISMATCH;
    }
    // The handler writes its answer through this pointer, so a flag passed by value is refused.
    if (cancel.vt != (VT_BYREF | VT_BOOL)) {
        if (argError) *argError = 1;
        return DISP_E_TYPEMISMATCH;
    }
    OnNewWindow2(disp.ppdispVal, cancel.pboolVal);
    return S_OK;
}

// ---- CBrowser -------------------------------------------------------------------------------

CBrowser::~CBrowser() {
    Destroy();
    if (m_browser) {
        m_browser->Release();
        m_browser = nullptr;
    }
}

int CBrowser::Create(HWND parent, HINSTANCE instance, int width, int height) {
    if (m_created) return 0;
    m_controlWindow = CreateWindowExA(0, CAxWindow_ClassName, kControlName, WS_CHILD | WS_VISIBLE, 0, 0, width,
                                      height, parent, nullptr, instance, nullptr);
    if (!m_controlWindow) return 0;
    IUnknown* control = nullptr;
    // The pointer comes with a reference of its own, which both the success and the failure path
    // below release.
    if (FAILED(AtlAxGetControl(m_controlWindow, &control)) || !control) {
        DestroyWindow(m_controlWindow);
        m_controlWindow = nullptr;
        return 0;
    }
    HRESULT hr = control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&m_browser));
    if (FAILED(hr)) m_browser = nullptr;
    m_events = new CBrowserEvents;
    // Raises the count from 0 to 1. This is CBrowser's own reference, apart from those the
    // connection takes.
    m_events->AddRef();
    // A control without the browser interface could not be navigated: it counts as a
    // failed creation like a failed connection.
    if (m_browser) hr = m_events->Advise(control, parent);
    if (m_browser && SUCCEEDED(hr)) {
        m_created = 1;
        control->Release();
        return 1;
    }
    // Undoes the steps above: dropping the sink's reference deletes it if no connection holds it,
    // then the browser interface, the window and the local control reference go.
    m_events->Release();
    m_events = nullptr;
    if (m_browser) {
        m_browser->Release();
        m_browser = nullptr;
    }
    DestroyWindow(m_controlWindow);
    m_controlWindow = nullptr;
    control->Release();
    return 0;
}

void CBrowser::Navigate(const char* address) {
    if (!m_created || !address) return;
    // The first call only measures. The length -1 includes the terminator, so "abc" needs 4 units.
    const int units = MultiByteToWideChar(CP_ACP, 0, address, -1, nullptr, 0);
    if (units <= 0) return;
    std::vector<WCHAR> wide(static_cast<size_t>(units));
    if (MultiByteToWideChar(CP_ACP, 0, address, -1, wide.data(), units) != units) return;
    VARIANT url, flags, target, postData, headers;
    // VariantInit leaves the variants as VT_EMPTY, which the control takes as arguments not given;
    // only url is filled in.
    VariantInit(&url);
    VariantInit(&flags);
    VariantInit(&target);
    VariantInit(&postData);
    VariantInit(&headers);
    url.vt = VT_BSTR;
    url.bstrVal = SysAllocString(wide.data());
    if (!url.bstrVal) return;
    m_browser->Navigate2(&url, &flags, &target, &postData, &headers);
    // Frees the string allocated above.
    VariantClear(&url);
}

void CBrowser::GoBack() {
    if (m_created) m_browser->GoBack();
}

void CBrowser::GoForward() {
    if (m_created) m_browser->GoForward();
}

void CBrowser::Move(int x, int y, int width, int height, BOOL repaint) {
    if (m_created) MoveWindow(m_controlWindow, x, y, width, height, repaint);
}

void CBrowser::Destroy() {
    if (!m_created) return;
    // Disconnecting comes first, while the control is still held: the sink's connection is looked
    // up through it.
    m_events->Unadvise(m_browser);
    m_events->Release();
    m_events = nullptr;
    m_browser->Release();
    m_browser = nullptr;
    DestroyWindow(m_controlWindow);
    m_controlWindow = nullptr;
    m_created = 0;
}
