#pragma once

// Modular exponentiation in the Montgomery form, for odd moduli: products need no division.

#include "pavlet/crypto/big_number.h"

namespace pavlet::crypto {

// a = b^c mod d for an odd d of n significant digits and b below d; a has n digits and may be b.
void MontgomeryExp(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT cDigits, const NN_DIGIT* d, UINT n);

// Runs the exponent's bits from the top, two at a time: squares twice, then multiplies by b, b^2 or b^3 as the pair
// says. `multiply(result, x, y)` may write over x; t holds the starting value.
template <class Number, class Multiply>
void ExponentPairs(Number* t, const Number (*powers)[MAX_NN_DIGITS], const NN_DIGIT* c, UINT cDigits,
                   Multiply multiply) {
    cDigits = NN_Digits(c, cDigits);
    for (int i = static_cast<int>(cDigits) - 1; i >= 0; --i) {
        NN_DIGIT bits = c[i];
        UINT count = NN_DIGIT_BITS;
        if (i == static_cast<int>(cDigits) - 1) {
            // Skip the leading zero pairs of the top digit.
            while ((bits >> 30) == 0) {
                bits <<= 2;
                count -= 2;
            }
        }
        for (UINT j = 0; j < count; j += 2, bits <<= 2) {
            multiply(t, t, t);
            multiply(t, t, t);
            const NN_DIGIT pair = bits >> 30;
            if (pair) multiply(t, t, powers[pair - 1]);
        }
    }
}

}  // namespace pavlet::crypto
