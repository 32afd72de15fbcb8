#include "crypto/secure.h"

namespace pavlet::crypto {

void SecureWipe(void* memory, size_t size) {
    // Stores through a volatile pointer count as observable, so they survive dead-store elimination.
    auto* bytes = static_cast<volatile unsigned char*>(memory);
    for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

bool ConstantTimeEqual(const void* a, const void* b, size_t size) {
    auto* x = static_cast<const volatile unsigned char*>(a);
    auto* y = static_cast<const volatile unsigned char*>(b);
    unsigned char difference = 0;
    for (size_t i = 0; i < size; ++i) difference |= x[i] ^ y[i];
    return difference == 0;
}

}  // namespace pavlet::crypto
