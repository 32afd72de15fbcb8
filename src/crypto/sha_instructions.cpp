// SHA-1 and SHA-256 on the processor's SHA instructions. The functions that use them are compiled for those
// instructions alone and reached only once the processor has said that it has them.

#include "crypto/sha_instructions.h"

#include <atomic>

#include "crypto/sha2_tables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define PAVLET_SHA_INSTRUCTIONS 1
#endif

namespace pavlet::crypto {
namespace {

#if defined(PAVLET_SHA_INSTRUCTIONS)

// The SHA extensions, with the byte shuffles of SSSE3 and the blends and extractions of SSE4.1 beside them.
bool ProcessorHasShaInstructions() {
    constexpr unsigned kSsse3 = 1u << 9, kSse41 = 1u << 19;  // leaf 1, ECX
    constexpr unsigned kSha = 1u << 29;                      // leaf 7, sub-leaf 0, EBX
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & (kSsse3 | kSse41)) != (kSsse3 | kSse41)) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & kSha) != 0;
}

#define PAV_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline

// One group of four SHA-1 rounds. The message words of group g sit in m[g % 4]; the schedule of the later groups is
// worked out a few groups ahead, as the instructions expect, and e alternates between its two registers.
template <int G>
PAV_SHA_TARGET void Sha1Group(__m128i& abcd, __m128i& e0, __m128i& e1, __m128i (&m)[4]) {
    __m128i& current = G % 2 == 0 ? e0 : e1;
    __m128i& next = G % 2 == 0 ? e1 : e0;
    if (G == 0)
        current = _mm_add_epi32(current, m[0]);
    else
        current = _mm_sha1nexte_epu32(current, m[G % 4]);
    next = abcd;
    if (G >= 3 && G <= 18) m[(G + 1) % 4] = _mm_sha1msg2_epu32(m[(G + 1) % 4], m[G % 4]);
    abcd = _mm_sha1rnds4_epu32(abcd, current, G / 5);
    if (G >= 1 && G <= 16) m[(G + 3) % 4] = _mm_sha1msg1_epu32(m[(G + 3) % 4], m[G % 4]);
    if (G >= 2 && G <= 17) m[(G + 2) % 4] = _mm_xor_si128(m[(G + 2) % 4], m[G % 4]);
}

template <int... G>
PAV_SHA_TARGET void Sha1Groups(__m128i& abcd, __m128i& e0, __m128i& e1, __m128i (&m)[4]) {
    (Sha1Group<G>(abcd, e0, e1, m), ...);
}

__attribute__((target("sha,sse4.1,ssse3"))) void Sha1Blocks(uint32_t state[5], const unsigned char* blocks,
                                                            size_t count, bool bigEndian) {
    // Big-endian words: every byte of the 16 reversed, which also puts the first word in the top lane.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abcdSaved = abcd, eSaved = e0;
        __m128i m[4];
        for (int i = 0; i < 4; ++i) {
            const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i));
            m[i] = bigEndian ? _mm_shuffle_epi8(words, reverse) : _mm_shuffle_epi32(words, 0x1B);
        }
        __m128i e1;
        Sha1Groups<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19>(abcd, e0, e1, m);
        e0 = _mm_sha1nexte_epu32(e0, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

// One group of four SHA-256 rounds, two to an instruction; the schedule as for SHA-1.
template <int G>
PAV_SHA_TARGET void Sha256Group(__m128i& state0, __m128i& state1, __m128i (&m)[4]) {
    __m128i words = _mm_add_epi32(m[G % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256Rounds + 4 * G)));
    state1 = _mm_sha256rnds2_epu32(state1, state0, words);
    if (G >= 3 && G <= 14) {
        const __m128i carried = _mm_alignr_epi8(m[G % 4], m[(G + 3) % 4], 4);
        m[(G + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(m[(G + 1) % 4], carried), m[G % 4]);
    }
    words = _mm_shuffle_epi32(words, 0x0E);
    state0 = _mm_sha256rnds2_epu32(state0, state1, words);
    if (G >= 1 && G <= 12) m[(G + 3) % 4] = _mm_sha256msg1_epu32(m[(G + 3) % 4], m[G % 4]);
}

template <int... G>
PAV_SHA_TARGET void Sha256Groups(__m128i& state0, __m128i& state1, __m128i (&m)[4]) {
    (Sha256Group<G>(state0, state1, m), ...);
}

__attribute__((target("sha,sse4.1,ssse3"))) void Sha256Blocks(uint32_t state[8], const unsigned char* blocks,
                                                              size_t count) {
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The instructions keep the state as the lanes A B E F and C D G H.
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i state0 = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i state1 = _mm_blend_epi16(hgfe, dcba, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i saved0 = state0, saved1 = state1;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), swap);
        Sha256Groups<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>(state0, state1, m);
        state0 = _mm_add_epi32(state0, saved0);
        state1 = _mm_add_epi32(state1, saved1);
    }
    const __m128i feba = _mm_shuffle_epi32(state0, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(state1, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#undef PAV_SHA_TARGET

#else

bool ProcessorHasShaInstructions() {
    return false;
}

#endif

bool Available() {
    static const bool available = ProcessorHasShaInstructions();
    return available;
}

std::atomic<int> g_inUse{-1};  // -1 until first asked: then whether the processor has them

}  // namespace

bool ShaInstructionsInUse() {
    int inUse = g_inUse.load(std::memory_order_relaxed);
    if (inUse < 0) {
        inUse = Available() ? 1 : 0;
        g_inUse.store(inUse, std::memory_order_relaxed);
    }
    return inUse != 0;
}

bool UseShaInstructions(bool use) {
    g_inUse.store(use && Available() ? 1 : 0, std::memory_order_relaxed);
    return ShaInstructionsInUse();
}

#if defined(PAVLET_SHA_INSTRUCTIONS)

void Sha1CompressWithInstructions(uint32_t state[5], const unsigned char* blocks, size_t count, bool bigEndian) {
    if (count > 0) Sha1Blocks(state, blocks, count, bigEndian);
}

void Sha256CompressWithInstructions(uint32_t state[8], const unsigned char* blocks, size_t count) {
    if (count > 0) Sha256Blocks(state, blocks, count);
}

#else

void Sha1CompressWithInstructions(uint32_t*, const unsigned char*, size_t, bool) {}
void Sha256CompressWithInstructions(uint32_t*, const unsigned char*, size_t) {}

#endif

}  // namespace pavlet::crypto
