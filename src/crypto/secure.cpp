#include "crypto/secure.h"

#include <cstring>

namespace pavlet::crypto {

void SecureWipe(void* memory, size_t size) {
    if (!memory || size == 0) return;
    std::memset(memory, 0, size);
    // The compiler must assume that this empty statement reads the memory, so the stores above are not dead.
    __asm__ __volatile__("" : : "r"(memory) : "memory");
}

bool ConstantTimeEqual(const void* a, const void* b, size_t size) {
    auto* x = static_cast<const volatile unsigned char*>(a);
    auto* y = static_cast<const volatile unsigned char*>(b);
    unsigned char difference = 0;
    for (size_t i = 0; i < size; ++i) difference |= x[i] ^ y[i];
    return difference == 0;
}

}  // namespace pavlet::crypto
