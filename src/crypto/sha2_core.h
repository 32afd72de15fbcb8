#pragma once

// The SHA-2 compression function, for 32-bit words (SHA-224/256) and 64-bit words (SHA-384/512) alike. A traits
// class gives the word type, the number of rounds, the rotation amounts and the round constants.

#include <cstddef>
#include <cstdint>

#include "crypto/bytes.h"

namespace pavlet::crypto {

template <class Word>
inline Word RotateRight(Word x, unsigned n) {
    return (x >> n) | (x << (8 * sizeof(Word) - n));
}

template <class Traits>
struct Sha2Core {
    using Word = typename Traits::Word;

    static Word BigSigma0(Word x) {
        return RotateRight(x, Traits::kBig0[0]) ^ RotateRight(x, Traits::kBig0[1]) ^ RotateRight(x, Traits::kBig0[2]);
    }
    static Word BigSigma1(Word x) {
        return RotateRight(x, Traits::kBig1[0]) ^ RotateRight(x, Traits::kBig1[1]) ^ RotateRight(x, Traits::kBig1[2]);
    }
    static Word SmallSigma0(Word x) {
        return RotateRight(x, Traits::kSmall0[0]) ^ RotateRight(x, Traits::kSmall0[1]) ^ (x >> Traits::kSmall0[2]);
    }
    static Word SmallSigma1(Word x) {
        return RotateRight(x, Traits::kSmall1[0]) ^ RotateRight(x, Traits::kSmall1[1]) ^ (x >> Traits::kSmall1[2]);
    }

// One round with the working variables named in place, so that rounds in a row need no moves between them; the
// schedule lives in a ring of 16 words, each extended just before its round. Every index is a constant.
#define PAV_SHA2_ROUND(a, b, c, d, e, f, g, h, k)                                                    \
    do {                                                                                             \
        const Word t1 = h + BigSigma1(e) + (g ^ (e & (f ^ g))) + Traits::kConstants[i + (k)] + w[k]; \
        d += t1;                                                                                     \
        h = t1 + BigSigma0(a) + ((a & b) | (c & (a | b)));                                           \
    } while (0)
#define PAV_SHA2_EXPAND(k) \
    (w[k] += SmallSigma1(w[((k) + 14) & 15]) + w[((k) + 9) & 15] + SmallSigma0(w[((k) + 1) & 15]))

    // Kept inline, so that the working variables stay in registers rather than behind references.
    template <bool Expand>
    __attribute__((always_inline)) static void Sixteen(Word& a, Word& b, Word& c, Word& d, Word& e, Word& f, Word& g,
                                                       Word& h, Word (&w)[16], int i) {
        if (Expand) PAV_SHA2_EXPAND(0);
        PAV_SHA2_ROUND(a, b, c, d, e, f, g, h, 0);
        if (Expand) PAV_SHA2_EXPAND(1);
        PAV_SHA2_ROUND(h, a, b, c, d, e, f, g, 1);
        if (Expand) PAV_SHA2_EXPAND(2);
        PAV_SHA2_ROUND(g, h, a, b, c, d, e, f, 2);
        if (Expand) PAV_SHA2_EXPAND(3);
        PAV_SHA2_ROUND(f, g, h, a, b, c, d, e, 3);
        if (Expand) PAV_SHA2_EXPAND(4);
        PAV_SHA2_ROUND(e, f, g, h, a, b, c, d, 4);
        if (Expand) PAV_SHA2_EXPAND(5);
        PAV_SHA2_ROUND(d, e, f, g, h, a, b, c, 5);
        if (Expand) PAV_SHA2_EXPAND(6);
        PAV_SHA2_ROUND(c, d, e, f, g, h, a, b, 6);
        if (Expand) PAV_SHA2_EXPAND(7);
        PAV_SHA2_ROUND(b, c, d, e, f, g, h, a, 7);
        if (Expand) PAV_SHA2_EXPAND(8);
        PAV_SHA2_ROUND(a, b, c, d, e, f, g, h, 8);
        if (Expand) PAV_SHA2_EXPAND(9);
        PAV_SHA2_ROUND(h, a, b, c, d, e, f, g, 9);
        if (Expand) PAV_SHA2_EXPAND(10);
        PAV_SHA2_ROUND(g, h, a, b, c, d, e, f, 10);
        if (Expand) PAV_SHA2_EXPAND(11);
        PAV_SHA2_ROUND(f, g, h, a, b, c, d, e, 11);
        if (Expand) PAV_SHA2_EXPAND(12);
        PAV_SHA2_ROUND(e, f, g, h, a, b, c, d, 12);
        if (Expand) PAV_SHA2_EXPAND(13);
        PAV_SHA2_ROUND(d, e, f, g, h, a, b, c, 13);
        if (Expand) PAV_SHA2_EXPAND(14);
        PAV_SHA2_ROUND(c, d, e, f, g, h, a, b, 14);
        if (Expand) PAV_SHA2_EXPAND(15);
        PAV_SHA2_ROUND(b, c, d, e, f, g, h, a, 15);
    }

#undef PAV_SHA2_EXPAND
#undef PAV_SHA2_ROUND

    static void Compress(Word state[8], const unsigned char* blocks, size_t count) {
        for (; count > 0; --count, blocks += 16 * sizeof(Word)) {
            Word w[16];
            for (int i = 0; i < 16; ++i) w[i] = Traits::Load(blocks + sizeof(Word) * i);
            Word a = state[0], b = state[1], c = state[2], d = state[3];
            Word e = state[4], f = state[5], g = state[6], h = state[7];
            Sixteen<false>(a, b, c, d, e, f, g, h, w, 0);
            for (int i = 16; i < Traits::kRounds; i += 16) Sixteen<true>(a, b, c, d, e, f, g, h, w, i);
            state[0] += a;
            state[1] += b;
            state[2] += c;
            state[3] += d;
            state[4] += e;
            state[5] += f;
            state[6] += g;
            state[7] += h;
        }
    }
};

}  // namespace pavlet::crypto
