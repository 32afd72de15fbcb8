/*
 * Enciphers and deciphers with RC2 in blocks of 8 bytes. The constructor expands the key once into
 * 64 words of 16 bits, which both directions then only read, encryption from the first word up and
 * decryption from the last word down. Buffer calls go through the ECB helper, whose callback takes
 * four blocks at a time and the rest singly. The same templates with one lane serve the
 * single-block calls, so both paths give equal results.
 */
#include <cstring>

#include "crypto/bytes.h"
#include "crypto/ecb_buffer.h"
#include "crypto/secure.h"
#include "pavlet/crypto/cipher.h"

namespace pavlet::crypto {

namespace {

// The key-expansion permutation of RC2's definition, built from the digits of pi.
constexpr unsigned char kPiTable[256] = {
    0xd9, 0x78, 0xf9, 0xc4, 0x19, 0xdd, 0xb5, 0xed, 0x28, 0xe9, 0xfd, 0x79, 0x4a, 0xa0, 0xd8, 0x9d, 0xc6, 0x7e, 0x37,
    0x83, 0x2b, 0x76, 0x53, 0x8e, 0x62, 0x4c, 0x64, 0x88, 0x44, 0x8b, 0xfb, 0xa2, 0x17, 0x9a, 0x59, 0xf5, 0x87, 0xb3,
    0x4f, 0x13, 0x61, 0x45, 0x6d, 0x8d, 0x09, 0x81, 0x7d, 0x32, 0xbd, 0x8f, 0x40, 0xeb, 0x86, 0xb7, 0x7b, 0x0b, 0xf0,
    0x95, 0x21, 0x22, 0x5c, 0x6b, 0x4e, 0x82, 0x54, 0xd6, 0x65, 0x93, 0xce, 0x60, 0xb2, 0x1c, 0x73, 0x56, 0xc0, 0x14,
    0xa7, 0x8c, 0xf1, 0xdc, 0x12, 0x75, 0xca, 0x1f, 0x3b, 0xbe, 0xe4, 0xd1, 0x42, 0x3d, 0xd4, 0x30, 0xa3, 0x3c, 0xb6,
    0x26, 0x6f, 0xbf, 0x0e, 0xda, 0x46, 0x69, 0x07, 0x57, 0x27, 0xf2, 0x1d, 0x9b, 0xbc, 0x94, 0x43, 0x03, 0xf8, 0x11,
    0xc7, 0xf6, 0x90, 0xef, 0x3e, 0xe7, 0x06, 0xc3, 0xd5, 0x2f, 0xc8, 0x66, 0x1e, 0xd7, 0x08, 0xe8, 0xea, 0xde, 0x80,
    0x52, 0xee, 0xf7, 0x84, 0xaa, 0x72, 0xac, 0x35, 0x4d, 0x6a, 0x2a, 0x96, 0x1a, 0xd2, 0x71, 0x5a, 0x15, 0x49, 0x74,
    0x4b, 0x9f, 0xd0, 0x5e, 0x04, 0x18, 0xa4, 0xec, 0xc2, 0xe0, 0x41, 0x6e, 0x0f, 0x51, 0xcb, 0xcc, 0x24, 0x91, 0xaf,
    0x50, 0xa1, 0xf4, 0x70, 0x39, 0x99, 0x7c, 0x3a, 0x85, 0x23, 0xb8, 0xb4, 0x7a, 0xfc, 0x02, 0x36, 0x5b, 0x25, 0x55,
    0x97, 0x31, 0x2d, 0x5d, 0xfa, 0x98, 0xe3, 0x8a, 0x92, 0xae, 0x05, 0xdf, 0x29, 0x10, 0x67, 0x6c, 0xba, 0xc9, 0xd3,
    0x00, 0xe6, 0xcf, 0xe1, 0x9e, 0xa8, 0x2c, 0x63, 0x16, 0x01, 0x3f, 0x58, 0xe2, 0x89, 0xa9, 0x0d, 0x38, 0x34, 0x1b,
    0xab, 0x33, 0xff, 0xb0, 0xbb, 0x48, 0x0c, 0x5f, 0xb9, 0xb1, 0xcd, 0x2e, 0xc5, 0xf3, 0xdb, 0x47, 0xe5, 0xa5, 0x9c,
    0x77, 0x0a, 0xa6, 0x20, 0x68, 0xfe, 0x7f, 0xc1, 0xad,
};

// Evaluated at compile time: 256 entries without a repeat must cover each byte value, so a
// mistyped entry that repeats another stops the build.
constexpr bool IsPermutation(const unsigned char (&table)[256]) {
    bool seen[256] = {};
    for (unsigned char value : table) {
        if (seen[value]) return false;
        seen[value] = true;
    }
    return true;
}
static_assert(IsPermutation(kPiTable), "the table holds each byte value once");

// Several blocks go through the rounds side by side: their words do not depend on each other, so the processor
// overlaps the chains of additions and rotations.
constexpr UINT kLanes = 4;

template <UINT Lanes>
void Load(const unsigned char* in, uint16_t (&r)[Lanes][4]) {
    for (UINT b = 0; b < Lanes; ++b) {
        for (int i = 0; i < 4; ++i) r[b][i] = LoadLe16(in + 8 * b + 2 * i);
    }
}

template <UINT Lanes>
void Store(const uint16_t (&r)[Lanes][4], unsigned char* out) {
    for (UINT b = 0; b < Lanes; ++b) {
        for (int i = 0; i < 4; ++i) StoreLe16(out + 8 * b + 2 * i, r[b][i]);
    }
}

// All lanes are loaded before any is stored, so `out` may be the same buffer as `in`.
template <UINT Lanes>
void EncryptLanes(const uint16_t* k, const unsigned char* in, unsigned char* out) {
    uint16_t r[Lanes][4];
    Load<Lanes>(in, r);
    // `j` is the first of the four subkeys that a mixing round uses. Each line uses the words just
    // changed above it, so the four cannot be reordered. The first word of the three selects, bit
    // by bit, between the other two: set bits of x[3] take x[2], clear ones take x[1].
    auto mix = [&](int j) {
        for (UINT b = 0; b < Lanes; ++b) {
            uint16_t* x = r[b];
            x[0] = Rotl16(static_cast<uint16_t>(x[0] + k[j] + (x[3] & x[2]) + (~x[3] & x[1])), 1);
            x[1] = Rotl16(static_cast<uint16_t>(x[1] + k[j + 1] + (x[0] & x[3]) + (~x[0] & x[2])), 2);
            x[2] = Rotl16(static_cast<uint16_t>(x[2] + k[j + 2] + (x[1] & x[0]) + (~x[1] & x[3])), 3);
            x[3] = Rotl16(static_cast<uint16_t>(x[3] + k[j + 3] + (x[2] & x[1]) + (~x[2] & x[0])), 5);
        }
    };
    // Adds a subkey picked by the low six bits of the neighbouring word, which keeps the index
    // within the 64 entries.
    auto mash = [&] {
        for (UINT b = 0; b < Lanes; ++b) {
            uint16_t* x = r[b];
            x[0] = static_cast<uint16_t>(x[0] + k[x[3] & 63]);
            x[1] = static_cast<uint16_t>(x[1] + k[x[0] & 63]);
            x[2] = static_cast<uint16_t>(x[2] + k[x[1] & 63]);
            x[3] = static_cast<uint16_t>(x[3] + k[x[2] & 63]);
        }
    };
    int j = 0;
    // The 5, 6 and 5 mixing rounds use four subkeys each, 64 in all, so `j` runs on across the
    // mashing rounds and must not be reset.
    for (int i = 0; i < 5; ++i, j += 4) mix(j);
    mash();
    for (int i = 0; i < 6; ++i, j += 4) mix(j);
    mash();
    for (int i = 0; i < 5; ++i, j += 4) mix(j);
    Store<Lanes>(r, out);
}

template <UINT Lanes>
void DecryptLanes(const uint16_t* k, const unsigned char* in, unsigned char* out) {
    uint16_t r[Lanes][4];
    Load<Lanes>(in, r);
    // Undoes one mixing round, with `j` as the last of its four subkeys. The words go from x[3]
    // down to x[0], so that each subtraction sees the neighbours as they were when encryption
    // added them; the rotation is undone first because it was applied last.
    auto unmix = [&](int j) {
        for (UINT b = 0; b < Lanes; ++b) {
            uint16_t* x = r[b];
            x[3] = static_cast<uint16_t>(Rotr16(x[3], 5) - k[j] - (x[2] & x[1]) - (~x[2] & x[0]));
            x[2] = static_cast<uint16_t>(Rotr16(x[2], 3) - k[j - 1] - (x[1] & x[0]) - (~x[1] & x[3]));
            x[1] = static_cast<uint16_t>(Rotr16(x[1], 2) - k[j - 2] - (x[0] & x[3]) - (~x[0] & x[2]));
            x[0] = static_cast<uint16_t>(Rotr16(x[0], 1) - k[j - 3] - (x[3] & x[2]) - (~x[3] & x[1]));
        }
    };
    // The index for x[3] comes from x[2], which still has the value it had during encryption;
    // going upwards from x[0] would look up wrong subkeys.
    auto unmash = [&] {
        for (UINT b = 0; b < Lanes; ++b) {
            uint16_t* x = r[b];
            x[3] = static_cast<uint16_t>(x[3] - k[x[2] & 63]);
            x[2] = static_cast<uint16_t>(x[2] - k[x[1] & 63]);
            x[1] = static_cast<uint16_t>(x[1] - k[x[0] & 63]);
            x[0] = static_cast<uint16_t>(x[0] - k[x[3] & 63]);
        }
    };
    int j = 63;
    for (int i = 0; i < 5; ++i, j -= 4) unmix(j);
    unmash();
    for (int i = 0; i < 6; ++i, j -= 4) unmix(j);
    unmash();
    for (int i = 0; i < 5; ++i, j -= 4) unmix(j);
    Store<Lanes>(r, out);
}

// Eleven blocks make two passes of four and three single ones. The lanes never mix, so the
// grouping does not affect the output.
template <bool Encrypt>
bool ProcessBlocks(const uint16_t* k, const unsigned char* in, unsigned char* out, UINT count) {
    for (; count >= kLanes; count -= kLanes, in += 8 * kLanes, out += 8 * kLanes) {
        Encrypt ? EncryptLanes<kLanes>(k, in, out) : DecryptLanes<kLanes>(k, in, out);
    }
    for (; count > 0; --count, in += 8, out += 8) Encrypt ? EncryptLanes<1>(k, in, out) : DecryptLanes<1>(k, in, out);
    return true;
}

}  // namespace

}  // namespace pavlet::crypto

