#pragma once

// Digit-level helpers of the big-number layer.

#include <cstdint>

#include "pavlet/crypto/big_number.h"

namespace pavlet::crypto {

inline UINT DigitBits(NN_DIGIT digit) {
    return digit ? 32 - static_cast<UINT>(__builtin_clz(digit)) : 0;
}

// a = b + c * d, returning the carry digit.
inline NN_DIGIT AddDigitMult(NN_DIGIT* a, const NN_DIGIT* b, NN_DIGIT c, const NN_DIGIT* d, UINT digits) {
    uint64_t carry = 0;
    for (UINT i = 0; i < digits; ++i) {
        carry += uint64_t{c} * d[i] + b[i];
        a[i] = static_cast<NN_DIGIT>(carry);
        carry >>= 32;
    }
    return static_cast<NN_DIGIT>(carry);
}

// a = b - c * d, returning the borrow digit.
inline NN_DIGIT SubDigitMult(NN_DIGIT* a, const NN_DIGIT* b, NN_DIGIT c, const NN_DIGIT* d, UINT digits) {
    NN_DIGIT borrow = 0;
    for (UINT i = 0; i < digits; ++i) {
        const uint64_t take = uint64_t{c} * d[i] + borrow;
        const NN_DIGIT low = static_cast<NN_DIGIT>(take);
        const NN_DIGIT x = b[i];
        a[i] = x - low;
        borrow = static_cast<NN_DIGIT>(take >> 32) + (x < low ? 1 : 0);
    }
    return borrow;
}

// a = b << shift and a = b >> shift for a shift below 32, returning the bits shifted out.
inline NN_DIGIT ShiftLeft(NN_DIGIT* a, const NN_DIGIT* b, UINT shift, UINT digits) {
    if (shift == 0) {
        NN_Assign(a, b, digits);
        return 0;
    }
    NN_DIGIT carry = 0;
    for (UINT i = 0; i < digits; ++i) {
        const NN_DIGIT x = b[i];
        a[i] = x << shift | carry;
        carry = x >> (32 - shift);
    }
    return carry;
}

inline NN_DIGIT ShiftRight(NN_DIGIT* a, const NN_DIGIT* b, UINT shift, UINT digits) {
    if (shift == 0) {
        NN_Assign(a, b, digits);
        return 0;
    }
    NN_DIGIT carry = 0;
    for (UINT i = digits; i-- > 0;) {
        const NN_DIGIT x = b[i];
        a[i] = x >> shift | carry;
        carry = x << (32 - shift);
    }
    return carry;
}

}  // namespace pavlet::crypto
