// The control-hosting library: the host window class "AtlAxWin", the WebBrowser control it
// creates from its window title, the get-control request, and the connection helpers.
//
// The control is an object of our own with the WebBrowser control's interfaces
// (IWebBrowser2, a connection point for DWebBrowserEvents2, IProvideClassInfo2 naming that
// default source interface). Its pages are shown by a WebView (WebView.h) kept over the
// host window's rectangle; the user area's pump runs it between messages.
#include <strings.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Platform/AtlHost.h"
#include "Platform/ExDisp.h"
#include "Platform/WinBase.h"
#include "Platform/TestBrowser.h"
#include "browser/WebView.h"
#include "user/WindowInternal.h"

namespace plat::browser {

namespace {

// The host window's private request for its control (the host library's get-control
// message); the answer is the control's IUnknown with a reference for the caller.
constexpr UINT kGetControl = WM_USER + 0x2F0;

// Passed as the riid argument of IDispatch::Invoke, which COM reserves and requires to be
// IID_NULL.
const IID kNullIid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Converts exactly n UTF-16 units. The length is counted, not found by a terminator, so a zero
// inside the text is converted like any other unit.
std::string Utf16ToUtf8(const OLECHAR* s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // A surrogate pair carries ten bits in each half. D83D DE00 gives 0x3D << 10 = 0xF400,
            // plus 0x200, plus 0x10000 = 0x1F600, written below as F0 9F 98 80. The extra ++i
            // steps over the low half, which would otherwise come out as a replacement character.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A half without its partner has no valid UTF-8 form, so each one becomes U+FFFD and
            // the rest of the text is kept.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

class WebBrowserControl;

// Cleared by a test: controls then answer as one without the browser interface.
bool g_offerBrowser = true;

// The control's one connection point: DWebBrowserEvents2. It lives inside the control and
// counts its references there.
class EventPoint final : public IConnectionPoint {
public:
    explicit EventPoint(WebBrowserControl* owner) : owner_(owner) {}
    ~EventPoint() { DropAll(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
            *out = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is the control's, so a client that holds only the connection point still keeps the
    // whole control alive. The bodies stand after WebBrowserControl because they need its full
    // definition.
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        *iid = DIID_DWebBrowserEvents2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
        if (!cookie) return E_POINTER;
        *cookie = 0;
        if (!sink) return E_POINTER;
        void* events = nullptr;
        // A sink may know the event interface by its own id or only as plain IDispatch. Both are
        // called through IDispatch::Invoke, hence the one pointer type. The reference that
        // QueryInterface gives belongs to the entry in sinks_ until Unadvise or DropAll releases
        // it.
        if (FAILED(sink->QueryInterface(DIID_DWebBrowserEvents2, &events)) &&
            FAILED(sink->QueryInterface(IID_IDispatch, &events)))
            return CONNECT_E_CANNOTCONNECT;
        *cookie = next_++;
        // Cookies count up from 1, so the 0 stored on a failed call does not look like the first
        // connection.
        sinks_.push_back({*cookie, static_cast<IDispatch*>(events)});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->cookie != cookie) continue;
            // The entry leaves the list before Release, because Release can run the sink's own
            // code, and that may call back into this object and change sinks_.
            IDispatch* d = it->sink;
            sinks_.erase(it);
            d->Release();
            return S_OK;
        }
        return CONNECT_E_NOCONNECTION;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

    // NewWindow2 to every sink: true when one cancelled it. Whatever they answer, no window
    // opens: the control has no second window to offer.
    bool FireNewWindow2() {
        bool cancelled = false;
        // The calls go to a copy of the list with a reference on each sink: a sink may disconnect
        // itself or another during Invoke, which would break a loop over sinks_ or free a sink
        // still to be called.
        std::vector<IDispatch*> targets;
        for (const Connection& c : sinks_) {
            c.sink->AddRef();
            targets.push_back(c.sink);
        }
        for (IDispatch* d : targets) {
            IDispatch* window = nullptr;
            VARIANT_BOOL cancel = VARIANT_FALSE;
            // Automation passes arguments last to first: args[0] is the event's second parameter,
            // the cancel flag, and args[1] its first, the place for a new window's dispatch
            // pointer. Both are by reference, so the sink's answers land in the locals above.
            VARIANTARG args[2];
            VariantInit(&args[0]);
            VariantInit(&args[1]);
            args[0].vt = VT_BYREF | VT_BOOL;
            args[0].pboolVal = &cancel;
            args[1].vt = VT_BYREF | VT_DISPATCH;
            args[1].ppdispVal = &window;
            DISPPARAMS params{args, nullptr, 2, 0};
            d->Invoke(DISPID_NEWWINDOW2, kNullIid, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
            // A window supplied by the sink comes with a reference, which is given back here
            // unused.
            if (window) window->Release();
            // Each sink gets a fresh flag and the results are gathered, so a later sink cannot
            // undo an earlier cancel. Any value but VARIANT_FALSE counts, not just VARIANT_TRUE
            // (-1).
            if (cancel != VARIANT_FALSE) cancelled = true;
            d->Release();
        }
        return cancelled;
    }

    void DropAll() {
        // The list is emptied before the first Release, so a sink that calls back finds no
        // connections. A second call, from the destructor after Close, then has nothing to do.
        std::vector<Connection> old;
        old.swap(sinks_);
        for (Connection& c : old) c.sink->Release();
    }

private:
    struct Connection {
        DWORD cookie;
        IDispatch* sink;
    };
    // Not counted: the point is a member of its owner and cannot outlive it, and a counted pointer
    // would keep the control alive for ever.
    WebBrowserControl* owner_;
    std::vector<Connection> sinks_;
    DWORD next_ = 1;
};

class WebBrowserControl final : public IWebBrowser2,
                                public IConnectionPointContainer,
                                public IProvideClassInfo2,
                                public WebViewSink {
public:
    // The new control starts with one reference, the creator's. WM_CREATE hands it to the host
    // table or releases it when Open fails.
    explicit WebBrowserControl(HWND host) : host_(host), events_(this) {}

    bool Open() {
        view_ = CreateWebView(host_, this);
        return view_ != nullptr;
    }
    // The host window goes: the view with it. References held elsewhere stay valid; the
    // control then answers every call with a failure.
    void Close() {
        // The view goes while the control and its sinks still exist, since a view being destroyed
        // may run the engine's loop and report a new window. view_ is already null during that
        // time, so a sink that calls GoBack or Navigate2 then gets E_FAIL.
        view_.reset();
        events_.DropAll();
    }
    WebView* view() { return view_.get(); }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // COM compares objects by their IUnknown pointer, so that query must give the same address
        // each time. Each base class has its own address in this object; the IWebBrowser2 one is
        // the chosen identity, also used by the get-control message.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            (IsEqualIID(iid, IID_IWebBrowser2) && g_offerBrowser))
            *out = static_cast<IWebBrowser2*>(this);
        else if (IsEqualIID(iid, IID_IConnectionPointContainer))
            *out = static_cast<IConnectionPointContainer*>(this);
        else if (IsEqualIID(iid, IID_IProvideClassInfo) || IsEqualIID(iid, IID_IProvideClassInfo2))
            *out = static_cast<IProvideClassInfo2*>(this);
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the member no longer exists after the delete.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IDispatch: the control's properties and methods are reached through the vtable only.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

    // IWebBrowser2
    HRESULT STDMETHODCALLTYPE GoBack() override { return view_ && view_->GoBack() ? S_OK : E_FAIL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return view_ && view_->GoForward() ? S_OK : E_FAIL; }
    HRESULT STDMETHODCALLTYPE Navigate2(VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
        if (!url) return E_POINTER;
        const VARIANT* v = url;
        // Callers may pass the address as a reference to another VARIANT. One level is unwrapped;
        // a reference inside that one fails the type test below.
        if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
        if (v->vt != VT_BSTR || !v->bstrVal) return E_INVALIDARG;
        if (!view_) return E_FAIL;
        std::string uri;
        // SysStringLen gives the BSTR's stored length in UTF-16 units, as the converter expects.
        // When the address is refused, the view is not touched and keeps its page.
        if (!PrepareAddress(Utf16ToUtf8(v->bstrVal, SysStringLen(v->bstrVal)), &uri)) return E_INVALIDARG;
        view_->Navigate(uri);
        return S_OK;
    }

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, DIID_DWebBrowserEvents2)) return CONNECT_E_NOCONNECTION;
        *out = &events_;
        // This raises the control's own count, through EventPoint::AddRef.
        events_.AddRef();
        return S_OK;
    }

