// The kernel-object table behind every HANDLE of the system area. Objects are shared: a
// handle holds one reference, a running thread or a wait in progress holds others, so an
// object closed while in use lives until its last user lets go.
#pragma once

#include <memory>

#include "Platform/WinTypes.h"

namespace plat {

class KernelObject : public std::enable_shared_from_this<KernelObject> {
public:
    virtual ~KernelObject() = default;
};

// Adds an object to the table and returns its new handle (never null, never
// INVALID_HANDLE_VALUE). Handle values are not reused while the process runs.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object of a handle, or null for an unknown or closed handle.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
// The object of a handle when it is of kind T.
template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}
// Takes the handle out of the table; false when it was not there.
bool RemoveHandle(HANDLE handle);

}  // namespace plat
