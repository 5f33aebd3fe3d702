// The recording web view of the tests (Platform/TestBrowser.h).
#include <string>
#include <vector>

#include "Platform/TestBrowser.h"
#include "browser/WebView.h"

namespace plat::browser {
namespace {

// Stands in for a web engine without loading anything: MakeFake builds views that append their
// calls as text to one shared log and keep their own address history. Live views are also listed
// in creation order, which lets the test functions count them and act on the newest. Log and list
// are allocated once and never freed, so they outlast static destruction.
std::vector<std::string>& Log() {
    static auto* log = new std::vector<std::string>;
    return *log;
}

class FakeView;
std::vector<FakeView*>& Views() {
    static auto* views = new std::vector<FakeView*>;
    return *views;
}

bool g_creationSucceeds = true;

class FakeView final : public WebView {
public:
    explicit FakeView(WebViewSink* sink) : sink_(sink) { Views().push_back(this); }
    ~FakeView() override {
        Log().push_back("close");
        std::erase(Views(), this);
    }
    void Navigate(const std::string& uri) override {
        Log().push_back("navigate " + uri);
        // Going somewhere new drops the forward entries: after a, b, c and two steps back,
        // position 0 keeps only a, and d becomes entry 1. A new view's -1 resizes to 0.
        history_.resize(size_t(position_ + 1));
        history_.push_back(uri);
        position_ = int(history_.size()) - 1;
    }
    bool GoBack() override {
        Log().push_back("back");
        // The attempt is logged even when there is nothing to go back to.
        if (position_ <= 0) return false;
        --position_;
        return true;
    }
    bool GoForward() override {
        Log().push_back("forward");
        if (position_ + 1 >= int(history_.size())) return false;
        ++position_;
        return true;
    }
    void Place(HWND, const RECT& r, bool visible) override {
        // An unchanged placement is not logged. The placed_ test lets a first call through even
        // when it is hidden with an all-zero rectangle, which equals the initial fields.
        if (placed_ && r.left == rect_.left && r.top == rect_.top && r.right == rect_.right &&
            r.bottom == rect_.bottom && visible == visible_)
            return;
        placed_ = true;
        rect_ = r;
        visible_ = visible;
        // Logs size, not the far corner: 10, 20, 110, 70 becomes "place 10 20 100 50".
        Log().push_back("place " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                        std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top) +
                        (visible ? " shown" : " hidden"));
    }
    // A page's request: the view opens nothing and tells the control.
    bool RequestNewWindow() { return sink_->NewWindowRequested(); }

private:
    WebViewSink* sink_;
    std::vector<std::string> history_;
    int position_ = -1;
    bool placed_ = false;
    bool visible_ = false;
    RECT rect_{};
};

std::unique_ptr<WebView> MakeFake(HWND, WebViewSink* sink) {
    if (!g_creationSucceeds) return nullptr;
    return std::make_unique<FakeView>(sink);
}

}  // namespace
}  // namespace plat::browser

namespace plat::test {

void UseFakeWebView(bool creationSucceeds) {
    // Affects only views made later; existing ones and the log stay as they are.
    plat::browser::g_creationSucceeds = creationSucceeds;
    plat::browser::SetWebViewFactory(&plat::browser::MakeFake);
}

void UseRealWebView() { plat::browser::SetWebViewFactory(nullptr); }

std::vector<std::string> FakeWebViewLog() { return plat::browser::Log(); }
void ClearFakeWebViewLog() { plat::browser::Log().clear(); }
int FakeWebViewCount() { return int(plat::browser::Views().size()); }

bool FakePageRequestsNewWindow() {
    auto& views = plat::browser::Views();
    if (views.empty()) return false;
    // Counted before the request because the sink may create or close views while answering; the
    // result is true only if it cancelled and the count is unchanged.
    const size_t count = views.size();
    const bool cancelled = views.back()->RequestNewWindow();
    return cancelled && views.size() == count;
}

}  // namespace plat::test
