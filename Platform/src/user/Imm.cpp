// Input contexts as the switch of SDL's text input.
#include "Platform/Imm.h"
#include "user/UserInternal.h"

using namespace plat::user;

HIMC ImmAssociateContext(HWND hwnd, HIMC context) {
    Window* w = LookupLocal(hwnd);
    if (!w) return nullptr;
    HIMC old = w->associated;
    w->associated = context;
    if (w->sdl && VideoReady()) {
        if (context) SDL_StartTextInput();
        else SDL_StopTextInput();
    }
    return old;
}
