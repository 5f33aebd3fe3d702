// The desktop's own window behind an SDL window. Apart from the rest of the area, since the
// X11 headers that SDL's window-manager information pulls in define common words as macros.
#include <SDL.h>
#include <SDL_syswm.h>

#include "browser/X11Window.h"

namespace plat::browser {

unsigned long X11WindowOf(SDL_Window* window) {
    if (!window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}

}  // namespace plat::browser
