#pragma once

// Unsigned multiple-precision arithmetic for RSA. A number is an array of 32-bit digits, least significant first,
// with its digit count passed beside it; the result operand comes first and the counts follow the operands. Numbers
// have at most MAX_NN_DIGITS digits (1024 bits and one more digit for intermediate values), double-length products
// at most twice that. These functions keep no state; any thread may call them.

#include <cstdint>

#include "pavlet/platform/system.h"

using NN_DIGIT = uint32_t;

inline constexpr UINT NN_DIGIT_BITS = 32;
inline constexpr UINT MAX_RSA_MODULUS_BITS = 1024;
inline constexpr UINT MAX_RSA_MODULUS_LEN = MAX_RSA_MODULUS_BITS / 8;
inline constexpr UINT MAX_RSA_PRIME_LEN = MAX_RSA_MODULUS_LEN / 2;
inline constexpr UINT MAX_NN_DIGITS = MAX_RSA_MODULUS_BITS / NN_DIGIT_BITS + 1;

// Bytes, most significant first, into `digits` digits (zero-filled), and back into a field of `length` bytes
// (zero-filled on the left; the high digits are cut when the field is short).
PAVLET_API void NN_Decode(NN_DIGIT* a, UINT digits, const unsigned char* b, UINT length);
PAVLET_API void NN_Encode(unsigned char* a, UINT length, const NN_DIGIT* b, UINT digits);

PAVLET_API void NN_Assign(NN_DIGIT* a, const NN_DIGIT* b, UINT digits);
PAVLET_API void NN_AssignZero(NN_DIGIT* a, UINT digits);
// a = 2^b; b below digits * 32.
PAVLET_API void NN_Assign2Exp(NN_DIGIT* a, UINT b, UINT digits);

// a = b + c and a = b - c, returning the carry and the borrow.
PAVLET_API NN_DIGIT NN_Add(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT digits);
PAVLET_API NN_DIGIT NN_Sub(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT digits);
// a (2 * digits digits) = b * c.
PAVLET_API void NN_Mult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT digits);
// a = c / d (cDigits digits) and b = c mod d (dDigits digits); d not zero, cDigits at most 2 * MAX_NN_DIGITS.
PAVLET_API void NN_Div(NN_DIGIT* a, NN_DIGIT* b, const NN_DIGIT* c, UINT cDigits, const NN_DIGIT* d, UINT dDigits);
// a (cDigits digits) = b mod c.
PAVLET_API void NN_Mod(NN_DIGIT* a, const NN_DIGIT* b, UINT bDigits, const NN_DIGIT* c, UINT cDigits);
// a = b * c mod d.
PAVLET_API void NN_ModMult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, const NN_DIGIT* d, UINT digits);
// a = b^c mod d (dDigits digits), two exponent bits at a time.
PAVLET_API void NN_ModExp(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT cDigits, const NN_DIGIT* d,
                          UINT dDigits);
// a = b^-1 mod c, for gcd(b, c) = 1.
PAVLET_API void NN_ModInv(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT digits);
PAVLET_API void NN_Gcd(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT digits);

// -1, 0 or 1 as b is less than, equal to or greater than c.
PAVLET_API int NN_Cmp(const NN_DIGIT* a, const NN_DIGIT* b, UINT digits);
PAVLET_API int NN_Zero(const NN_DIGIT* a, UINT digits);
// The number of significant bits, and of significant digits.
PAVLET_API UINT NN_Bits(const NN_DIGIT* a, UINT digits);
PAVLET_API UINT NN_Digits(const NN_DIGIT* a, UINT digits);
