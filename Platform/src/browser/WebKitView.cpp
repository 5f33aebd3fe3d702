// The web view on the desktop's web engine: WebKitGTK, loaded at run time so that the
// program starts and runs without it (the browser window then fails to open, and the game
// says so).
//
// Where the view lives: the game window is an SDL window, and GTK cannot draw into it. The
// view is a GTK popup window of its own whose X11 window is made a child of the game
// window's X11 window (reparented), at the host window's rectangle. A child window moves
// with the game window, stays above its picture, is clipped by it and takes the mouse and
// keyboard over its area from the desktop, with nothing to follow by hand; the pump only
// places it again when the game window's layout changes (full screen, a scaled picture, the
// full-screen menu bar). This needs SDL and GTK on the same X11 display; elsewhere (the
// offscreen driver of the tests, Wayland) no view is made and the creation fails cleanly.
//
// Safe form: the view goes only to the addresses the program asks for and the links of the
// pages it shows, pages of the local disk only inside the game folder (MayFollow); it opens
// no second window (a page's request is refused and reported to the control); and nothing
// widens what pages may read from the disk.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Platform/WinUser.h"
#include "browser/WebView.h"
#include "browser/X11Window.h"
#include "user/WindowInternal.h"

namespace plat::browser {

namespace {

typedef int gboolean;

// The engine's functions that the view calls, by their C names.
struct Engine {
    void (*gtk_disable_setlocale)();
    gboolean (*gtk_init_check)(int*, char***);
    void* (*gtk_window_new)(int);
    void (*gtk_container_add)(void*, void*);
    void (*gtk_widget_show_all)(void*);
    void (*gtk_widget_hide)(void*);
    void (*gtk_widget_destroy)(void*);
    void (*gtk_widget_realize)(void*);
    void* (*gtk_widget_get_window)(void*);
    void (*gtk_window_resize)(void*, int, int);
    void (*gtk_widget_grab_focus)(void*);
    void (*gdk_set_allowed_backends)(const char*);
    void* (*gdk_display_get_default)();
    void* (*gdk_x11_window_foreign_new_for_display)(void*, unsigned long);
    void (*gdk_window_reparent)(void*, void*, int, int);
    void (*gdk_window_move_resize)(void*, int, int, int, int);
    void (*gdk_display_flush)(void*);
    gboolean (*g_main_context_iteration)(void*, gboolean);
    unsigned long (*g_signal_connect_data)(void*, const char*, void (*)(), void*, void*, int);
    void (*g_object_unref)(void*);
    void* (*webkit_web_view_new)();
    void (*webkit_web_view_load_uri)(void*, const char*);
    void (*webkit_web_view_go_back)(void*);
    void (*webkit_web_view_go_forward)(void*);
    gboolean (*webkit_web_view_can_go_back)(void*);
    gboolean (*webkit_web_view_can_go_forward)(void*);
    void (*webkit_web_view_set_zoom_level)(void*, double);
    void* (*webkit_web_view_get_settings)(void*);
    void (*webkit_settings_set_allow_file_access_from_file_urls)(void*, gboolean);
    void (*webkit_settings_set_allow_universal_access_from_file_urls)(void*, gboolean);
    void (*webkit_settings_set_javascript_can_open_windows_automatically)(void*, gboolean);
    void (*webkit_settings_set_hardware_acceleration_policy)(void*, int);  // may be missing
    void* (*webkit_navigation_policy_decision_get_navigation_action)(void*);
    void* (*webkit_navigation_action_get_request)(void*);
    const char* (*webkit_uri_request_get_uri)(void*);
    void (*webkit_policy_decision_ignore)(void*);
};

constexpr int kGtkWindowPopup = 1;
constexpr int kPolicyNavigation = 0;
constexpr int kPolicyNewWindow = 1;
constexpr int kAccelerationNever = 2;

template <typename F>
bool Bind(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

// Loads the engine and starts GTK once per process; null when either cannot be had. GTK
// cannot be stopped again, so it stays for the life of the process.
const Engine* TheEngine() {
    static bool tried = false;
    static Engine engine{};
    static bool ready = false;
    if (tried) return ready ? &engine : nullptr;
    tried = true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return nullptr;
    void* lib = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    Engine& e = engine;
    bool ok = Bind(lib, "gtk_disable_setlocale", e.gtk_disable_setlocale) &&
              Bind(lib, "gtk_init_check", e.gtk_init_check) && Bind(lib, "gtk_window_new", e.gtk_window_new) &&
              Bind(lib, "gtk_container_add", e.gtk_container_add) &&
              Bind(lib, "gtk_widget_show_all", e.gtk_widget_show_all) && Bind(lib, "gtk_widget_hide", e.gtk_widget_hide) &&
              Bind(lib, "gtk_widget_destroy", e.gtk_widget_destroy) &&
              Bind(lib, "gtk_widget_realize", e.gtk_widget_realize) &&
              Bind(lib, "gtk_widget_get_window", e.gtk_widget_get_window) &&
              Bind(lib, "gtk_window_resize", e.gtk_window_resize) &&
              Bind(lib, "gtk_widget_grab_focus", e.gtk_widget_grab_focus) &&
              Bind(lib, "gdk_set_allowed_backends", e.gdk_set_allowed_backends) &&
              Bind(lib, "gdk_display_get_default", e.gdk_display_get_default) &&
              Bind(lib, "gdk_x11_window_foreign_new_for_display", e.gdk_x11_window_foreign_new_for_display) &&
              Bind(lib, "gdk_window_reparent", e.gdk_window_reparent) &&
              Bind(lib, "gdk_window_move_resize", e.gdk_window_move_resize) &&
              Bind(lib, "gdk_display_flush", e.gdk_display_flush) &&
              Bind(lib, "g_main_context_iteration", e.g_main_context_iteration) &&
              Bind(lib, "g_signal_connect_data", e.g_signal_connect_data) &&
              Bind(lib, "g_object_unref", e.g_object_unref) &&
              Bind(lib, "webkit_web_view_new", e.webkit_web_view_new) &&
              Bind(lib, "webkit_web_view_load_uri", e.webkit_web_view_load_uri) &&
              Bind(lib, "webkit_web_view_go_back", e.webkit_web_view_go_back) &&
              Bind(lib, "webkit_web_view_go_forward", e.webkit_web_view_go_forward) &&
              Bind(lib, "webkit_web_view_can_go_back", e.webkit_web_view_can_go_back) &&
              Bind(lib, "webkit_web_view_can_go_forward", e.webkit_web_view_can_go_forward) &&
              Bind(lib, "webkit_web_view_set_zoom_level", e.webkit_web_view_set_zoom_level) &&
              Bind(lib, "webkit_web_view_get_settings", e.webkit_web_view_get_settings) &&
              Bind(lib, "webkit_settings_set_allow_file_access_from_file_urls",
                   e.webkit_settings_set_allow_file_access_from_file_urls) &&
              Bind(lib, "webkit_settings_set_allow_universal_access_from_file_urls",
                   e.webkit_settings_set_allow_universal_access_from_file_urls) &&
              Bind(lib, "webkit_settings_set_javascript_can_open_windows_automatically",
                   e.webkit_settings_set_javascript_can_open_windows_automatically) &&
              Bind(lib, "webkit_navigation_policy_decision_get_navigation_action",
                   e.webkit_navigation_policy_decision_get_navigation_action) &&
              Bind(lib, "webkit_navigation_action_get_request", e.webkit_navigation_action_get_request) &&
              Bind(lib, "webkit_uri_request_get_uri", e.webkit_uri_request_get_uri) &&
              Bind(lib, "webkit_policy_decision_ignore", e.webkit_policy_decision_ignore);
    Bind(lib, "webkit_settings_set_hardware_acceleration_policy", e.webkit_settings_set_hardware_acceleration_policy);
    if (!ok) return nullptr;
    // GTK would otherwise switch the process to the desktop's locale, which changes how the
    // C library formats and converts for the whole game.
    e.gtk_disable_setlocale();
    e.gdk_set_allowed_backends("x11");  // the game window is an X11 window
    if (!e.gtk_init_check(nullptr, nullptr) || !e.gdk_display_get_default()) return nullptr;
    ready = true;
    return &engine;
}

class WebKitView final : public WebView {
public:
    WebKitView(const Engine* e, WebViewSink* sink) : e_(e), sink_(sink) {}
    ~WebKitView() override {
        if (window_) e_->gtk_widget_destroy(window_);  // the view goes with its window
        if (parent_) e_->g_object_unref(parent_);
        // Let the engine finish what the destruction started.
        for (int i = 0; i < 50 && e_->g_main_context_iteration(nullptr, 0); ++i) {
        }
    }

    bool Open() {
        window_ = e_->gtk_window_new(kGtkWindowPopup);
        view_ = e_->webkit_web_view_new();
        if (!window_ || !view_) return false;
        void* settings = e_->webkit_web_view_get_settings(view_);
        if (settings) {
            e_->webkit_settings_set_allow_file_access_from_file_urls(settings, 0);
            e_->webkit_settings_set_allow_universal_access_from_file_urls(settings, 0);
            // Script popups reach the refusal below (and the control's sinks) instead of
            // being dropped unseen; none ever opens.
            e_->webkit_settings_set_javascript_can_open_windows_automatically(settings, 1);
            // Drawn by the processor: works on every desktop, virtual ones too.
            if (e_->webkit_settings_set_hardware_acceleration_policy)
                e_->webkit_settings_set_hardware_acceleration_policy(settings, kAccelerationNever);
        }
        e_->g_signal_connect_data(view_, "create", reinterpret_cast<void (*)()>(&OnCreate), this, nullptr, 0);
        e_->g_signal_connect_data(view_, "decide-policy", reinterpret_cast<void (*)()>(&OnDecidePolicy), this, nullptr,
                                  0);
        e_->gtk_container_add(window_, view_);
        e_->gtk_widget_realize(window_);
        return e_->gtk_widget_get_window(window_) != nullptr;
    }

    void Navigate(const std::string& uri) override { e_->webkit_web_view_load_uri(view_, uri.c_str()); }
    bool GoBack() override {
        if (!e_->webkit_web_view_can_go_back(view_)) return false;
        e_->webkit_web_view_go_back(view_);
        return true;
    }
    bool GoForward() override {
        if (!e_->webkit_web_view_can_go_forward(view_)) return false;
        e_->webkit_web_view_go_forward(view_);
        return true;
    }

    void Place(HWND top, const RECT& rect, bool visible) override {
        // The game window's X11 window (it changes when SDL makes its window again).
        const unsigned long xid = X11WindowOf(plat::SdlWindowOf(top));
        if (xid && xid != parentXid_) {
            if (parent_) e_->g_object_unref(parent_);
            parent_ = e_->gdk_x11_window_foreign_new_for_display(e_->gdk_display_get_default(), xid);
            parentXid_ = parent_ ? xid : 0;
            if (parent_) e_->gdk_window_reparent(e_->gtk_widget_get_window(window_), parent_, 0, 0);
            placed_ = false;
        }
        // Client coordinates to the game window's pixels, as the layer lays the picture out.
        const plat::WindowLayout l = plat::GetWindowLayout(top);
        const int cw = std::max(1, l.clientWidth), ch = std::max(1, l.clientHeight);
        int x0 = l.clientX + int(int64_t(rect.left) * l.clientDrawWidth / cw);
        int y0 = l.clientY + int(int64_t(rect.top) * l.clientDrawHeight / ch);
        int x1 = l.clientX + int(int64_t(rect.right) * l.clientDrawWidth / cw);
        int y1 = l.clientY + int(int64_t(rect.bottom) * l.clientDrawHeight / ch);
        // A menu bar drawn over the picture (full screen) stays visible above the view.
        if (l.menuRow == 0 && GetMenu(top)) y0 = std::max(y0, l.clientY + GetSystemMetrics(SM_CYMENU));
        const bool show = visible && parent_ && x1 > x0 && y1 > y0;
        if (placed_ && show == shown_ && x0 == x_ && y0 == y_ && x1 - x0 == w_ && y1 - y0 == h_) return;
        placed_ = true;
        shown_ = show;
        x_ = x0;
        y_ = y0;
        w_ = x1 - x0;
        h_ = y1 - y0;
        if (!show) {
            e_->gtk_widget_hide(window_);
        } else {
            e_->gtk_window_resize(window_, w_, h_);
            e_->gtk_widget_show_all(window_);
            e_->gdk_window_move_resize(e_->gtk_widget_get_window(window_), x_, y_, w_, h_);
            // The page keeps its layout on a scaled picture.
            e_->webkit_web_view_set_zoom_level(view_, double(l.clientDrawWidth) / cw);
            e_->gtk_widget_grab_focus(view_);
        }
        e_->gdk_display_flush(e_->gdk_display_get_default());
    }

    void Pump() override {
        for (int i = 0; i < 100 && e_->g_main_context_iteration(nullptr, 0); ++i) {
        }
    }

private:
    // A page asks for a new window (window.open): none is made.
    static void* OnCreate(void*, void*, void* self) {
        static_cast<WebKitView*>(self)->sink_->NewWindowRequested();
        return nullptr;
    }
    static gboolean OnDecidePolicy(void*, void* decision, int type, void* self) {
        auto* v = static_cast<WebKitView*>(self);
        if (type == kPolicyNewWindow) {
            // A link with a target of its own: refused, nothing opens.
            v->e_->webkit_policy_decision_ignore(decision);
            v->sink_->NewWindowRequested();
            return 1;
        }
        if (type == kPolicyNavigation) {
            void* action = v->e_->webkit_navigation_policy_decision_get_navigation_action(decision);
            void* request = action ? v->e_->webkit_navigation_action_get_request(action) : nullptr;
            const char* uri = request ? v->e_->webkit_uri_request_get_uri(request) : nullptr;
            if (!uri || !MayFollow(uri)) {
                v->e_->webkit_policy_decision_ignore(decision);
                return 1;
            }
        }
        return 0;  // the engine's own handling
    }

    const Engine* e_;
    WebViewSink* sink_;
    void* window_ = nullptr;  // GtkWindow
    void* view_ = nullptr;    // WebKitWebView, owned by the window
    void* parent_ = nullptr;  // the game window as a foreign GdkWindow
    unsigned long parentXid_ = 0;
    bool placed_ = false, shown_ = false;
    int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
};

}  // namespace

std::unique_ptr<WebView> CreateWebKitView(HWND host, WebViewSink* sink) {
    // Only a game window on X11 can hold the view: without one GTK is not even started.
    HWND top = host;
    while (GetParent(top)) top = GetParent(top);
    if (!X11WindowOf(plat::SdlWindowOf(top))) return nullptr;
    const Engine* e = TheEngine();
    if (!e) return nullptr;
    auto view = std::make_unique<WebKitView>(e, sink);
    if (!view->Open()) return nullptr;
    return view;
}

}  // namespace plat::browser
