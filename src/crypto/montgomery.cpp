#include "crypto/montgomery.h"

#include <cstring>

#include "crypto/secure.h"

namespace pavlet::crypto {

namespace {

// The widest limb the compiler multiplies in one step: 64 bits where it has a 128-bit product, else 32.
#if defined(__SIZEOF_INT128__)
using Limb = uint64_t;
using Wide = unsigned __int128;
#else
using Limb = uint32_t;
using Wide = uint64_t;
#endif
constexpr UINT kLimbBits = 8 * sizeof(Limb);
constexpr UINT kDigitsPerLimb = sizeof(Limb) / sizeof(NN_DIGIT);
constexpr UINT kMaxLimbs = (MAX_NN_DIGITS + kDigitsPerLimb - 1) / kDigitsPerLimb;

// Arithmetic modulo an odd m of `limbs` limbs, with R = 2^(kLimbBits * limbs). Digits and limbs are both stored
// least significant first, and the targets are little-endian, so a limb is its digits side by side.
class Montgomery {
public:
    Montgomery(const NN_DIGIT* d, UINT n) : m_nLimbs((n + kDigitsPerLimb - 1) / kDigitsPerLimb) {
        std::memcpy(m_aModulus, d, n * sizeof(NN_DIGIT));
        // -m^-1 modulo 2^kLimbBits by Newton's iteration: each step doubles the bits that are right.
        Limb inverse = 1;
        for (int i = 0; i < 6; ++i) inverse *= 2 - m_aModulus[0] * inverse;
        m_nFactor = 0 - inverse;
    }

    UINT Limbs() const { return m_nLimbs; }

    // r = x * y / R mod m, for x and y below m; r may be x or y. The caller's scratch of kScratch limbs holds the
    // partial sums, so that the caller can wipe it once at the end.
    void Multiply(Limb* r, const Limb* x, const Limb* y, Limb* t) const {
        const UINT n = m_nLimbs;
        std::memset(t, 0, (n + 2) * sizeof(Limb));
        for (UINT i = 0; i < n; ++i) {
            Wide carry = 0;
            for (UINT j = 0; j < n; ++j) {
                carry += Wide{x[i]} * y[j] + t[j];
                t[j] = static_cast<Limb>(carry);
                carry >>= kLimbBits;
            }
            carry += t[n];
            t[n] = static_cast<Limb>(carry);
            t[n + 1] = static_cast<Limb>(carry >> kLimbBits);
            // Adding u * m clears the low limb, which the shift by one limb then drops.
            const Limb u = t[0] * m_nFactor;
            carry = (Wide{u} * m_aModulus[0] + t[0]) >> kLimbBits;
            for (UINT j = 1; j < n; ++j) {
                carry += Wide{u} * m_aModulus[j] + t[j];
                t[j - 1] = static_cast<Limb>(carry);
                carry >>= kLimbBits;
            }
            carry += t[n];
            t[n - 1] = static_cast<Limb>(carry);
            t[n] = t[n + 1] + static_cast<Limb>(carry >> kLimbBits);
        }
        if (t[n] || !Below(t)) Subtract(t);
        std::memcpy(r, t, n * sizeof(Limb));
    }

    static constexpr UINT kScratch = kMaxLimbs + 2;

private:
    bool Below(const Limb* t) const {
        for (UINT i = m_nLimbs; i-- > 0;) {
            if (t[i] != m_aModulus[i]) return t[i] < m_aModulus[i];
        }
        return false;
    }

    void Subtract(Limb* t) const {
        Limb borrow = 0;
        for (UINT i = 0; i < m_nLimbs; ++i) {
            const Limb x = t[i], y = m_aModulus[i];
            const Limb difference = x - y - borrow;
            borrow = (x < y || (x == y && borrow)) ? 1 : 0;
            t[i] = difference;
        }
    }

    UINT m_nLimbs;
    Limb m_aModulus[kMaxLimbs + 1] = {};
    Limb m_nFactor;
};

// a (n digits) * R mod m, as limbs.
void Enter(Limb* out, const NN_DIGIT* a, const NN_DIGIT* d, UINT n, UINT limbs) {
    NN_DIGIT shifted[2 * MAX_NN_DIGITS + 2] = {}, remainder[MAX_NN_DIGITS + 1] = {};
    const UINT shift = limbs * kDigitsPerLimb;
    NN_Assign(shifted + shift, a, n);
    NN_Mod(remainder, shifted, shift + n, d, n);
    std::memset(out, 0, limbs * sizeof(Limb));
    std::memcpy(out, remainder, n * sizeof(NN_DIGIT));
    SecureWipe(shifted, sizeof(shifted));
    SecureWipe(remainder, sizeof(remainder));
}

}  // namespace

void MontgomeryExp(NN_DIGIT* a, const NN_DIGIT* b, const NN_DIGIT* c, UINT cDigits, const NN_DIGIT* d, UINT n) {
    const Montgomery mont(d, n);
    const UINT limbs = mont.Limbs();
    Limb powers[3][MAX_NN_DIGITS] = {}, t[MAX_NN_DIGITS] = {}, scratch[Montgomery::kScratch];
    NN_DIGIT one[MAX_NN_DIGITS] = {};
    one[0] = 1;
    Enter(powers[0], b, d, n, limbs);
    mont.Multiply(powers[1], powers[0], powers[0], scratch);
    mont.Multiply(powers[2], powers[1], powers[0], scratch);
    Enter(t, one, d, n, limbs);
    ExponentPairs(t, powers, c, cDigits,
                  [&](Limb* r, const Limb* x, const Limb* y) { mont.Multiply(r, x, y, scratch); });
    // Leaving the form is a product with 1.
    Limb unit[MAX_NN_DIGITS] = {1};
    mont.Multiply(t, t, unit, scratch);
    std::memcpy(a, t, n * sizeof(NN_DIGIT));
    SecureWipe(powers, sizeof(powers));
    SecureWipe(t, sizeof(t));
    SecureWipe(scratch, sizeof(scratch));
}

}  // namespace pavlet::crypto
