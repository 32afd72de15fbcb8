#include <initializer_list>

#include "crypto/big_number_internal.h"
#include "crypto/montgomery.h"
#include "crypto/secure.h"
#include "pavlet/crypto/big_number.h"

using namespace pavlet::crypto;

void NN_Div(NN_DIGIT* a, NN_DIGIT* b, const NN_DIGIT* c, UINT cDigits, const NN_DIGIT* d, UINT dDigits) {
    NN_DIGIT cc[2 * MAX_NN_DIGITS + 1] = {}, dd[MAX_NN_DIGITS] = {};
    const UINT ddDigits = NN_Digits(d, dDigits);
    if (ddDigits == 0) {
        NN_AssignZero(a, cDigits);
        NN_AssignZero(b, dDigits);
        return;
    }
    // Normalise so that the divisor's top digit has its top bit set: each quotient digit estimated from the top two
    // digits of the remainder is then at most a few short.
    const UINT shift = NN_DIGIT_BITS - DigitBits(d[ddDigits - 1]);
    cc[cDigits] = ShiftLeft(cc, c, shift, cDigits);
    ShiftLeft(dd, d, shift, ddDigits);
    const NN_DIGIT top = dd[ddDigits - 1];
    NN_AssignZero(a, cDigits);
    for (int i = static_cast<int>(cDigits) - static_cast<int>(ddDigits); i >= 0; --i) {
        NN_DIGIT* window = &cc[i];
        const uint64_t head = uint64_t{window[ddDigits]} << 32 | window[ddDigits - 1];
        NN_DIGIT q = top == 0xffffffff ? window[ddDigits] : static_cast<NN_DIGIT>(head / (uint64_t{top} + 1));
        window[ddDigits] -= SubDigitMult(window, window, q, dd, ddDigits);
        while (window[ddDigits] || NN_Cmp(window, dd, ddDigits) >= 0) {
            ++q;
            window[ddDigits] -= NN_Sub(window, window, dd, ddDigits);
        }
        a[i] = q;
    }
    NN_AssignZero(b, dDigits);
    ShiftRight(b, cc, shift, ddDigits);
    SecureWipe(cc, sizeof(cc));
    SecureWipe(dd, sizeof(dd));
}

void NN_Mod(NN_DIGIT* a, const NN_DIGIT* b, UINT bDigits, const NN_DIGIT* c, UINT cDigits) {
    NN_DIGIT t[2 * MAX_NN_DIGITS] = {};
    NN_Div(t, a, b, bDigits, c, cDigits);
    SecureWipe(t, sizeof(t));
}

void NN_ModMult(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, const NN_DIGIT* d, UINT digits) {
    NN_DIGIT t[2 * MAX_NN_DIGITS];
    NN_Mult(t, b, c, digits);
    NN_Mod(a, t, 2 * digits, d, digits);
    SecureWipe(t, sizeof(t));
}

void NN_ModExp(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT cDigits, const NN_DIGIT* d, UINT dDigits) {
    NN_DIGIT t[MAX_NN_DIGITS] = {};
    const UINT n = NN_Digits(d, dDigits);
    if (n > 0 && n < MAX_NN_DIGITS && (d[0] & 1)) {
        // Odd moduli, which RSA's all are, take the Montgomery form.
        NN_Mod(t, b, dDigits, d, n);
        MontgomeryExp(t, t, c, cDigits, d, n);
    } else {
        NN_DIGIT powers[3][MAX_NN_DIGITS] = {};
        NN_Mod(powers[0], b, dDigits, d, dDigits);
        NN_ModMult(powers[1], powers[0], powers[0], d, dDigits);
        NN_ModMult(powers[2], powers[1], powers[0], d, dDigits);
        t[0] = 1;
        NN_Mod(t, t, dDigits, d, dDigits);
        ExponentPairs(t, powers, c, cDigits, [d, dDigits](NN_DIGIT* r, const NN_DIGIT* x, const NN_DIGIT* y) {
            NN_ModMult(r, x, y, d, dDigits);
        });
        SecureWipe(powers, sizeof(powers));
    }
    NN_AssignZero(a, dDigits);
    NN_Assign(a, t, n ? n : dDigits);
    SecureWipe(t, sizeof(t));
}

void NN_ModInv(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT digits) {
    // The extended Euclidean algorithm, keeping the coefficient of b as a magnitude whose sign alternates.
    NN_DIGIT q[MAX_NN_DIGITS], t1[MAX_NN_DIGITS], t3[MAX_NN_DIGITS], u1[MAX_NN_DIGITS], u3[MAX_NN_DIGITS],
        v1[MAX_NN_DIGITS], v3[MAX_NN_DIGITS], w[2 * MAX_NN_DIGITS];
    NN_AssignZero(u1, digits);
    u1[0] = 1;
    NN_AssignZero(v1, digits);
    NN_Assign(u3, b, digits);
    NN_Assign(v3, c, digits);
    bool negative = false;
    while (!NN_Zero(v3, digits)) {
        NN_Div(q, t3, u3, digits, v3, digits);
        NN_Mult(w, q, v1, digits);
        NN_Add(t1, u1, w, digits);
        NN_Assign(u1, v1, digits);
        NN_Assign(v1, t1, digits);
        NN_Assign(u3, v3, digits);
        NN_Assign(v3, t3, digits);
        negative = !negative;
    }
    if (negative) {
        NN_Sub(a, c, u1, digits);
    } else {
        NN_Assign(a, u1, digits);
    }
    for (auto* area : {q, t1, t3, u1, u3, v1, v3}) SecureWipe(area, sizeof(NN_DIGIT) * MAX_NN_DIGITS);
    SecureWipe(w, sizeof(w));
}

void NN_Gcd(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT digits) {
    NN_DIGIT t[MAX_NN_DIGITS], u[MAX_NN_DIGITS], v[MAX_NN_DIGITS];
    NN_Assign(u, b, digits);
    NN_Assign(v, c, digits);
    while (!NN_Zero(v, digits)) {
        NN_Mod(t, u, digits, v, digits);
        NN_Assign(u, v, digits);
        NN_Assign(v, t, digits);
    }
    NN_Assign(a, u, digits);
    SecureWipe(t, sizeof(t));
    SecureWipe(u, sizeof(u));
    SecureWipe(v, sizeof(v));
}
