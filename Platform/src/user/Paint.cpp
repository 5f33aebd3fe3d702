// The default painting of a window until the device contexts of the gdi area take over.
#include "user/UserInternal.h"

namespace plat::user {

void PaintDefault(Window* w) {
    w->updatePending = false;
    w->eraseOnPaint = false;
}

bool EraseDefault(Window*, HDC) { return false; }

}  // namespace plat::user
