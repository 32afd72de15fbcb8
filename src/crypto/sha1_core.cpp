/*
 * Runs the SHA-1 compression over whole 64-byte blocks, updating the five state words in place.
 * Each entry point uses the processor's SHA instructions when they are in use and the portable
 * template otherwise. The two entry points differ only in the byte order of the message words; the
 * caller does the padding.
 */
#include "crypto/sha1_core.h"

#include "crypto/bytes.h"
#include "crypto/sha_instructions.h"

namespace pavlet::crypto {

namespace {

// One round with the five working variables named in place: five rounds in a row rotate the names, not the values.
#define PAV_SHA1_ROUND(a, b, c, d, e, f, k, i)     \
    do {                                           \
        e += Rotl32(a, 5) + (f) + (k) + w[(i)&15]; \
        b = Rotl32(b, 30);                         \
    } while (0)

// The schedule kept in a ring of 16 words, each extended just before its round.
#define PAV_SHA1_EXTEND(i) \
    (w[(i)&15] = Rotl32(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))

// After five rounds each name is back in its first position, so a loop can repeat the macro
// without moving values. Each word must be extended before its round reads it.
#define PAV_SHA1_FIVE(f, k, i, extend)                         \
    do {                                                       \
        if (extend) PAV_SHA1_EXTEND(i);                        \
        PAV_SHA1_ROUND(a, b, c, d, e, f(b, c, d), k, i);       \
        if (extend) PAV_SHA1_EXTEND((i) + 1);                  \
        PAV_SHA1_ROUND(e, a, b, c, d, f(a, b, c), k, (i) + 1); \
        if (extend) PAV_SHA1_EXTEND((i) + 2);                  \
        PAV_SHA1_ROUND(d, e, a, b, c, f(e, a, b), k, (i) + 2); \
        if (extend) PAV_SHA1_EXTEND((i) + 3);                  \
        PAV_SHA1_ROUND(c, d, e, a, b, f(d, e, a), k, (i) + 3); \
        if (extend) PAV_SHA1_EXTEND((i) + 4);                  \
        PAV_SHA1_ROUND(b, c, d, e, a, f(c, d, e), k, (i) + 4); \
    } while (0)

// Takes the bit of c where b has a 1 and that of d where it has a 0: 1100, 1010 and 0110 give
// 1010.
inline uint32_t Choose(uint32_t b, uint32_t c, uint32_t d) {
    return d ^ (b & (c ^ d));
}
inline uint32_t Parity(uint32_t b, uint32_t c, uint32_t d) {
    return b ^ c ^ d;
}
// A bit is set when at least two inputs have it: 1100, 1010 and 0110 give 1110.
inline uint32_t Majority(uint32_t b, uint32_t c, uint32_t d) {
    return (b & c) | (d & (b | c));
}

template <bool BigEndian>
void Compress(uint32_t state[5], const unsigned char* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = BigEndian ? LoadBe32(blocks + 4 * i) : LoadLe32(blocks + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (int i = 0; i < 15; i += 5) PAV_SHA1_FIVE(Choose, 0x5a827999, i, false);
        // Rounds 15 to 19 are written out because round 15 still uses a loaded word, while 16 is
        // the first to need an extended one; the macro treats all five alike.
        PAV_SHA1_ROUND(a, b, c, d, e, Choose(b, c, d), 0x5a827999, 15);
        PAV_SHA1_EXTEND(16);
        PAV_SHA1_ROUND(e, a, b, c, d, Choose(a, b, c), 0x5a827999, 16);
        PAV_SHA1_EXTEND(17);
        PAV_SHA1_ROUND(d, e, a, b, c, Choose(e, a, b), 0x5a827999, 17);
        PAV_SHA1_EXTEND(18);
        PAV_SHA1_ROUND(c, d, e, a, b, Choose(d, e, a), 0x5a827999, 18);
        PAV_SHA1_EXTEND(19);
        PAV_SHA1_ROUND(b, c, d, e, a, Choose(c, d, e), 0x5a827999, 19);
        // At i = 20, slot 4 is rebuilt from slots 1, 12, 6 and 4, which hold words 17, 12, 6 and
        // 4.
        for (int i = 20; i < 40; i += 5) PAV_SHA1_FIVE(Parity, 0x6ed9eba1, i, true);
        for (int i = 40; i < 60; i += 5) PAV_SHA1_FIVE(Majority, 0x8f1bbcdc, i, true);
        for (int i = 60; i < 80; i += 5) PAV_SHA1_FIVE(Parity, 0xca62c1d6, i, true);
        // The sum with the old state is what the next block starts from; a count of zero leaves
        // the state unchanged.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

#undef PAV_SHA1_FIVE
#undef PAV_SHA1_EXTEND
#undef PAV_SHA1_ROUND

}  // namespace

void Sha1CompressBe(uint32_t state[5], const unsigned char* blocks, size_t count) {
    if (ShaInstructionsInUse())
        Sha1CompressWithInstructions(state, blocks, count, true);
    else
        Compress<true>(state, blocks, count);
}
void Sha1CompressLe(uint32_t state[5], const unsigned char* blocks, size_t count) {
    if (ShaInstructionsInUse())
        Sha1CompressWithInstructions(state, blocks, count, false);
    else
        Compress<false>(state, blocks, count);
}

}  // namespace pavlet::crypto
