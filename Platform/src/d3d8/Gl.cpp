#include "d3d8/Gl.h"

namespace plat::gl {

#define SP_GL_DEFINE(name, sym) decltype(&::sym) name = nullptr;
SP_GL_FUNCTIONS(SP_GL_DEFINE)
#undef SP_GL_DEFINE

// SDL unloads the GL library when its last GL window goes, so the entry points are loaded
// again with every new context rather than once per process.
bool Load() {
    bool ok = true;
#define SP_GL_LOAD(name, sym)                                      \
    name = reinterpret_cast<decltype(&::sym)>(SDL_GL_GetProcAddress(#sym));          \
    if (!name) ok = false;
    SP_GL_FUNCTIONS(SP_GL_LOAD)
#undef SP_GL_LOAD
    return ok;
}

}  // namespace plat::gl
