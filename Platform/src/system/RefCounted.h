// The reference count of a layer object behind one interface: it starts at 1, and the last
// Release deletes the object through the interface's virtual destructor.
#pragma once

#include "Platform/WinTypes.h"

namespace plat {

template <class Interface, class Count = ULONG>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }

protected:
    Count refs_{1};
};

}  // namespace plat
