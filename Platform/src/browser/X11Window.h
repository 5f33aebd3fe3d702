#pragma once

struct SDL_Window;

namespace plat::browser {

// The X11 window of an SDL window; 0 when SDL does not run on X11 (offscreen, Wayland).
unsigned long X11WindowOf(SDL_Window* window);

}  // namespace plat::browser