    // IProvideClassInfo2
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* out) override {
        if (!out) return E_POINTER;
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
        *out = DIID_DWebBrowserEvents2;
        return S_OK;
    }

    // WebViewSink
    bool NewWindowRequested() override {
        AddRef();  // a sink may release the last outside reference meanwhile
        const bool cancelled = events_.FireNewWindow2();
        // This may delete the control, so the result waits in a local and no member is read
        // afterwards.
        Release();
        return cancelled;
    }

private:
    // Private, so that a control can end only through Release and cannot be put on the stack or
    // deleted directly.
    ~WebBrowserControl() = default;
    friend class EventPoint;
    HWND host_;
    ULONG refs_ = 1;
    EventPoint events_;
    // Declared after events_ and so destroyed before it: the view holds this control as its sink
    // and may still report to it while going.
    std::unique_ptr<WebView> view_;
};

ULONG EventPoint::AddRef() { return owner_->AddRef(); }
ULONG EventPoint::Release() { return owner_->Release(); }
HRESULT EventPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    *out = owner_;
    owner_->AddRef();
    return S_OK;
}

// ---- host windows ------------------------------------------------------------------------

struct Host {
    // Owns the control's first reference, given back in WM_DESTROY.
    WebBrowserControl* control = nullptr;
};
// Holds an entry for each host window from a successful WM_CREATE to its WM_DESTROY. The map is
// never deleted, so it stays usable while static objects are destroyed at exit.
std::map<HWND, Host>& Hosts() {
    static auto* hosts = new std::map<HWND, Host>;
    return *hosts;
}

