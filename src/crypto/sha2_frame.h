#pragma once

// The message framing that SHA-256 and SHA-512 share. Each Update starts afresh: it loads the initial state, digests
// the whole blocks and keeps the rest; Final pads a copy with 0x80, zeros and the bit count in the block's last
// 2 * sizeof(Word) bytes, and writes the first words of the state big-endian.

#include <cstring>

#include "crypto/bytes.h"
#include "crypto/secure.h"
#include "pavlet/platform/system.h"

namespace pavlet::crypto {

inline void StoreBe(unsigned char* p, uint32_t v) {
    StoreBe32(p, v);
}
inline void StoreBe(unsigned char* p, uint64_t v) {
    StoreBe64(p, v);
}

template <class Context, class Word, void (*Compress)(Word*, const unsigned char*, size_t)>
struct Sha2Frame {
    static constexpr UINT kBlock = sizeof(Context::block);
    static constexpr UINT kCountBytes = 2 * sizeof(Word);

    static void Start(Context& context, const Word* initial, const void* data, UINT length) {
        std::memcpy(context.state, initial, sizeof(context.state));
        const auto* bytes = static_cast<const unsigned char*>(data);
        if (!bytes) length = 0;
        context.bitCount = uint64_t{length} * 8;
        Compress(context.state, bytes, length / kBlock);
        if (length % kBlock) std::memcpy(context.block, bytes + length / kBlock * kBlock, length % kBlock);
    }

    // The held bytes are those beyond the whole blocks, so the bit count says how many there are.
    static void Finish(const Context& context, void* out, UINT digestBytes) {
        Context last = context;
        WipeOnExit<Context> wipe(last);
        const UINT held = static_cast<UINT>((last.bitCount / 8) % kBlock);
        last.block[held] = 0x80;
        std::memset(last.block + held + 1, 0, kBlock - held - 1);
        if (held >= kBlock - kCountBytes) {
            Compress(last.state, last.block, 1);
            std::memset(last.block, 0, kBlock);
        }
        // Lengths below 2^32 bytes: only the count's low 64 bits can be nonzero.
        StoreBe64(last.block + kBlock - 8, last.bitCount);
        Compress(last.state, last.block, 1);
        auto* digest = static_cast<unsigned char*>(out);
        for (UINT i = 0; i < digestBytes / sizeof(Word); ++i) StoreBe(digest + sizeof(Word) * i, last.state[i]);
    }
};

}  // namespace pavlet::crypto
