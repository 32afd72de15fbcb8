#pragma once

// The process's table of handles. Every kind of object that CloseHandle closes derives from KernelObject.

#include <memory>

#include "pavlet/platform/system.h"

namespace pavlet::posix {

class KernelObject {
public:
    virtual ~KernelObject() = default;

    // Called once, by CloseHandle, when the handle has already become invalid.
    virtual void OnHandleClosed() {}
};

// Null, with the last error set, when the table is full.
HANDLE OpenHandle(std::shared_ptr<KernelObject> object);

std::shared_ptr<KernelObject> FindKernelObject(HANDLE handle);

// The handle's object; null, with ERROR_INVALID_HANDLE, for a closed handle or an object of another kind.
template <class Object>
std::shared_ptr<Object> FromHandle(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<Object>(FindKernelObject(handle));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace pavlet::posix
