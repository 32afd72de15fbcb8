/*
 * Runs the MD5 compression over whole 64-byte blocks and updates the four-word state in place. A
 * single template holds the steps, and its flag selects only how the sixteen input words are read,
 * so the little-endian and big-endian entry points cannot drift apart. Padding and length counting
 * are left to the caller, and a count of zero leaves the state as it was.
 */
#include "crypto/md5_core.h"

namespace pavlet::crypto {

namespace {

// Bitwise choice: where a bit of b is set the result takes c, otherwise d. The XOR form needs no
// complement of b.
struct F {
    static uint32_t Mix(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
};
// The same choice with d as the selector: a set bit takes b, a clear one takes c.
struct G {
    static uint32_t Mix(uint32_t b, uint32_t c, uint32_t d) { return c ^ (d & (b ^ c)); }
};
struct H {
    static uint32_t Mix(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
};
struct I {
    static uint32_t Mix(uint32_t b, uint32_t c, uint32_t d) { return c ^ (b | ~d); }
};

// One step changes only `a`; the caller passes the four variables in rotated order instead of
// moving their values. The mixing function is a template argument, so it is chosen at compile
// time. Sums wrap modulo 2^32, as MD5 requires.
template <class Function>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t input, unsigned shift) {
    a = Rotl32(a + Function::Mix(b, c, d) + input, shift) + b;
}

// The 64 steps written out, with the sine constants (the integer part of 2^32 * |sin(i + 1)|) and the shifts in place.
template <bool BigEndian>
void Compress(uint32_t state[4], const unsigned char* blocks, size_t count) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; --count, blocks += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; ++i) x[i] = BigEndian ? LoadBe32(blocks + 4 * i) : LoadLe32(blocks + 4 * i);
        // The values from before the block are added back after the last step. Without that the
        // steps could be run backwards, and the compression would be invertible.
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        // First round: the words are taken in order, with shifts 7, 12, 17 and 22. Each step reads
        // the result of the one before, so the order is fixed, and after four steps the variables
        // are back in their first roles.
        Step<F>(a, b, c, d, x[0] + 0xd76aa478u, 7);
        Step<F>(d, a, b, c, x[1] + 0xe8c7b756u, 12);
        Step<F>(c, d, a, b, x[2] + 0x242070dbu, 17);
        Step<F>(b, c, d, a, x[3] + 0xc1bdceeeu, 22);
        Step<F>(a, b, c, d, x[4] + 0xf57c0fafu, 7);
        Step<F>(d, a, b, c, x[5] + 0x4787c62au, 12);
        Step<F>(c, d, a, b, x[6] + 0xa8304613u, 17);
        Step<F>(b, c, d, a, x[7] + 0xfd469501u, 22);
        Step<F>(a, b, c, d, x[8] + 0x698098d8u, 7);
        Step<F>(d, a, b, c, x[9] + 0x8b44f7afu, 12);
        Step<F>(c, d, a, b, x[10] + 0xffff5bb1u, 17);
        Step<F>(b, c, d, a, x[11] + 0x895cd7beu, 22);
        Step<F>(a, b, c, d, x[12] + 0x6b901122u, 7);
        Step<F>(d, a, b, c, x[13] + 0xfd987193u, 12);
        Step<F>(c, d, a, b, x[14] + 0xa679438eu, 17);
        Step<F>(b, c, d, a, x[15] + 0x49b40821u, 22);
        // Second round: the word index starts at 1 and moves on by 5 modulo 16, so 1, 6, 11 is
        // followed by 0.
        Step<G>(a, b, c, d, x[1] + 0xf61e2562u, 5);
        Step<G>(d, a, b, c, x[6] + 0xc040b340u, 9);
        Step<G>(c, d, a, b, x[11] + 0x265e5a51u, 14);
        Step<G>(b, c, d, a, x[0] + 0xe9b6c7aau, 20);
        Step<G>(a, b, c, d, x[5] + 0xd62f105du, 5);
        Step<G>(d, a, b, c, x[10] + 0x02441453u, 9);
        Step<G>(c, d, a, b, x[15] + 0xd8a1e681u, 14);
        Step<G>(b, c, d, a, x[4] + 0xe7d3fbc8u, 20);
        Step<G>(a, b, c, d, x[9] + 0x21e1cde6u, 5);
        Step<G>(d, a, b, c, x[14] + 0xc33707d6u, 9);
        Step<G>(c, d, a, b, x[3] + 0xf4d50d87u, 14);
        Step<G>(b, c, d, a, x[8] + 0x455a14edu, 20);
        Step<G>(a, b, c, d, x[13] + 0xa9e3e905u, 5);
        Step<G>(d, a, b, c, x[2] + 0xfcefa3f8u, 9);
        Step<G>(c, d, a, b, x[7] + 0x676f02d9u, 14);
        Step<G>(b, c, d, a, x[12] + 0x8d2a4c8au, 20);
        // Third round: the index starts at 5 and moves on by 3 modulo 16, so 14 is followed by 1.
        Step<H>(a, b, c, d, x[5] + 0xfffa3942u, 4);
        Step<H>(d, a, b, c, x[8] + 0x8771f681u, 11);
        Step<H>(c, d, a, b, x[11] + 0x6d9d6122u, 16);
        Step<H>(b, c, d, a, x[14] + 0xfde5380cu, 23);
        Step<H>(a, b, c, d, x[1] + 0xa4beea44u, 4);
        Step<H>(d, a, b, c, x[4] + 0x4bdecfa9u, 11);
        Step<H>(c, d, a, b, x[7] + 0xf6bb4b60u, 16);
        Step<H>(b, c, d, a, x[10] + 0xbebfbc70u, 23);
        Step<H>(a, b, c, d, x[13] + 0x289b7ec6u, 4);
        Step<H>(d, a, b, c, x[0] + 0xeaa127fau, 11);
        Step<H>(c, d, a, b, x[3] + 0xd4ef3085u, 16);
        Step<H>(b, c, d, a, x[6] + 0x04881d05u, 23);
        Step<H>(a, b, c, d, x[9] + 0xd9d4d039u, 4);
        Step<H>(d, a, b, c, x[12] + 0xe6db99e5u, 11);
        Step<H>(c, d, a, b, x[15] + 0x1fa27cf8u, 16);
        Step<H>(b, c, d, a, x[2] + 0xc4ac5665u, 23);
        // Fourth round: the index starts at 0 and moves on by 7 modulo 16, so 14 is followed by 5.
        Step<I>(a, b, c, d, x[0] + 0xf4292244u, 6);
        Step<I>(d, a, b, c, x[7] + 0x432aff97u, 10);
        Step<I>(c, d, a, b, x[14] + 0xab9423a7u, 15);
        Step<I>(b, c, d, a, x[5] + 0xfc93a039u, 21);
        Step<I>(a, b, c, d, x[12] + 0x655b59c3u, 6);
        Step<I>(d, a, b, c, x[3] + 0x8f0ccc92u, 10);
        Step<I>(c, d, a, b, x[10] + 0xffeff47du, 15);
        Step<I>(b, c, d, a, x[1] + 0x85845dd1u, 21);
        Step<I>(a, b, c, d, x[8] + 0x6fa87e4fu, 6);
        Step<I>(d, a, b, c, x[15] + 0xfe2ce6e0u, 10);
        Step<I>(c, d, a, b, x[6] + 0xa3014314u, 15);
        Step<I>(b, c, d, a, x[13] + 0x4e0811a1u, 21);
        Step<I>(a, b, c, d, x[4] + 0xf7537e82u, 6);
        Step<I>(d, a, b, c, x[11] + 0xbd3af235u, 10);
        Step<I>(c, d, a, b, x[2] + 0x2ad7d2bbu, 15);
        Step<I>(b, c, d, a, x[9] + 0xeb86d391u, 21);
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

}  // namespace

void Md5CompressLe(uint32_t state[4], const unsigned char* blocks, size_t count) {
    Compress<false>(state, blocks, count);
}
// For the same bytes this gives another digest than the little-endian form: the bytes 01 00 00 00
// load as 0x01000000 here and as 1 there.
void Md5CompressBe(uint32_t state[4], const unsigned char* blocks, size_t count) {
    Compress<true>(state, blocks, count);
}

}  // namespace pavlet::crypto
