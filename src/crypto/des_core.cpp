/*
 * Implements DES with tables worked out at compile time from the standard's own. DesBuildSchedule
 * turns a key into two words for each round, and DesPass runs a block through the sixteen rounds
 * with them. The two share one layout: both halves stay rotated left by one bit during the rounds,
 * and the key words are packed so that each 6-bit group meets its S-box input. A change to the
 * packing, the rotation or the SP tables therefore needs the others changed as well.
 */
#include "crypto/des_core.h"

#include "crypto/bytes.h"

namespace pavlet::crypto {

namespace {

// The eight S-boxes of the standard, each four rows of sixteen.
constexpr unsigned char kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8, 14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0, 5, 10, 3,  13, 4,  7, 15, 2,  8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0,  14, 7, 11, 10, 4,  13, 1, 5, 8, 12, 6,  9,  3, 2, 15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0, 8, 13, 3,  12, 9, 7, 5, 10, 6, 1, 13, 0,  11, 7, 4, 9, 1,  10, 14, 3, 5, 12, 2,  15, 8, 6,
     1, 4,  11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5,  9, 2, 6,  11, 13, 8, 1, 4, 10, 7,  9,  5, 0, 15, 14, 2,  3, 12},
    {13, 2,  8, 4, 6, 15, 11, 1, 10, 9, 3,  14, 5,  0, 12, 7, 1, 15, 13, 8, 10, 3,  7, 4,  12, 5,  6, 11, 0, 14, 9, 2,
     7,  11, 4, 1, 9, 12, 14, 2, 0,  6, 10, 13, 15, 3, 5,  8, 2, 1,  14, 7, 4,  10, 8, 13, 15, 12, 9, 0,  3, 5,  6, 11},
};

// The permutation P after the S-boxes: output bit i (from 1, most significant first) is input bit kP[i - 1].
constexpr unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                  2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// The first 28 entries fill C and the other 28 fill D. Bits 8, 16 and so on up to 64 do not occur,
// so the lowest bit of each key byte has no effect.
constexpr unsigned char kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                                    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                                    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// The first 24 entries pick from C (1-28) and the last 24 from D (29-56); eight of the 56 bits are
// left out in each round.
constexpr unsigned char kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The rotations add up to 28, so C and D are back at their starting values after the last round.
constexpr unsigned char kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Collects the values of a row as bits of a mask. A duplicate leaves a bit clear and a value above
// 15 sets one beyond 0xffff, so either fails; two values exchanged within a row go unnoticed.
constexpr bool SBoxRowsArePermutations() {
    for (const auto& box : kSBoxes) {
        for (int row = 0; row < 4; ++row) {
            unsigned seen = 0;
            for (int column = 0; column < 16; ++column) seen |= 1u << box[16 * row + column];
            if (seen != 0xffff) return false;
        }
    }
    return true;
}
static_assert(SBoxRowsArePermutations(), "every row of an S-box holds each of 0-15 once");

// SP tables: for S-box b and a 6-bit input, the box's output moved through P, then rotated left by one bit, since the
// rounds keep both halves rotated that way so that each 6-bit group of the expansion lies in one byte.
struct SpTables {
    uint32_t table[8][64];
};

constexpr SpTables BuildSpTables() {
    SpTables sp{};
    for (int box = 0; box < 8; ++box) {
        for (int input = 0; input < 64; ++input) {
            // The outer two bits of the input choose the row and the middle four the column. For
            // box 0 and input 27 (011011) that is row 1, column 13, which holds 5.
            const int row = ((input >> 4) & 2) | (input & 1);
            const int column = (input >> 1) & 15;
            // Box 0 supplies the top four bits of the word and box 7 the lowest, so the 5 of the
            // example becomes 0x50000000.
            const uint32_t nibble = uint32_t{kSBoxes[box][16 * row + column]} << (28 - 4 * box);
            uint32_t permuted = 0;
            for (int bit = 0; bit < 32; ++bit) {
                if (nibble & (0x80000000u >> (kP[bit] - 1))) permuted |= 0x80000000u >> bit;
            }
            // In the example P moves the two set bits to 0x00008002, and the rotation gives
            // 0x00010004.
            sp.table[box][input] = (permuted << 1) | (permuted >> 31);
        }
    }
    return sp;
}

constexpr SpTables kSp = BuildSpTables();