// Null selects the WebKit view; see CreateWebView.
WebViewFactory g_factory = nullptr;

// The host's rectangle in the client coordinates of its top-level window, and that window.
HWND PlaceOf(HWND host, RECT* rect, bool* visible) {
    RECT r{};
    GetWindowRect(host, &r);  // a child's rectangle is relative to its parent's client area
    *visible = IsWindowVisible(host) != FALSE;
    HWND top = host;
    // Adds the origin of each parent except the top-level one, whose position on the screen does
    // not matter here. A host at (10,20)-(110,70) in a panel at (5,8) of the game window gives
    // (15,28)-(115,78). One hidden ancestor, the top-level window included, hides the view.
    for (HWND p = GetParent(host); p; p = GetParent(p)) {
        top = p;
        if (!IsWindowVisible(p)) *visible = false;
        if (!GetParent(p)) break;
        RECT pr{};
        GetWindowRect(p, &pr);
        r.left += pr.left;
        r.right += pr.left;
        r.top += pr.top;
        r.bottom += pr.top;
    }
    *rect = r;
    return top;
}

void PlaceView(HWND host, Host& h) {
    if (!h.control || !h.control->view()) return;
    RECT r;
    bool visible;
    HWND top = PlaceOf(host, &r, &visible);
    h.control->view()->Place(top, r, visible);
}

// Between messages: every view runs, and follows its host (the game window may have
// changed its layout, a parent may have been shown or hidden).
void PumpHosts() {
    // Placing or pumping a view can run code that creates or destroys host windows, which would
    // break a loop over the map itself. So the handles are copied, and each is looked up again
    // before it is placed and once more before it is pumped.
    std::vector<HWND> hosts;
    for (auto& [hwnd, h] : Hosts()) hosts.push_back(hwnd);
    for (HWND hwnd : hosts) {
        auto it = Hosts().find(hwnd);
        if (it == Hosts().end()) continue;
        PlaceView(hwnd, it->second);
        it = Hosts().find(hwnd);
        if (it != Hosts().end() && it->second.control && it->second.control->view()) it->second.control->view()->Pump();
    }
}

bool IsWebBrowserName(const char* name) {
    return name && (strcasecmp(name, "Shell.Explorer.2") == 0 || strcasecmp(name, "Shell.Explorer") == 0 ||
                    strcasecmp(name, "{8856F961-340A-11D0-A96B-00C04FD705A2}") == 0);
}

