#pragma once

#include <cstddef>

#include "pavlet/platform/export.h"

namespace pavlet {

// Fills the buffer from the system's cryptographically strong generator. False when the system has none to give.
[[nodiscard]] PAVLET_API bool SecureRandom(void* buffer, size_t size);

}  // namespace pavlet
