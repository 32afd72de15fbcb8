#include <initializer_list>

#include "crypto/big_number_internal.h"
#include "crypto/prime.h"
#include "crypto/secure.h"

namespace pavlet::crypto {

namespace {

UINT BitLength(UINT x) {
    return DigitBits(x);
}

// Steps n by `step` until it is a probable prime.
void StepToPrime(NN_DIGIT* n, const NN_DIGIT* step, UINT digits) {
    while (!ProbablePrime(n, digits)) NN_Add(n, n, step, digits);
}

// Tries of t before the search gives up: each succeeds with a fair chance, so this bound is reached only when the
// size leaves no room.
constexpr int kMaxTries = 200;

}  // namespace

bool GenerateStrongPrime(NN_DIGIT* p, UINT bits, const NN_DIGIT* e, UINT digits) {
    NN_AssignZero(p, digits);
    const UINT work = digits + 1;
    if (work > MAX_NN_DIGITS || bits + 1 > NN_DIGIT_BITS * digits + 1) return false;
    const int m = (static_cast<int>(bits) - static_cast<int>(BitLength(bits)) - 2) / 2;
    const int sBits = m - static_cast<int>(BitLength(m > 0 ? static_cast<UINT>(m) : 0));
    if (m <= 0 || sBits < 3) return false;

    NN_DIGIT s[MAX_NN_DIGITS] = {}, r[MAX_NN_DIGITS] = {}, t[MAX_NN_DIGITS] = {}, rt[MAX_NN_DIGITS] = {},
             twoS[MAX_NN_DIGITS] = {}, two[MAX_NN_DIGITS] = {}, one[MAX_NN_DIGITS] = {}, product[2 * MAX_NN_DIGITS],
             a[MAX_NN_DIGITS], b[MAX_NN_DIGITS], exponent[MAX_NN_DIGITS], candidate[MAX_NN_DIGITS], step[MAX_NN_DIGITS],
             low[MAX_NN_DIGITS], g[MAX_NN_DIGITS], ee[MAX_NN_DIGITS] = {};
    two[0] = 2;
    one[0] = 1;
    NN_Assign(ee, e, digits);
    if (!RandomOddNumber(s, static_cast<UINT>(sBits), work)) return false;
    StepToPrime(s, two, work);
    // r = 2s + 1, stepped by 2s to a prime: r - 1 has the large prime factor s.
    NN_Add(twoS, s, s, work);
    NN_Add(r, twoS, one, work);
    StepToPrime(r, twoS, work);
    const int tBits =
        static_cast<int>(bits) - static_cast<int>(NN_Bits(r, work)) - static_cast<int>(BitLength(bits)) - 2;
    if (tBits < 3) return false;

    bool found = false;
    for (int attempt = 0; attempt < kMaxTries && !found; ++attempt) {
        if (!RandomOddNumber(t, static_cast<UINT>(tBits), work)) return false;
        StepToPrime(t, two, work);
        NN_Mult(product, r, t, work);
        NN_Assign(rt, product, work);
        // p0 = (t^(r-1) - r^(t-1)) mod rt: 1 modulo r and -1 modulo t.
        NN_Sub(exponent, r, one, work);
        NN_ModExp(a, t, exponent, work, rt, work);
        NN_Sub(exponent, t, one, work);
        NN_ModExp(b, r, exponent, work, rt, work);
        if (NN_Sub(candidate, a, b, work)) NN_Add(candidate, candidate, rt, work);
        if ((candidate[0] & 1) == 0) NN_Add(candidate, candidate, rt, work);
        NN_Add(step, rt, rt, work);
        // The smallest number with the two top bits of `bits` set that is congruent to p0 modulo the step: two such
        // primes, as two ordinary ones, make a modulus of the full size of the key.
        NN_Assign2Exp(low, bits - 1, work);
        NN_Assign2Exp(a, bits - 2, work);
        NN_Add(low, low, a, work);
        NN_Mod(a, low, work, step, work);
        NN_Mod(b, candidate, work, step, work);
        NN_Sub(candidate, low, a, work);
        NN_Add(candidate, candidate, b, work);
        if (NN_Cmp(candidate, low, work) < 0) NN_Add(candidate, candidate, step, work);
        while (NN_Bits(candidate, work) <= bits) {
            NN_Sub(g, candidate, one, work);
            NN_Gcd(g, g, ee, work);
            if (NN_Cmp(g, one, work) == 0 && ProbablePrime(candidate, work)) {
                found = NN_Bits(candidate, work) == bits;
                break;
            }
            NN_Add(candidate, candidate, step, work);
        }
    }
    if (found) NN_Assign(p, candidate, digits);
    for (auto* area : {s, r, t, rt, twoS, a, b, exponent, candidate, step, low, g}) {
        SecureWipe(area, sizeof(NN_DIGIT) * MAX_NN_DIGITS);
    }
    SecureWipe(product, sizeof(product));
    return found;
}

}  // namespace pavlet::crypto