LRESULT CALLBACK AxHostWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        // For WM_CREATE, lParam points to the creation data, and an answer of -1 makes the
        // window's creation fail.
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The title names the control; a host that cannot make it is not created.
        if (!cs || !IsWebBrowserName(cs->lpszName)) return -1;
        auto* control = new WebBrowserControl(hwnd);
        if (!control->Open()) {
            control->Release();
            return -1;
        }
        // The entry is made only after Open succeeded, so a control found in the table was opened
        // with a view. Messages that arrive earlier find no entry and get the default handling.
        Hosts()[hwnd].control = control;
        plat::SetPumpHook(&PumpHosts);
        return 0;
    }
    case WM_MOVE:
    case WM_SIZE:
    case WM_SHOWWINDOW: {
        auto it = Hosts().find(hwnd);
        if (it != Hosts().end()) PlaceView(hwnd, it->second);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    case WM_DESTROY: {
        auto it = Hosts().find(hwnd);
        if (it != Hosts().end()) {
            // The pointer is taken out and the entry erased before Close, so that code run while
            // the view is destroyed no longer finds this window in the table. The iterator is
            // invalid from then on.
            WebBrowserControl* control = it->second.control;
            Hosts().erase(it);
            if (control) {
                control->Close();
                control->Release();
            }
        }
        // The last host takes the pump hook with it; the next WM_CREATE that succeeds sets it
        // again.
        if (Hosts().empty()) plat::SetPumpHook(nullptr);
        return 0;
    }
    case kGetControl: {
        auto it = Hosts().find(hwnd);
        if (it == Hosts().end() || !it->second.control) return 0;
        // IUnknown is a base several times over, so the cast has to name one path; this one
        // matches QueryInterface. The reference added next travels to the caller inside the
        // LRESULT.
        IUnknown* unknown = static_cast<IWebBrowser2*>(it->second.control);
        unknown->AddRef();
        return reinterpret_cast<LRESULT>(unknown);
    }
    case WM_ERASEBKGND:
        return 1;  // the view covers the window
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// Affects only views created later; null brings back the WebKit view.
void SetWebViewFactory(WebViewFactory factory) { g_factory = factory; }

std::unique_ptr<WebView> CreateWebView(HWND host, WebViewSink* sink) {
    return g_factory ? g_factory(host, sink) : CreateWebKitView(host, sink);
}

}  // namespace plat::browser

using namespace plat::browser;

BOOL AtlAxWinInit() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = AxHostWndProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = CAxWindow_ClassName;
    if (RegisterClassExA(&wc)) return TRUE;
    // A class registered by an earlier call counts as success, so this can be called repeatedly.
    return GetLastError() == 1410 ? TRUE : FALSE;  // ERROR_CLASS_ALREADY_EXISTS
}

// The null instance matches the zeroed hInstance used at registration.
BOOL AtlAxWinTerm() { return UnregisterClassA(CAxWindow_ClassName, nullptr); }

// On success the caller owns a reference and must release it. The host has to be a window of the
// AtlAxWin class: another class may use the same private message number for something else, and
// its answer would be taken as a pointer.
HRESULT AtlAxGetControl(HWND host, IUnknown** control) {
    if (!control) return E_POINTER;
    *control = reinterpret_cast<IUnknown*>(SendMessageA(host, kGetControl, 0, 0));
    return *control ? S_OK : E_FAIL;
}

namespace {

// The object's connection point for iid, with a reference for the caller.
HRESULT FindPoint(IUnknown* object, REFIID iid, IConnectionPoint** point) {
    *point = nullptr;
    if (!object) return E_INVALIDARG;
    IConnectionPointContainer* container = nullptr;
    HRESULT hr = object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return hr;
    hr = container->FindConnectionPoint(iid, point);
    // The container is needed only for the lookup; the point that was found carries its own
    // reference.
    container->Release();
    return hr;
}

}  // namespace

// Connects a sink in one step. The control keeps the sink until AtlUnadvise is called with the
// same object and cookie or the host window is destroyed; the connection point need not be held
// meanwhile.
HRESULT AtlAdvise(IUnknown* object, IUnknown* sink, REFIID iid, LPDWORD cookie) {
    if (!sink || !cookie) return E_INVALIDARG;
    IConnectionPoint* point = nullptr;
    HRESULT hr = FindPoint(object, iid, &point);
    if (FAILED(hr)) return hr;
    hr = point->Advise(sink, cookie);
    point->Release();
    return hr;
}

HRESULT AtlUnadvise(IUnknown* object, REFIID iid, DWORD cookie) {
    IConnectionPoint* point = nullptr;
    HRESULT hr = FindPoint(object, iid, &point);
    if (FAILED(hr)) return hr;
    hr = point->Unadvise(cookie);
    point->Release();
    return hr;
}

HRESULT AtlGetObjectSourceInterface(IUnknown* object, GUID* libid, IID* iid, unsigned short* major,
                                    unsigned short* minor) {
    if (!object || !iid) return E_POINTER;
    // The control has no type library, so the library id and version are reported as zero, even
    // when the lookup below fails. Only iid carries an answer, and it is the value to pass to
    // AtlAdvise.
    if (libid) *libid = GUID{};
    if (major) *major = 0;
    if (minor) *minor = 0;
    IProvideClassInfo2* info = nullptr;
    HRESULT hr = object->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info));
    if (FAILED(hr)) return hr;
    hr = info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, iid);
    info->Release();
    return hr;
}

namespace plat::test {

// The flag is read at each QueryInterface, so controls that already exist change as well. Only the
// query for IWebBrowser2 is refused; IDispatch, the connection points and the get-control message
// still answer.
void HostControlsOfferTheBrowser(bool offer) { plat::browser::g_offerBrowser = offer; }

}  // namespace plat::test
