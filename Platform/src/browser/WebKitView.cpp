#include "browser/WebView.h"
namespace plat::browser {
std::unique_ptr<WebView> CreateWebKitView(HWND, WebViewSink*) { return nullptr; }
}
