// Requests between instances over abstract local sockets.
#include "user/Remote.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Platform/WinUser.h"
#include "user/UserInternal.h"

namespace plat::user {

namespace {

std::string AddressFor(const char* className, const char* title) {
    // FNV-1a over the class name (case-insensitive, as classes are) and the title.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    for (const char* p = className ? className : ""; *p; ++p) mix(uint8_t(std::tolower(uint8_t(*p))));
    mix(0);
    for (const char* p = title ? title : ""; *p; ++p) mix(uint8_t(*p));
    // Instances meet within one session: the user's runtime folder is part of the name.
    mix(0);
    for (const char* p = std::getenv("XDG_RUNTIME_DIR"); p && *p; ++p) mix(uint8_t(*p));
    char buf[96];
    std::snprintf(buf, sizeof buf, "sp-window-%u-%016llx", unsigned(getuid()), (unsigned long long)h);
    return buf;
}

socklen_t MakeAddress(const std::string& name, sockaddr_un* a) {
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    size_t n = std::min(name.size(), sizeof a->sun_path - 2);
    std::memcpy(a->sun_path + 1, name.data(), n);  // sun_path[0] == 0: the abstract namespace
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// How long each side waits for the other. Generous, as a busy machine can hold the other
// program's user-interface thread for a while; only a program that has stopped answering
// costs the whole wait.
constexpr int kRequestWaitMs = 1000;
constexpr int kAnswerWaitMs = 5000;

bool WaitFd(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, ms) == 1 && (p.revents & events);
}

}  // namespace

void RemoteListen(Window* w) {
    RemoteClose(w);
    if (!w || w->parent || w->remote) return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un a;
    socklen_t len = MakeAddress(AddressFor(w->className.c_str(), w->title.c_str()), &a);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return;
    }
    w->listenFd = fd;
}

void RemoteClose(Window* w) {
    if (w && w->listenFd >= 0) {
        close(w->listenFd);
        w->listenFd = -1;
    }
}

void RemoteServe() {
    for (HWND h : TopLevelWindows()) {
        Window* w = LookupLocal(h);
        if (!w || w->listenFd < 0) continue;
        for (;;) {
            int c = accept4(w->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) break;
            // Only this user's own processes may ask anything.
            ucred peer{};
            socklen_t len = sizeof peer;
            if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
                close(c);
                continue;
            }
            char req = 0;
            if (WaitFd(c, POLLIN, kRequestWaitMs) && read(c, &req, 1) == 1) {
                char answer = '1';
                if (req == 'I') {
                    answer = w->minimized ? '1' : '0';
                } else if (req == 'R') {
                    if (w->minimized) ShowWindow(h, SW_RESTORE);
                } else if (req == 'F') {
                    SetForegroundWindow(h);
                } else if (req == 'C') {
                    PostMessageA(h, WM_CLOSE, 0, 0);
                } else {
                    answer = '0';
                }
                // The asker may have given up waiting: its gone socket must not end this program.
                ssize_t ignored = send(c, &answer, 1, MSG_NOSIGNAL);
                (void)ignored;
            }
            close(c);
            w = LookupLocal(h);
            if (!w || w->listenFd < 0) break;
        }
    }
}

char RemoteAsk(const std::string& address, char request) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_un a;
    socklen_t len = MakeAddress(address, &a);
    char answer = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && send(fd, &request, 1, MSG_NOSIGNAL) == 1 &&
        WaitFd(fd, POLLIN, kAnswerWaitMs)) {
        if (read(fd, &answer, 1) != 1) answer = 0;
    }
    close(fd);
    return answer;
}

HWND FindRemoteWindow(const char* className, const char* title) {
    if (!className || !title) return nullptr;  // other instances are found by both names
    std::string address = AddressFor(className, title);
    return RemoteAsk(address, 'P') ? RegisterRemoteWindow(address, className, title) : nullptr;
}

}  // namespace plat::user
