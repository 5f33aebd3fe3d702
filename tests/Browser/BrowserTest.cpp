// The browser window of the base library on the layer's host window and WebBrowser control,
// with the recording web view in place of the desktop's web engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Base/Browser.h"
#include "Platform/ObjBase.h"
#include "Platform/TestBrowser.h"
#include "support/TempDir.h"
#include "support/U8.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a parent window, the registered control host class, the recording web view and a
// folder with two pages. The view and interface switches are shared by the whole process, so
// TearDown puts them back for the next test. A CBrowser local to a test body is destroyed before
// TearDown runs, while its parent window still exists.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "BrowserTestWindow";
        // The result is not checked, because the same class name is registered again for every
        // test; the window creation below shows whether the class is usable.
        RegisterClassExA(&wc);
        parent_ = CreateWindowExA(0, "BrowserTestWindow", "test", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 800,
                                  620, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
        ASSERT_TRUE(AtlAxWinInit());
        plat::test::UseFakeWebView();
        plat::test::ClearFakeWebViewLog();  // what earlier tests' views were asked
        // The game folder's pages; the folder's name is written in another case on disk, as
        // data copied from Windows often is.
        dir_.Write("HTML/Index.html", "<p>start</p>");
        // The name on disk is UTF-8, while Navigate is given the same character in the system code
        // page, so the lookup has to convert between them.
        dir_.Write(U8(u8"HTML/あ.html"), "<p>kana</p>");
    }
    void TearDown() override {
        // parent_ is still null if SetUp stopped before the window was made.
        if (IsWindow(parent_)) DestroyWindow(parent_);
        plat::test::HostControlsOfferTheBrowser(true);
        plat::test::UseRealWebView();
        plat::test::ClearFakeWebViewLog();
    }
    // Dispatches what is queued and returns as soon as the queue is empty; it does not wait for
    // later messages.
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    // Links in the temporary path are resolved, so that expected addresses can be compared as
    // text.
    std::string Folder() const { return fs::canonical(dir_.path()).string(); }
    // The entries of the log that begin with prefix.
    static std::vector<std::string> Logged(const std::string& prefix) {
        // Log order is kept, so back() of the result is the latest matching call.
        std::vector<std::string> out;
        for (const std::string& e : plat::test::FakeWebViewLog())
            if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
        return out;
    }

    TempDir dir_;
    HWND parent_ = nullptr;
};

TEST_F(BrowserTest, CreatesTheControlWindowOnceAndDestroysItTwiceHarmlessly) {
    CBrowser browser;
    ASSERT_EQ(browser.Create(parent_, nullptr, 800, 565), 1);
    EXPECT_EQ(browser.IsCreated(), 1);
    HWND control = browser.GetWindow();
    ASSERT_TRUE(IsWindow(control));
    EXPECT_EQ(GetParent(control), parent_);
    char title[64];
    GetWindowTextA(control, title, sizeof title);
    // The host window's text names the control to create in it, so the title shows which control
    // was asked for.
    EXPECT_STREQ(title, "Shell.Explorer.2");
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_EQ(plat::test::FakeWebViewCount(), 1);

    // The 0 means only that nothing was made: the existing window and view stay in use, as the
    // next two checks show.
    EXPECT_EQ(browser.Create(parent_, nullptr, 800, 565), 0);  // already created: nothing new
    EXPECT_EQ(plat::test::FakeWebViewCount(), 1);
    EXPECT_EQ(browser.GetWindow(), control);

    browser.Destroy();
    EXPECT_EQ(browser.IsCreated(), 0);
    EXPECT_EQ(browser.GetWindow(), nullptr);
    EXPECT_FALSE(IsWindow(control));
    EXPECT_EQ(plat::test::FakeWebViewCount(), 0);
    browser.Destroy();  // the second call finds it not created
    EXPECT_EQ(browser.IsCreated(), 0);

    // Created again after a destroy.
    EXPECT_EQ(browser.Create(parent_, nullptr, 800, 565), 1);
    EXPECT_EQ(plat::test::FakeWebViewCount(), 1);
}

TEST_F(BrowserTest, TheViewFollowsTheControlWindow) {
    CBrowser browser;
    ASSERT_EQ(browser.Create(parent_, nullptr, 800, 565), 1);
    Pump();
    // Stops the test here if nothing was logged, since back() on an empty vector is undefined.
    ASSERT_FALSE(Logged("place").empty());
    EXPECT_EQ(Logged("place").back(), "place 0 0 800 565 shown");
    // No Pump follows, so the view has to be resized before Move returns. The hide below is pumped
    // before it is checked.
    browser.Move(0, 0, 800, 545, TRUE);
    EXPECT_EQ(Logged("place").back(), "place 0 0 800 545 shown");
    ShowWindow(browser.GetWindow(), SW_HIDE);
    Pump();
    EXPECT_EQ(Logged("place").back(), "place 0 0 800 545 hidden");
}

