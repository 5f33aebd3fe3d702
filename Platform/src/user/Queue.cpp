// The message queue of the user-interface thread: posted messages in order, WM_QUIT after
// them, WM_PAINT when nothing else waits; the default window procedure.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "Platform/Clock.h"
#include "Platform/TestUser.h"
#include "Platform/WinBase.h"
#include "user/Remote.h"
#include "user/UserInternal.h"

namespace plat::user {

namespace {

// State shared by posting threads and the retrieving thread. The lock guards messages, quit and
// quitCode, and it is not recursive, so nothing that posts may run while it is held.
struct Queue {
    std::mutex lock;
    std::condition_variable posted;
    std::deque<MSG> messages;
    // Quitting is a flag and not an entry in the deque, which lets messages posted after
    // PostQuitMessage still be delivered before WM_QUIT.
    bool quit = false;
    int quitCode = 0;
};

Queue& Q() {
    // Allocated once and never freed, so a thread that still posts while the process exits does
    // not meet a destroyed mutex.
    static Queue* q = new Queue;
    return *q;
}

// Time and point of the last message this thread took or peeked from the deque; the WM_QUIT and
// WM_PAINT made up in PeekMessageA leave them unchanged.
thread_local DWORD t_lastTime = 0;
thread_local POINT t_lastPoint{0, 0};

plat::test::RetrievalHook g_hook = nullptr;
void* g_hookCtx = nullptr;

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    if (hwnd && m.hwnd != hwnd) return false;
    // Both bounds zero means no filter; otherwise the range includes both ends.
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// The user-interface thread sleeps inside SDL, where the condition variable cannot reach it, so a
// post from another thread also pushes an SDL event. A post from the user-interface thread itself
// needs none, as that thread is not asleep.
void Wake() {
    if (VideoReady() && !OnUiThread()) {
        SDL_Event ev{};
        ev.type = WakeEventType();
        SDL_PushEvent(&ev);
    }
}

plat::PumpFn g_pump = nullptr;

// Runs before PeekMessageA takes the lock, so a hook may post, and the same retrieval can return
// what it posted.
void RunHook() {
    if (g_pump && OnUiThread()) g_pump();
    if (g_hook) {
        plat::test::RetrievalHook h = g_hook;
        h(g_hookCtx);
    }
}

}  // namespace

void Enqueue(const MSG& msg) {
    {
        std::lock_guard<std::mutex> g(Q().lock);
        Q().messages.push_back(msg);
    }
    Q().posted.notify_all();
    Wake();
}

bool QueueHasMessages() {
    std::lock_guard<std::mutex> g(Q().lock);
    return !Q().messages.empty();
}

bool QuitPending() {
    std::lock_guard<std::mutex> g(Q().lock);
    return Q().quit;
}

DWORD MessageTime() { return t_lastTime; }
POINT MessagePoint() { return t_lastPoint; }

void WaitForInput(uint32_t ms) {
    if (OnUiThread()) {
        {
            std::lock_guard<std::mutex> g(Q().lock);
            // A post that lands after this check but before the SDL wait is not lost: its wake
            // event is already in SDL's queue and ends the wait at once.
            if (!Q().messages.empty() || Q().quit) return;
        }
        // Another area's work between messages cannot wake the wait: look again soon.
        SDL_WaitEventTimeout(nullptr, g_pump ? int(std::min<uint32_t>(ms, 10)) : int(ms));
        return;
    }
    // Other threads wait on the condition variable; the predicate covers spurious wakeups and
    // messages posted before the wait began.
    std::unique_lock<std::mutex> g(Q().lock);
    Q().posted.wait_for(g, std::chrono::milliseconds(ms),
                        [] { return !Q().messages.empty() || Q().quit; });
}

}  // namespace plat::user

namespace plat {
void SetPumpHook(PumpFn fn) { plat::user::g_pump = fn; }
}  // namespace plat

