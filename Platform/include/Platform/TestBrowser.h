// Hooks of the browser area that only tests use: a web view that records what it is asked
// to do instead of showing pages, and a page that asks for a new window.
#pragma once

#include <string>
#include <vector>

namespace plat::test {

// From now on host windows get the recording view; with creationSucceeds false no view can
// be made (as without a desktop), so the control and its host window are not created.
void UseFakeWebView(bool creationSucceeds = true);
// Back to the desktop's web engine.
void UseRealWebView();

// What the recording views were asked, in order: "navigate <uri>", "back", "forward",
// "place <x> <y> <width> <height> shown|hidden" (only when the placement changed), "close".
std::vector<std::string> FakeWebViewLog();
void ClearFakeWebViewLog();
// Views that exist now.
int FakeWebViewCount();
// The shown page asks for a new window (a link with target "_blank", window.open) in the
// newest view: true when the control's event sinks cancelled it (nothing opens either way).
bool FakePageRequestsNewWindow();
// The recording view keeps a history, so GoBack and GoForward fail at its ends.

// With false, the host windows' controls answer no IWebBrowser2 (as another control would).
void HostControlsOfferTheBrowser(bool offer);

}  // namespace plat::test