using namespace pavlet::crypto;

TCipherRc2::TCipherRc2(const void* key, int length, int effectiveBits) {
    unsigned char l[128] = {};
    // A missing or empty key counts as a single zero byte, and bytes past 128 are ignored. `t` is
    // at least 1, which keeps l[i - 1] and l[i - t] inside the array.
    const int t = length <= 0 || !key ? 1 : length > 128 ? 128 : length;
    if (key && length > 0) std::memcpy(l, key, t);
    for (int i = t; i < 128; ++i) l[i] = kPiTable[(l[i - 1] + l[i - t]) & 0xff];
    // A value outside 1 to 1024, zero included, selects the full 1024 bits.
    const int bits = effectiveBits < 1 || effectiveBits > 1024 ? 1024 : effectiveBits;
    const int t8 = (bits + 7) / 8;
    // Keeps only the effective bits of the leading byte: 63 bits give t8 = 8 and a mask of 255 >>
    // 1 = 127, applied to l[120].
    const unsigned tm = 255u >> (8 * t8 - bits);
    l[128 - t8] = kPiTable[l[128 - t8] & tm];
    // Rebuilds the lower bytes from the last t8 bytes alone, so the whole schedule depends on no
    // more than the effective bits. It has to run downwards, since each byte needs the one above
    // it. With 1024 bits t8 is 128 and the loop does nothing.
    for (int i = 127 - t8; i >= 0; --i) l[i] = kPiTable[l[i + 1] ^ l[i + t8]];
    // Words are little-endian: l[0] is the low byte of m_aKey[0] and l[1] the high byte.
    for (int i = 0; i < 64; ++i) m_aKey[i] = static_cast<uint16_t>(l[2 * i] | l[2 * i + 1] << 8);
    SecureWipe(l, sizeof(l));
}

TCipherRc2::~TCipherRc2() {
    SecureWipe(m_aKey, sizeof(m_aKey));
}

void TCipherRc2::EncryptBlock(const unsigned char* in, unsigned char* out) {
    EncryptLanes<1>(m_aKey, in, out);
}

void TCipherRc2::DecryptBlock(const unsigned char* in, unsigned char* out) {
    DecryptLanes<1>(m_aKey, in, out);
}

int TCipherRc2::EncryptBuffer(void* input, int length, void* output) {
    return EcbEncryptBuffer(input, length, output, 8, true,
                            [this](const unsigned char* in, unsigned char* out, UINT n) {
                                return ProcessBlocks<true>(m_aKey, in, out, n);
                            });
}

int TCipherRc2::DecryptBuffer(const void* input, int length, void* output) {
    return EcbDecryptBuffer(input, length, output, 8, [this](const unsigned char* in, unsigned char* out, UINT n) {
        return ProcessBlocks<false>(m_aKey, in, out, n);
    });
}
