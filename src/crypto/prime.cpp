/*
 * Draws random numbers and searches for primes that suit an RSA exponent. The search starts from a
 * number supplied by the caller, forces it into the upper quarter of the wanted size and steps
 * through the odd numbers there. Each candidate passes from cheap checks to costly ones: small
 * divisors, a base-2 Fermat test, the check against the exponent, and last the Miller-Rabin rounds
 * with random bases.
 */
#include <initializer_list>

#include "crypto/prime.h"

#include "crypto/big_number_internal.h"
#include "crypto/secure.h"
#include "pavlet/crypto/trsa.h"
#include "pavlet/platform/random.h"

namespace pavlet::crypto {

bool RandomNonZeroBytes(unsigned char* bytes, UINT count) {
    for (UINT i = 0; i < count; ++i) {
        do {
            if (!SecureRandom(&bytes[i], 1)) return false;
        } while (bytes[i] == 0);
    }
    return true;
}

bool RandomOddNumber(NN_DIGIT* a, UINT bits, UINT digits) {
    unsigned char bytes[4 * MAX_NN_DIGITS];
    const UINT count = (bits + 31) / 32;
    if (!SecureRandom(bytes, 4 * count)) return false;
    NN_Decode(a, digits, bytes, 4 * count);
    SecureWipe(bytes, sizeof(bytes));
    const UINT top = (bits - 1) / 32;
    const UINT used = bits - 32 * top;  // bits used in the top digit, 1 to 32
    // A full top digit skips the mask, because a shift by 32 would be undefined. With bits = 100,
    // top is 3 and used is 4: the mask is 0xf, bit 3 is set and bit 2 cleared.
    if (used < 32) a[top] &= (NN_DIGIT{1} << used) - 1;
    for (UINT i = top + 1; i < digits; ++i) a[i] = 0;
    a[top] |= NN_DIGIT{1} << (used - 1);
    if (used >= 2) {
        a[top] &= ~(NN_DIGIT{1} << (used - 2));
    } else {
        // With one bit used in the top digit, the second-highest bit is bit 31 of the digit below:
        // bits = 33 sets bit 0 of a[1] and clears bit 31 of a[0].
        a[top - 1] &= ~(NN_DIGIT{1} << 31);
    }
    a[0] |= 1;
    return true;
}

namespace {

// Draws a bit count from 2 to the top, uniformly.
bool RandomBitCount(UINT top, UINT& count) {
    // `top` must be at least 2, or no draw could end the loop. ProbablePrime settles numbers of up
    // to two bits before it comes here.
    do {
        uint32_t draw;
        if (!SecureRandom(&draw, sizeof(draw))) return false;
        count = draw % (top + 1);
    } while (count < 2);
    return true;
}

// Expects n - 1 = odd * 2^twos. For n = 13 that is 3 * 4: base 5 gives 5^3 = 8, whose square is
// 12, or n - 1, so the round passes. A failed random draw returns false, so n is then taken for
// composite.
bool MillerRabinRound(const NN_DIGIT* n, const NN_DIGIT* nMinusOne, const NN_DIGIT* odd, UINT twos, UINT digits) {
    NN_DIGIT base[MAX_NN_DIGITS] = {}, y[MAX_NN_DIGITS] = {}, one[MAX_NN_DIGITS] = {};
    one[0] = 1;
    UINT bits = 0;
    if (!RandomBitCount(NN_Bits(n, digits), bits)) return false;
    if (bits < 3) {
        base[0] = 3;
    } else if (!RandomOddNumber(base, bits, digits)) {
        return false;
    }
    NN_ModExp(y, base, odd, digits, n, digits);
    bool passes = NN_Cmp(y, one, digits) == 0 || NN_Cmp(y, nMinusOne, digits) == 0;
    for (UINT i = 1; i < twos && !passes; ++i) {
        NN_ModMult(y, y, y, n, digits);
        passes = NN_Cmp(y, nMinusOne, digits) == 0;
    }
    SecureWipe(base, sizeof(base));
    SecureWipe(y, sizeof(y));
    return passes;
}

}  // namespace

bool ProbablePrime(const NN_DIGIT* n, UINT digits) {
    if (NN_Bits(n, digits) <= 2) return NN_Digits(n, digits) == 1 && (n[0] == 2 || n[0] == 3);
    if ((n[0] & 1) == 0) return false;
    NN_DIGIT nMinusOne[MAX_NN_DIGITS] = {}, odd[MAX_NN_DIGITS] = {}, one[MAX_NN_DIGITS] = {};
    one[0] = 1;
    NN_Sub(nMinusOne, n, one, digits);
    NN_Assign(odd, nMinusOne, digits);
    UINT twos = 0;
    // Ends because n is odd and above 3 here, so n - 1 is even and not zero.
    while ((odd[0] & 1) == 0) {
        ShiftRight(odd, odd, 1, digits);
        ++twos;
    }
    for (int round = 0; round < 15; ++round) {
        if (!MillerRabinRound(n, nMinusOne, odd, twos, digits)) return false;
    }
    return true;
}

}  // namespace pavlet::crypto

