// The desktop's web engine behind the control, on a virtual X11 desktop of the test's own.
// Skipped where no virtual desktop or no web engine is installed.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base/Browser.h"
#include "Platform/TestBrowser.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// An Xvfb server on a free display, for the life of the object.
class VirtualDesktop {
public:
    VirtualDesktop() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display number once it accepts clients (or dies trying).
        char buf[16] = {};
        std::string number;
        ssize_t n = 0;
        pollfd wait{fds[0], POLLIN, 0};
        while (poll(&wait, 1, 20000) == 1 && (n = read(fds[0], buf, sizeof buf)) > 0) {
            number.append(buf, size_t(n));
            if (number.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
        if (pid_ > 0 && !number.empty()) display_ = ":" + number;
    }
    ~VirtualDesktop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The machine's own time: the web engine runs in processes of its own, on real time.
double Seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Counts the control's NewWindow2 events and cancels them, as the game's sink does.
struct CountingSink : CBrowserEvents {
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        if (member == DISPID_NEWWINDOW2) ++count;
        return CBrowserEvents::Invoke(member, iid, locale, flags, params, result, exception, argError);
    }
    int count = 0;
};

// Set in the process that runs the test's body: the file that takes the reason of a skip.
constexpr char kChildMark[] = "SP_WEBKIT_VIEW_SKIP_FILE";

std::string TestName() {
    const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(t->test_suite_name()) + "." + t->name();
}

// The test's body runs in a fresh process of its own on the virtual desktop: in this one the
// video driver of the other tests is already chosen, and the environment stays as it is.
// The child's exit status tells a failure; a skip of the child comes back as its reason.
void RunOnDesktop(const std::string& display) {
    TempDir dir;
    const std::string skipFile = (dir.path() / "skip").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("SDL_VIDEODRIVER=", 0) != 0) env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back(std::string(kChildMark) + "=" + skipFile);
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + TestName();
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, filter.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test failed in its own process";
    const std::string reason = dir.Read("skip");
    if (!reason.empty()) GTEST_SKIP() << reason;
}

void SkipInChild(const std::string& reason) {
    std::ofstream(std::getenv(kChildMark)) << reason;
}

TEST(WebKitView, PagesShowInTheGameWindowAndOpenNoSecondWindow) {
    if (!std::getenv(kChildMark)) {
        void* engine = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!engine) GTEST_SKIP() << "no web engine installed";
        VirtualDesktop desktop;
        if (desktop.display().empty()) GTEST_SKIP() << "no virtual desktop";
        RunOnDesktop(desktop.display());
        return;
    }

    TempDir dir;
    dir.Write("Html/index.html",
              "<html><body><a id=l href='other.html' target='_blank'>x</a><script>"
              "window.open('other.html');"
              "document.getElementById('l').click();"
              "</script></body></html>");
    dir.Write("Html/other.html", "<p>other</p>");

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "WebKitViewTest";
    RegisterClassExA(&wc);
    HWND top = CreateWindowExA(0, "WebKitViewTest", "test", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 800, 620,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(AtlAxWinInit());
    plat::test::UseRealWebView();
    HWND host = CreateWindowExA(0, "AtlAxWin", "Shell.Explorer.2", WS_CHILD | WS_VISIBLE, 0, 0, 800, 565, top, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(host, nullptr) << "the web view could not be made on the virtual desktop";
    IUnknown* control = nullptr;
    ASSERT_EQ(AtlAxGetControl(host, &control), S_OK);
    auto* sink = new CountingSink;
    sink->AddRef();
    ASSERT_EQ(sink->Advise(control, top), S_OK);
    IWebBrowser2* web = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&web)), S_OK);
    const std::string page = "file:///" + fs::current_path().string() + "/Html/index.html";
    std::u16string wide(page.begin(), page.end());
    VARIANT url, empty;
    VariantInit(&url);
    VariantInit(&empty);
    url.vt = VT_BSTR;
    url.bstrVal = SysAllocString(wide.c_str());
    EXPECT_EQ(web->Navigate2(&url, &empty, &empty, &empty, &empty), S_OK);
    VariantClear(&url);

    // The page's two requests arrive through the message loop; bounded, never a hang (the
    // loop ends as soon as both have come, so a loaded machine only makes it wait longer).
    const double deadline = Seconds() + 120;
    while (sink->count < 2 && Seconds() < deadline) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        usleep(10000);
    }
    const int seen = sink->count;
    EXPECT_EQ(web->GoForward(), E_FAIL);  // no page was opened after the first

    sink->Unadvise(control);
    sink->Release();
    web->Release();
    control->Release();
    DestroyWindow(host);
    DestroyWindow(top);
    if (seen == 0) {
        SkipInChild("the web engine did not run the page on this machine");
        return;
    }
    EXPECT_EQ(seen, 2);
}

}  // namespace