TEST_F(BrowserTest, CallsOnABrowserThatIsNotCreatedDoNothing) {
    CBrowser browser;
    browser.Navigate("http://example.com/");
    browser.GoBack();
    browser.GoForward();
    browser.Move(0, 0, 10, 10, TRUE);
    browser.Destroy();
    // These calls return nothing, so the empty log is the evidence that none of them reached a
    // view.
    EXPECT_TRUE(plat::test::FakeWebViewLog().empty());
    EXPECT_EQ(browser.GetWindow(), nullptr);
}

TEST_F(BrowserTest, NavigatesToWebAddressesAndToPagesOfTheGameFolderOnly) {
    CBrowser browser;
    ASSERT_EQ(browser.Create(parent_, nullptr, 800, 565), 1);
    const std::string folder = Folder();
    struct Case {
        std::string address;  // system code page
        std::string loaded;   // "" when refused
    } cases[] = {
        {"http://example.com/a?b=1", "http://example.com/a?b=1"},
        {"HTTPS://example.com/", "HTTPS://example.com/"},
        // The game's own form: three slashes, then the current directory.
        {"file:///" + folder + "/Html/index.html", "file://" + folder + "/HTML/Index.html"},
        {"file:///" + folder + "\\Html\\INDEX.HTML", "file://" + folder + "/HTML/Index.html"},
        {"file:///" + folder + "/Html/" + std::string("\x82\xA0") + ".html",  // "あ" in the code page
         "file://" + folder + "/HTML/%E3%81%82.html"},
        {"file:///" + folder + "/Html/missing.html", ""},
        {"file:///" + folder + "/Html/../../../etc/passwd", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.com/", ""},
        {"http://exa mple.com/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Emptied for each address, so that the count of one below belongs to this Navigate alone.
        plat::test::ClearFakeWebViewLog();
        browser.Navigate(c.address.c_str());
        const auto navigations = Logged("navigate ");
        if (c.loaded.empty()) {
            EXPECT_TRUE(navigations.empty()) << c.address;
        } else {
            // Has to stop the test on a wrong count, because the next line indexes the first
            // element.
            ASSERT_EQ(navigations.size(), 1u) << c.address;
            EXPECT_EQ(navigations[0], "navigate " + c.loaded) << c.address;
        }
    }
}

TEST_F(BrowserTest, BackAndForwardWalkTheHistoryAndIgnoreItsEnds) {
    CBrowser browser;
    ASSERT_EQ(browser.Create(parent_, nullptr, 800, 565), 1);
    // The request still reaches the view and is logged as the first "back": CBrowser keeps no
    // history of its own and leaves the ends to the view.
    browser.GoBack();  // nothing to go back to: not reported
    browser.Navigate("http://example.com/1");
    browser.Navigate("http://example.com/2");
    browser.GoBack();
    browser.GoForward();
    browser.GoForward();
    std::vector<std::string> calls;
    // Placement entries are left out, as their number depends on window messages and not on the
    // calls tested here.
    for (const std::string& e : plat::test::FakeWebViewLog())
        if (e.rfind("place", 0) != 0) calls.push_back(e);
    EXPECT_EQ(calls, (std::vector<std::string>{"back", "navigate http://example.com/1", "navigate http://example.com/2",
                                               "back", "forward", "forward"}));
}

TEST_F(BrowserTest, APageThatAsksForANewWindowOpensNothing) {
    CBrowser browser;
    ASSERT_EQ(browser.Create(parent_, nullptr, 800, 565), 1);
    browser.Navigate("http://example.com/");
    EXPECT_TRUE(plat::test::FakePageRequestsNewWindow());  // the sink cancels it
    EXPECT_TRUE(plat::test::FakePageRequestsNewWindow());  // every time
    EXPECT_EQ(plat::test::FakeWebViewCount(), 1);
    // The one navigation is the test's own, so the refused request was not turned into a load in
    // the existing view either.
    EXPECT_EQ(Logged("navigate ").size(), 1u);  // the page stays
}

TEST_F(BrowserTest, AFailedCreationUndoesWhatItMade) {
    // No web view can be shown; or the control answers no browser interface, so that it
    // could never be navigated, which counts as a failure as a failed connection does.
    for (bool viewFails : {true, false}) {
        SCOPED_TRACE(viewFails ? "no web view" : "no browser interface");
        plat::test::ClearFakeWebViewLog();
        // Each pass has exactly one fault. With viewFails true the view cannot be made but the
        // interface is offered; with false the view works and the interface is missing, so Create
        // has to undo a view it already has.
        plat::test::UseFakeWebView(!viewFails);
        plat::test::HostControlsOfferTheBrowser(viewFails);
        CBrowser browser;
        EXPECT_EQ(browser.Create(parent_, nullptr, 800, 565), 0);
        EXPECT_EQ(browser.IsCreated(), 0);
        EXPECT_EQ(browser.GetWindow(), nullptr);
        EXPECT_EQ(plat::test::FakeWebViewCount(), 0);
        browser.Navigate("http://example.com/");
        browser.GoBack();
        browser.Destroy();
        // Checked in the first pass only: in the second a view did exist for a moment and may have
        // logged its placement.
        if (viewFails) EXPECT_TRUE(plat::test::FakeWebViewLog().empty());
        EXPECT_TRUE(Logged("navigate ").empty());
        EXPECT_TRUE(Logged("back").empty());
    }
    // The last pass left the interface switched off but the fake view working, so this one switch
    // is enough for Create to succeed again.
    plat::test::HostControlsOfferTheBrowser(true);
    CBrowser browser;
    EXPECT_EQ(browser.Create(parent_, nullptr, 800, 565), 1);
}

TEST_F(BrowserTest, TheSinkTakesOnlyANewWindowRequestOfTheRightShape) {
    struct Sink : CBrowserEvents {};
    CBrowserEvents* sink = new Sink;
    // The test's own reference, held until the Release at the end.
    sink->AddRef();
    IDispatch* newWindow = nullptr;
    const struct Case {
        const char* what;
        DISPID member;
        UINT count;
        VARTYPE dispType, cancelType;
        HRESULT result;
        // Counts the event's parameters in declared order, the reverse of args: a bad dispatch,
        // held in args[1], is reported as 0, and a bad Cancel, held in args[0], as 1.
        UINT argError;      // ~0u: left alone
        bool cancelled;
    } kCases[] = {
        {"the request", DISPID_NEWWINDOW2, 2, VT_BYREF | VT_DISPATCH, VT_BYREF | VT_BOOL, S_OK, ~0u, true},
        {"another event", 250, 2, VT_BYREF | VT_DISPATCH, VT_BYREF | VT_BOOL, S_OK, ~0u, false},
        {"no arguments", DISPID_NEWWINDOW2, 0, VT_BYREF | VT_DISPATCH, VT_BYREF | VT_BOOL, DISP_E_BADPARAMCOUNT, ~0u, false},
        {"one argument", DISPID_NEWWINDOW2, 1, VT_BYREF | VT_DISPATCH, VT_BYREF | VT_BOOL, DISP_E_BADPARAMCOUNT, ~0u, false},
        {"a dispatch by value", DISPID_NEWWINDOW2, 2, VT_DISPATCH, VT_BYREF | VT_BOOL, DISP_E_TYPEMISMATCH, 0, false},
        {"a cancel by value", DISPID_NEWWINDOW2, 2, VT_BYREF | VT_DISPATCH, VT_BOOL, DISP_E_TYPEMISMATCH, 1, false},
        {"a cancel of another type", DISPID_NEWWINDOW2, 2, VT_BYREF | VT_DISPATCH, VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH, 1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Starts false for every case, so a true afterwards was written by this Invoke.
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANTARG args[2];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        // Last argument first: [0] is Cancel, [1] the new window's dispatch.
        args[0].vt = c.cancelType;
        // The pointer is stored even in the cases that claim a value or another type; the sink has
        // to judge by vt before it writes through it.
        args[0].pboolVal = &cancel;
        args[1].vt = c.dispType;
        args[1].ppdispVal = &newWindow;
        // Both arguments are always filled in, but the sink may use only as many as the count
        // says. With a count of 1, args[1] is there and must not be touched.
        DISPPARAMS params{args, nullptr, c.count, 0};
        UINT argError = ~0u;
        EXPECT_EQ(sink->Invoke(c.member, IID_IUnknown, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argError),
                  c.result);
        EXPECT_EQ(argError, c.argError);
        EXPECT_EQ(cancel == VARIANT_TRUE, c.cancelled);
    }
    // Without arguments at all.
    EXPECT_EQ(sink->Invoke(DISPID_NEWWINDOW2, IID_IUnknown, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    sink->Release();
}

TEST_F(BrowserTest, WithoutTheHostClassCreationFails) {
    // Removes the window class that Create needs for the control's host, so creation fails before
    // any view is made.
    ASSERT_TRUE(AtlAxWinTerm());
    CBrowser browser;
    EXPECT_EQ(browser.Create(parent_, nullptr, 800, 565), 0);
    EXPECT_EQ(plat::test::FakeWebViewCount(), 0);
    EXPECT_TRUE(AtlAxWinInit());
    EXPECT_TRUE(AtlAxWinInit());  // registered already: still fine
    // The same object succeeds after its failed attempt, so a failure leaves no state that blocks
    // a later Create.
    EXPECT_EQ(browser.Create(parent_, nullptr, 800, 565), 1);
}

TEST_F(BrowserTest, OnTheHeadlessDesktopTheRealViewFailsCleanly) {
    // The tests' SDL desktop is offscreen: no window of the desktop to show pages in.
    plat::test::UseRealWebView();
    CBrowser browser;
    EXPECT_EQ(browser.Create(parent_, nullptr, 800, 565), 0);
}

TEST_F(BrowserTest, TheSinkConnectsOnceAndDisconnects) {
    // The host is made directly, without CBrowser, so that the test can connect and disconnect the
    // sink by hand.
    HWND host = CreateWindowExA(0, "AtlAxWin", "Shell.Explorer.2", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent_,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    IUnknown* control = nullptr;
    // Hands out a counted reference, which keeps the control alive after its window is destroyed
    // below and is given back at the very end.
    ASSERT_EQ(AtlAxGetControl(host, &control), S_OK);
    IID source{};
    ASSERT_EQ(AtlGetObjectSourceInterface(control, nullptr, &source, nullptr, nullptr), S_OK);
    EXPECT_TRUE(IsEqualIID(source, DIID_DWebBrowserEvents2));

    struct Sink : CBrowserEvents {};
    CBrowserEvents* sink = new Sink;
    sink->AddRef();
    EXPECT_EQ(sink->GetCookie(), ATL_SINK_NOT_CONNECTED);
    EXPECT_EQ(sink->Advise(control, parent_), S_OK);
    EXPECT_EQ(sink->GetParent(), parent_);
    EXPECT_NE(sink->GetCookie(), ATL_SINK_NOT_CONNECTED);
    // A second connection is refused rather than made in place of the first, whose cookie would be
    // lost and with it the means to disconnect. The request on the next line shows that the first
    // still works.
    EXPECT_EQ(sink->Advise(control, parent_), E_UNEXPECTED);
    EXPECT_TRUE(plat::test::FakePageRequestsNewWindow());
    EXPECT_EQ(sink->Unadvise(control), S_OK);
    EXPECT_EQ(sink->GetCookie(), ATL_SINK_NOT_CONNECTED);
    EXPECT_FALSE(plat::test::FakePageRequestsNewWindow());  // nobody cancels now; still nothing opens
    EXPECT_EQ(plat::test::FakeWebViewCount(), 1);
    sink->Release();

    // A host window of another control's name is not created.
    EXPECT_EQ(CreateWindowExA(0, "AtlAxWin", "Some.Other.Control", WS_CHILD, 0, 0, 10, 10, parent_, nullptr, nullptr,
                              nullptr),
              nullptr);
    DestroyWindow(host);
    // The control outlives its window while referenced, and fails every call.
    IWebBrowser2* web = nullptr;
    // The interface can still be obtained after the window is gone; only the calls made through it
    // fail. It adds a reference of its own, released separately.
    ASSERT_EQ(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&web)), S_OK);
    EXPECT_EQ(web->GoBack(), E_FAIL);
    web->Release();
    control->Release();
}

TEST(MultiByteToWideChar, ConvertsTheCodePageAndCountsUnits) {
    const char text[] = "a\x82\xA0";  // "a" and "あ"
    // Four bytes with the terminator but three UTF-16 units: one for "a", one for the two-byte
    // character and one for the NUL. A zero output length asks for that count without writing.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 3);  // with the NUL
    WCHAR out[3] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, out, 3), 3);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], u'あ');
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, out, 2), 0);  // too small
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 1, out, 3), 1);   // a length without the NUL
    const char* emoji = "\xF0\x9F\x98\x80";
    // U+1F600 less 0x10000 is 0xF600. Its upper bits, 0x3D, are added to 0xD800 and its lower ten,
    // 0x200, to 0xDC00, which gives the two units checked below.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, emoji, 4, out, 3), 2);  // a surrogate pair
    EXPECT_EQ(out[0], 0xD83D);
    EXPECT_EQ(out[1], 0xDE00);
}

TEST(Bstr, KeepsItsLengthAndFreesWithTheVariant) {
    BSTR s = SysAllocString(u"abc");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    // The terminator is stored after the characters but not counted in the length.
    EXPECT_EQ(s[3], 0);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The variant takes over the string, so VariantClear frees it: s must not be freed separately
    // or used afterwards.
    v.bstrVal = s;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE means the thread was initialised already, but the call still counts, so two
    // CoUninitialize calls are needed to balance.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();
}

}  // namespace