namespace plat::test {
void DiscardQueued() {
    if (plat::user::VideoReady()) {
        // Pumping first moves the system's pending input into SDL's queue, so that the flush drops
        // it too and no stale input becomes a message later.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    std::lock_guard<std::mutex> g(plat::user::Q().lock);
    plat::user::Q().messages.clear();
    plat::user::Q().quit = false;
}

void SetRetrievalHook(RetrievalHook hook, void* ctx) {
    plat::user::g_hook = hook;
    plat::user::g_hookCtx = ctx;
}
}  // namespace plat::test

using namespace plat::user;

// Sources in order: the deque, the quit flag, then windows that need painting. Without PM_REMOVE
// the message or the flag stays for the next call.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
    if (!msg) return FALSE;
    RunHook();
    // Called without the lock, since translating events queues messages through Enqueue, which
    // takes it.
    if (OnUiThread() && !QueueHasMessages()) PumpEvents();
    Queue& q = Q();
    {
        std::lock_guard<std::mutex> g(q.lock);
        for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
            if (!Matches(*it, hwnd, lo, hi)) continue;
            *msg = *it;
            if (remove & PM_REMOVE) q.messages.erase(it);
            t_lastTime = msg->time;
            t_lastPoint = msg->pt;
            return TRUE;
        }
        // The window filter does not hold back WM_QUIT, but the range does: WM_KEYDOWN to WM_KEYUP
        // (0x100 to 0x101) excludes WM_QUIT (0x12).
        if (q.quit && (lo == 0 && hi == 0 ? true : (WM_QUIT >= lo && WM_QUIT <= hi))) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = WPARAM(q.quitCode);
            msg->time = plat::ClockNow();
            if (remove & PM_REMOVE) q.quit = false;
            return TRUE;
        }
    }
    // Nothing posted: a window that needs painting gets WM_PAINT (until it is validated).
    if (lo == 0 && hi == 0 ? true : (WM_PAINT >= lo && WM_PAINT <= hi)) {
        // WM_PAINT is made up afresh on each call and updatePending is not cleared here, so it
        // returns until the window's procedure validates. Top-level windows come before children.
        for (HWND h : TopLevelWindows()) {
            Window* w = LookupLocal(h);
            if (!w || !w->shown || !w->updatePending || (hwnd && hwnd != h)) continue;
            *msg = MSG{};
            msg->hwnd = h;
            msg->message = WM_PAINT;
            msg->time = plat::ClockNow();
            msg->pt = CursorScreen();
            return TRUE;
        }
        for (HWND h : TopLevelWindows()) {
            Window* top = LookupLocal(h);
            if (!top || !top->shown) continue;
            for (Window* c : VisibleChildren(top)) {
                if (!c->updatePending || (hwnd && hwnd != c->handle)) continue;
                *msg = MSG{};
                msg->hwnd = c->handle;
                msg->message = WM_PAINT;
                msg->time = plat::ClockNow();
                msg->pt = CursorScreen();
                return TRUE;
            }
        }
    }
    return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi) {
    if (!msg) return -1;
    for (;;) {
        if (PeekMessageA(msg, hwnd, lo, hi, PM_REMOVE)) return msg->message != WM_QUIT;
        // A return from the wait promises no message, so the loop peeks again.
        WaitForInput(100);
    }
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Tested before the local lookup, which knows only this process's windows and would reject the
    // handle as invalid. The call blocks until the other instance answers or the wait runs out.
    if (Window* r = Lookup(hwnd); r && r->remote) {
        // Another instance takes a close request and nothing else.
        return message == WM_CLOSE && RemoteAsk(r->remoteAddress, 'C') == '1';
    }
    // A null window is allowed; such a message is retrieved normally, but DispatchMessageA calls
    // no procedure for it.
    if (hwnd && !LookupLocal(hwnd)) {
        SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
        return FALSE;
    }
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = plat::ClockNow();
    m.pt = CursorScreen();
    Enqueue(m);
    return TRUE;
}

// Bypasses the queue: the procedure has finished by the time this returns.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = LookupLocal(hwnd);
    if (!w) return 0;
    return CallProc(w, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    {
        std::lock_guard<std::mutex> g(Q().lock);
        Q().quit = true;
        Q().quitCode = exitCode;
    }
    Q().posted.notify_all();
    Wake();
}

BOOL TranslateMessage(const MSG* msg) {
    // Character messages are not made: the system reads keys, never WM_CHAR.
    if (!msg) return FALSE;
    return msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    // Looked up again because the window may have been destroyed while its message waited.
    Window* w = LookupLocal(msg->hwnd);
    if (!w) return 0;
    return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

DWORD GetMessageTime() { return MessageTime(); }

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = LookupLocal(hwnd);
    if (!w) return 0;
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT:
        // Clears updatePending; otherwise PeekMessageA would produce WM_PAINT for this window
        // without end.
        PaintDefault(w);
        return 0;
    case WM_ERASEBKGND:
        return EraseDefault(w, reinterpret_cast<HDC>(wParam)) ? 1 : 0;
    case WM_SYSCOMMAND:
        // The low four bits carry extra detail: SC_MOUSEMENU + HTMENU is 0xF095, and the mask
        // gives back 0xF090.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MOUSEMENU: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Desktop to window pixels, menu row included: a press at (130, 58) on a window at
            // (100, 50) becomes (30, 8).
            int px = p.x - w->x, py = p.y - w->y;
            TrackMenuBar(w, px, py);
            return 0;
        }
        default: return 0;  // SC_KEYMENU: the keyboard does not open the bar here
        }
    case WM_NCLBUTTONDOWN:
        if (wParam == HTMENU) SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU, lParam);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 is set while Alt is held. Alt+F4 goes through SC_CLOSE to WM_CLOSE, so the
        // window's procedure can still refuse to close.
        if (wParam == VK_F4 && (lParam & (1 << 29))) SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSKEYUP:
        if (wParam == VK_MENU || wParam == VK_F10) SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SETCURSOR:
        return 0;
    default:
        return 0;
    }
}
