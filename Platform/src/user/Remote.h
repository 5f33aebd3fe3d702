// Other running instances of the program: FindWindowA finds their top-level windows, and
// ActivatePrevInstance asks them to come to the front. Each top-level window with a class
// and a title listens on a local socket named after the user, the class and the title (an
// abstract socket: nothing on disk, gone with the process); a request is one byte, the
// answer one byte.
#pragma once

#include <string>

#include "Platform/WinTypes.h"

namespace plat::user {

struct Window;

// Starts (or moves, after a title change) the window's listening socket.
void RemoteListen(Window* w);
void RemoteClose(Window* w);
// Answers the requests that wait (user-interface thread, from the event pump).
void RemoteServe();
// A proxy handle for a window of another instance, or null.
HWND FindRemoteWindow(const char* className, const char* title);
HWND RegisterRemoteWindow(const std::string& address, const char* className, const char* title);
// Sends a request: 'I' is it minimised, 'R' restore it, 'F' bring it to the front, 'C' post it
// WM_CLOSE (the one message that goes to another instance), 'P' is it there. Returns the
// answer byte, or 0 when the other instance does not answer within a second.
char RemoteAsk(const std::string& address, char request);

}  // namespace plat::user
