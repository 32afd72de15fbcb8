#include <initializer_list>

#include "crypto/big_number_internal.h"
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

namespace {

// Montgomery arithmetic modulo an odd m of n digits, with R = 2^(32n): products stay n digits and need no division.
class Montgomery {
public:
    Montgomery(const NN_DIGIT* m, UINT n) : m_pModulus(m), m_nDigits(n) {
        // -m^-1 mod 2^32 by Newton's iteration: each step doubles the bits that are right.
        NN_DIGIT inverse = 1;
        for (int i = 0; i < 5; ++i) inverse *= 2 - m[0] * inverse;
        m_nFactor = 0 - inverse;
    }

    // r = a * b / R mod m, for a and b below m; r may be a or b.
    void Multiply(NN_DIGIT* r, const NN_DIGIT* a, const NN_DIGIT* b) const {
        const UINT n = m_nDigits;
        NN_DIGIT t[MAX_NN_DIGITS + 2] = {};
        for (UINT i = 0; i < n; ++i) {
            uint64_t carry = 0;
            for (UINT j = 0; j < n; ++j) {
                carry += uint64_t{a[i]} * b[j] + t[j];
                t[j] = static_cast<NN_DIGIT>(carry);
                carry >>= 32;
            }
            carry += t[n];
            t[n] = static_cast<NN_DIGIT>(carry);
            t[n + 1] = static_cast<NN_DIGIT>(carry >> 32);
            // Adding u * m clears the low digit, which the shift by one digit then drops.
            const NN_DIGIT u = t[0] * m_nFactor;
            carry = (uint64_t{u} * m_pModulus[0] + t[0]) >> 32;
            for (UINT j = 1; j < n; ++j) {
                carry += uint64_t{u} * m_pModulus[j] + t[j];
                t[j - 1] = static_cast<NN_DIGIT>(carry);
                carry >>= 32;
            }
            carry += t[n];
            t[n - 1] = static_cast<NN_DIGIT>(carry);
            t[n] = t[n + 1] + static_cast<NN_DIGIT>(carry >> 32);
        }
        if (t[n] || NN_Cmp(t, m_pModulus, n) >= 0) NN_Sub(t, t, m_pModulus, n);
        NN_Assign(r, t, n);
        SecureWipe(t, sizeof(t));
    }

    // r = a * R mod m, for a of n digits.
    void Enter(NN_DIGIT* r, const NN_DIGIT* a) const {
        NN_DIGIT shifted[2 * MAX_NN_DIGITS] = {};
        NN_Assign(shifted + m_nDigits, a, m_nDigits);
        NN_Mod(r, shifted, 2 * m_nDigits, m_pModulus, m_nDigits);
        SecureWipe(shifted, sizeof(shifted));
    }

    // r = a / R mod m.
    void Leave(NN_DIGIT* r, const NN_DIGIT* a) const {
        NN_DIGIT one[MAX_NN_DIGITS] = {};
        one[0] = 1;
        Multiply(r, a, one);
    }

private:
    const NN_DIGIT* m_pModulus;
    UINT m_nDigits;
    NN_DIGIT m_nFactor;
};

// Runs the exponent's bits from the top, two at a time, squaring twice and multiplying by b, b^2 or b^3 as the pair
// says. `multiply` is (result, a, b); `one` the starting value.
template <class Multiply>
void ExponentPairs(NN_DIGIT* t, const NN_DIGIT (*powers)[MAX_NN_DIGITS], const NN_DIGIT* c, UINT cDigits,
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

}  // namespace

void NN_ModExp(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT cDigits, const NN_DIGIT* d, UINT dDigits) {
    NN_DIGIT powers[3][MAX_NN_DIGITS] = {}, t[MAX_NN_DIGITS] = {};
    const UINT n = NN_Digits(d, dDigits);
    if (n > 0 && (d[0] & 1)) {
        // Odd moduli, which RSA's all are, take the Montgomery form.
        const Montgomery mont(d, n);
        NN_Mod(t, b, dDigits, d, n);
        mont.Enter(powers[0], t);
        mont.Multiply(powers[1], powers[0], powers[0]);
        mont.Multiply(powers[2], powers[1], powers[0]);
        NN_AssignZero(t, MAX_NN_DIGITS);
        t[0] = 1;
        mont.Enter(t, t);
        ExponentPairs(t, powers, c, cDigits,
                      [&mont](NN_DIGIT* r, const NN_DIGIT* x, const NN_DIGIT* y) { mont.Multiply(r, x, y); });
        mont.Leave(t, t);
    } else {
        NN_Mod(powers[0], b, dDigits, d, dDigits);
        NN_ModMult(powers[1], powers[0], powers[0], d, dDigits);
        NN_ModMult(powers[2], powers[1], powers[0], d, dDigits);
        t[0] = 1;
        NN_Mod(t, t, dDigits, d, dDigits);
        ExponentPairs(t, powers, c, cDigits, [d, dDigits](NN_DIGIT* r, const NN_DIGIT* x, const NN_DIGIT* y) {
            NN_ModMult(r, x, y, d, dDigits);
        });
    }
    NN_AssignZero(a, dDigits);
    NN_Assign(a, t, n ? n : dDigits);
    SecureWipe(powers, sizeof(powers));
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
