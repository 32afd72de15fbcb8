#include "pavlet/crypto/big_number.h"

#include "crypto/big_number_internal.h"
#include "crypto/secure.h"

using namespace pavlet::crypto;

void NN_Decode(NN_DIGIT* a, UINT digits, const unsigned char* b, UINT length) {
    int j = static_cast<int>(length) - 1;
    UINT i = 0;
    for (; i < digits && j >= 0; ++i) {
        NN_DIGIT t = 0;
        for (UINT u = 0; j >= 0 && u < NN_DIGIT_BITS; --j, u += 8) t |= NN_DIGIT{b[j]} << u;
        a[i] = t;
    }
    for (; i < digits; ++i) a[i] = 0;
}

void NN_Encode(unsigned char* a, UINT length, const NN_DIGIT* b, UINT digits) {
    int j = static_cast<int>(length) - 1;
    for (UINT i = 0; i < digits && j >= 0; ++i) {
        const NN_DIGIT t = b[i];
        for (UINT u = 0; j >= 0 && u < NN_DIGIT_BITS; --j, u += 8) a[j] = static_cast<unsigned char>(t >> u);
    }
    for (; j >= 0; --j) a[j] = 0;
}

void NN_Assign(NN_DIGIT* a, const NN_DIGIT* b, UINT digits) {
    for (UINT i = 0; i < digits; ++i) a[i] = b[i];
}

void NN_AssignZero(NN_DIGIT* a, UINT digits) {
    for (UINT i = 0; i < digits; ++i) a[i] = 0;
}

void NN_Assign2Exp(NN_DIGIT* a, UINT b, UINT digits) {
    NN_AssignZero(a, digits);
    if (b / NN_DIGIT_BITS < digits) a[b / NN_DIGIT_BITS] = NN_DIGIT{1} << (b % NN_DIGIT_BITS);
}

NN_DIGIT NN_Add(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT digits) {
    uint64_t carry = 0;
    for (UINT i = 0; i < digits; ++i) {
        carry += uint64_t{b[i]} + c[i];
        a[i] = static_cast<NN_DIGIT>(carry);
        carry >>= 32;
    }
    return static_cast<NN_DIGIT>(carry);
}

NN_DIGIT NN_Sub(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT digits) {
    NN_DIGIT borrow = 0;
    for (UINT i = 0; i < digits; ++i) {
        const uint64_t difference = uint64_t{b[i]} - c[i] - borrow;
        a[i] = static_cast<NN_DIGIT>(difference);
        borrow = static_cast<NN_DIGIT>(difference >> 63);
    }
    return borrow;
}

void NN_Mult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT digits) {
    NN_DIGIT t[2 * MAX_NN_DIGITS];
    NN_AssignZero(t, 2 * digits);
    const UINT bDigits = NN_Digits(b, digits), cDigits = NN_Digits(c, digits);
    for (UINT i = 0; i < bDigits; ++i) t[i + cDigits] += AddDigitMult(&t[i], &t[i], b[i], c, cDigits);
    NN_Assign(a, t, 2 * digits);
    SecureWipe(t, sizeof(t));
}

int NN_Cmp(const NN_DIGIT* a, const NN_DIGIT* b, UINT digits) {
    for (UINT i = digits; i-- > 0;) {
        if (a[i] > b[i]) return 1;
        if (a[i] < b[i]) return -1;
    }
    return 0;
}

int NN_Zero(const NN_DIGIT* a, UINT digits) {
    for (UINT i = 0; i < digits; ++i) {
        if (a[i]) return 0;
    }
    return 1;
}

UINT NN_Digits(const NN_DIGIT* a, UINT digits) {
    while (digits > 0 && a[digits - 1] == 0) --digits;
    return digits;
}

UINT NN_Bits(const NN_DIGIT* a, UINT digits) {
    digits = NN_Digits(a, digits);
    return digits == 0 ? 0 : (digits - 1) * NN_DIGIT_BITS + DigitBits(a[digits - 1]);
}