// Needs half already rotated left by one. Each byte of odd then has the input of box 0, 2, 4 or 6
// in its low six bits, and each byte of even that of box 1, 3, 5 or 7. The expansion's repeated
// edge bits come from reading the same word at two offsets.
inline uint32_t Feistel(uint32_t half, const uint32_t* key) {
    const uint32_t odd = Rotr32(half, 4) ^ key[0];
    const uint32_t even = half ^ key[1];
    // The boxes' outputs occupy separate bits after P, so OR is enough to join them.
    return kSp.table[6][odd & 0x3f] | kSp.table[4][(odd >> 8) & 0x3f] | kSp.table[2][(odd >> 16) & 0x3f] |
           kSp.table[0][(odd >> 24) & 0x3f] | kSp.table[7][even & 0x3f] | kSp.table[5][(even >> 8) & 0x3f] |
           kSp.table[3][(even >> 16) & 0x3f] | kSp.table[1][(even >> 24) & 0x3f];
}

// Exchanges the bits of `a >> shift` and `b` selected by the mask.
inline void SwapBits(uint32_t& a, uint32_t& b, unsigned shift, uint32_t mask) {
    // Bits outside the mask stay as they are. With a = 0x12, b = 0x34, shift 4 and mask 0x0f, t is
    // 5, and the result is a = 0x42 and b = 0x31.
    const uint32_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

}  // namespace

void DesBuildSchedule(const unsigned char key[8], bool decrypt, uint32_t schedule[kDesScheduleWords]) {
    // Bits count from 1 at the top of the first byte, as in the tables: bit 57 is the highest bit
    // of key[7].
    auto keyBit = [key](int bit) { return (key[(bit - 1) / 8] >> (7 - (bit - 1) % 8)) & 1; };
    uint32_t c = 0, d = 0;  // 28 bits each
    for (int i = 0; i < 28; ++i) {
        c = c << 1 | static_cast<uint32_t>(keyBit(kPc1[i]));
        d = d << 1 | static_cast<uint32_t>(keyBit(kPc1[28 + i]));
    }
    for (int round = 0; round < 16; ++round) {
        for (int r = 0; r < kRotations[round]; ++r) {
            // C and D are 28-bit rings: the bit that leaves at the top comes back at the bottom,
            // and the mask clears its old place.
            c = ((c << 1) | (c >> 27)) & 0x0fffffff;
            d = ((d << 1) | (d >> 27)) & 0x0fffffff;
        }
        // Bit b of C||D (from 1, most significant first).
        auto cdBit = [c, d](int b) { return b <= 28 ? (c >> (28 - b)) & 1 : (d >> (56 - b)) & 1; };
        uint32_t groups[8] = {};
        for (int i = 0; i < 48; ++i) groups[i / 6] = groups[i / 6] << 1 | cdBit(kPc2[i]);
        // Decryption is the same cipher with the round keys in reverse, so round 0 goes to slot
        // 15, words 30 and 31. DesPass then needs no direction.
        const int slot = decrypt ? 15 - round : round;
        // The groups for boxes 0, 2, 4 and 6 go into the first word and the others into the
        // second, one to a byte, as Feistel reads them.
        schedule[2 * slot] = groups[0] << 24 | groups[2] << 16 | groups[4] << 8 | groups[6];
        schedule[2 * slot + 1] = groups[1] << 24 | groups[3] << 16 | groups[5] << 8 | groups[7];
    }
}

void DesPass(uint32_t& left, uint32_t& right, const uint32_t schedule[kDesScheduleWords]) {
    uint32_t l = left, r = right;
    SwapBits(l, r, 4, 0x0f0f0f0f);
    SwapBits(l, r, 16, 0x0000ffff);
    SwapBits(r, l, 2, 0x33333333);
    SwapBits(r, l, 8, 0x00ff00ff);
    // Joins the last exchange of the initial permutation, between neighbouring bits, with the
    // rotation that Feistel needs: r is rotated first so that the bits to be exchanged line up
    // under one mask, and l follows afterwards.
    r = Rotl32(r, 1);
    uint32_t t = (l ^ r) & 0xaaaaaaaa;
    l ^= t;
    r ^= t;
    l = Rotl32(l, 1);

    const uint32_t* key = schedule;
    // Each turn does two rounds and uses four key words. Updating l and r by turns replaces the
    // exchange of halves after each round.
    for (int round = 0; round < 8; ++round, key += 4) {
        l ^= Feistel(r, key);
        r ^= Feistel(l, key + 2);
    }

    // Undoes the opening steps in reverse order with l and r in exchanged roles, because DES ends
    // with its halves crossed. For the same reason r is returned as the left word.
    r = Rotr32(r, 1);
    t = (l ^ r) & 0xaaaaaaaa;
    l ^= t;
    r ^= t;
    l = Rotr32(l, 1);
    SwapBits(l, r, 8, 0x00ff00ff);
    SwapBits(l, r, 2, 0x33333333);
    SwapBits(r, l, 16, 0x0000ffff);
    SwapBits(r, l, 4, 0x0f0f0f0f);
    left = r;
    right = l;
}

}  // namespace pavlet::crypto
