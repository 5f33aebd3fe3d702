// The browser area's own model: the web view that shows the WebBrowser control's pages, and
// the rule of which addresses it may show. Not part of the system's interface.
#pragma once

#include <memory>
#include <string>

#include "Platform/WinTypes.h"

namespace plat::browser {

// What a web view tells its control.
struct WebViewSink {
    // A page asked for a new browser window (a link with a target of its own, window.open).
    // The view opens nothing whatever the answer: true when the event sinks cancelled it.
    virtual bool NewWindowRequested() = 0;

protected:
    ~WebViewSink() = default;
};

// A page view inside a host window's rectangle.
class WebView {
public:
    virtual ~WebView() = default;
    // uri: an address that PrepareAddress has accepted.
    virtual void Navigate(const std::string& uri) = 0;
    virtual bool GoBack() = 0;
    virtual bool GoForward() = 0;
    // The host window moved, changed size or was shown or hidden: the rectangle in the client
    // coordinates of the top-level window top.
    virtual void Place(HWND top, const RECT& rect, bool visible) = 0;
    // Runs what the view needs between messages; the user area calls it on every pump.
    virtual void Pump() {}
};

// Makes the view for a host window; null when no view can be shown (no desktop, no web
// engine). A test replaces it through plat::test::UseFakeWebView.
using WebViewFactory = std::unique_ptr<WebView> (*)(HWND host, WebViewSink* sink);
void SetWebViewFactory(WebViewFactory factory);
std::unique_ptr<WebView> CreateWebView(HWND host, WebViewSink* sink);
// The desktop's web engine (WebKitGTK, loaded at run time).
std::unique_ptr<WebView> CreateWebKitView(HWND host, WebViewSink* sink);

// Addresses: what the program asks for becomes the uri to load, or is refused.
//  - http:// and https:// addresses go as they are;
//  - file: addresses ("file:///<folder>/Html/page.html", separators either way) are pages of
//    the game folder: the path is matched as the system's paths are (case-insensitively,
//    since the data comes from Windows) and must lie inside the current directory;
//  - "about:blank";
//  - everything else (other schemes, files elsewhere) is refused.
// gameFolder: the native folder pages must lie in (empty: the current directory).
bool PrepareAddress(const std::string& utf8, std::string* uri, const std::string& gameFolder = {});
// Whether a page may go to uri (a link it follows): the same rule for an address already in
// uri form (percent-encoded file paths).
bool MayFollow(const std::string& uri, const std::string& gameFolder = {});

}  // namespace plat::browser
