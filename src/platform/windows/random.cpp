#include "pavlet/platform/random.h"

#include <algorithm>
#include <climits>

#include "pavlet/platform/system.h"

#include <bcrypt.h>

namespace pavlet {

bool SecureRandom(void* buffer, size_t size) {
    auto* next = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(size, ULONG_MAX));
        if (BCryptGenRandom(nullptr, next, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
        next += chunk;
        size -= chunk;
    }
    return true;
}

}  // namespace pavlet
