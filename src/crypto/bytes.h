#pragma once

// Word loads and stores in a stated byte order, for the block functions. They compile to single moves (and a byte
// swap) on every target, and read unaligned memory safely.

#include <cstdint>
#include <cstring>

namespace pavlet::crypto {

inline uint32_t Swap32(uint32_t v) {
    return __builtin_bswap32(v);
}
inline uint64_t Swap64(uint64_t v) {
    return __builtin_bswap64(v);
}

inline uint32_t LoadLe32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint32_t LoadBe32(const unsigned char* p) {
    return Swap32(LoadLe32(p));
}
inline uint64_t LoadBe64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return Swap64(v);
}
inline uint16_t LoadLe16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline void StoreLe32(unsigned char* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
inline void StoreBe32(unsigned char* p, uint32_t v) {
    StoreLe32(p, Swap32(v));
}
inline void StoreBe64(unsigned char* p, uint64_t v) {
    v = Swap64(v);
    std::memcpy(p, &v, 8);
}
inline void StoreLe16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline uint32_t Rotl32(uint32_t v, unsigned n) {
    n &= 31;
    return (v << n) | (v >> ((32 - n) & 31));
}
inline uint32_t Rotr32(uint32_t v, unsigned n) {
    n &= 31;
    return (v >> n) | (v << ((32 - n) & 31));
}
inline uint16_t Rotl16(uint16_t v, unsigned n) {
    return static_cast<uint16_t>((v << n) | (v >> (16 - n)));
}
inline uint16_t Rotr16(uint16_t v, unsigned n) {
    return static_cast<uint16_t>((v >> n) | (v << (16 - n)));
}

}  // namespace pavlet::crypto
