#pragma once

// Wiping key material and comparing secrets.

#include <cstddef>

#include "pavlet/platform/export.h"

namespace pavlet::crypto {

// Overwrites the memory with zeros through a path that the optimiser may not remove as a dead store.
PAVLET_INTERNAL_API void SecureWipe(void* memory, size_t size);

// Whether the two areas hold the same bytes, taking the same time wherever they differ.
PAVLET_INTERNAL_API bool ConstantTimeEqual(const void* a, const void* b, size_t size);

// Wipes an object's bytes at the end of a scope.
template <class T>
class WipeOnExit {
public:
    explicit WipeOnExit(T& object) : m_object(object) {}
    ~WipeOnExit() { SecureWipe(&m_object, sizeof(T)); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    T& m_object;
};

}  // namespace pavlet::crypto