using namespace pavlet::crypto;

namespace {

bool HasSmallFactor(const NN_DIGIT* a, UINT digits) {
    // The divisors themselves are refused too, as their remainder is zero.
    for (NN_DIGIT small : {3u, 5u, 7u, 11u}) {
        NN_DIGIT divisor[MAX_NN_DIGITS] = {}, remainder[MAX_NN_DIGITS];
        divisor[0] = small;
        NN_Mod(remainder, a, digits, divisor, digits);
        if (NN_Zero(remainder, digits)) return true;
    }
    return false;
}

bool PassesPrimeTest(const NN_DIGIT* a, const NN_DIGIT* e, UINT digits) {
    if (HasSmallFactor(a, digits)) return false;
    NN_DIGIT two[MAX_NN_DIGITS] = {}, t[MAX_NN_DIGITS], one[MAX_NN_DIGITS] = {};
    two[0] = 2;
    one[0] = 1;
    NN_ModExp(t, two, a, digits, a, digits);
    if (NN_Cmp(t, two, digits) != 0) return false;
    // a - 1 must share no factor with e, or e would have no inverse to serve as the private
    // exponent.
    NN_Sub(t, a, one, digits);
    NN_Gcd(t, t, e, digits);
    if (NN_Cmp(t, one, digits) != 0) return false;
    // A base-2 pseudoprime passes the test above, and a key built on one does not decipher what it enciphers;
    // at small sizes they are common enough to be drawn, so a candidate is confirmed before it is taken.
    return ProbablePrime(a, digits);
}

}  // namespace

// A zero in `a` reports failure, except that an unusable `digits` returns before `a` is touched.
// The same start leads through the same candidates, so the caller's start has to supply the
// randomness.
void GeneratePrime(NN_DIGIT* a, UINT bits, const NN_DIGIT* start, UINT digits, const NN_DIGIT* e, UINT eDigits) {
    if (digits == 0 || digits > MAX_NN_DIGITS - 1) return;
    NN_AssignZero(a, digits);
    if (bits < 2 || bits > NN_DIGIT_BITS * digits || eDigits > digits) return;
    // One digit more than the result, so that the bound 2^bits fits.
    const UINT work = digits + 1;
    NN_DIGIT quarter[MAX_NN_DIGITS], bound[MAX_NN_DIGITS], exponent[MAX_NN_DIGITS] = {}, t[MAX_NN_DIGITS] = {},
                                                           x[MAX_NN_DIGITS] = {};
    NN_DIGIT two[MAX_NN_DIGITS] = {};
    two[0] = 2;
    NN_Assign(exponent, e, eDigits);
    NN_Assign(t, start, digits);
    // x = 3 * 2^(bits - 2) + (start mod 2^(bits - 2)), made odd: its two top bits are set.
    NN_Assign2Exp(quarter, bits - 2, work);
    NN_Mod(x, t, work, quarter, work);
    NN_Add(x, x, quarter, work);
    NN_Add(x, x, quarter, work);
    NN_Add(x, x, quarter, work);
    x[0] |= 1;
    NN_Assign2Exp(bound, bits, work);
    NN_Sub(bound, bound, two, work);
    // The range holds 2^(bits - 3) odd numbers; past that many steps every one has failed.
    const uint64_t limit = bits < 3 ? 1 : bits - 3 < 64 ? uint64_t{1} << (bits - 3) : ~uint64_t{0};
    bool found = true;
    for (uint64_t step = 0; !PassesPrimeTest(x, exponent, work); ++step) {
        if (step >= limit) {
            found = false;
            break;
        }
        // Wraps from the top of the range to its first odd number: for 8 bits, 255 exceeds the
        // bound of 254 and becomes 255 - 64 + 2 = 193.
        if (NN_Cmp(x, bound, work) > 0) NN_Sub(x, x, quarter, work);
        NN_Add(x, x, two, work);
    }
    if (found) NN_Assign(a, x, digits);
    SecureWipe(t, sizeof(t));
    SecureWipe(x, sizeof(x));
}
