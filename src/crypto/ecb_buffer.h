#pragma once

// The buffer format that every cipher class shares (see pavlet/crypto/cipher.h), over a function that processes a
// run of whole blocks: bool(const unsigned char* in, unsigned char* out, UINT blocks).

#include <cstring>

#include "crypto/bytes.h"
#include "pavlet/platform/system.h"

namespace pavlet::crypto {

template <class Blocks>
int EcbEncryptBuffer(void* input, int length, void* output, UINT blockSize, bool trailerForEmpty, Blocks blocks) {
    if (length < 0 || !input || !output) return 0;
    if (length == 0 && !trailerForEmpty) return 0;
    auto* in = static_cast<unsigned char*>(input);
    auto* out = static_cast<unsigned char*>(output);
    const UINT size = static_cast<UINT>(length);
    const UINT padded = (size + blockSize - 1) / blockSize * blockSize;
    std::memset(in + size, 0, padded - size);
    if (padded && !blocks(in, out, padded / blockSize)) return 0;
    StoreLe32(out + padded, size);
    return static_cast<int>(padded + 4);
}

template <class Blocks>
int EcbDecryptBuffer(const void* input, int length, void* output, UINT blockSize, Blocks blocks) {
    if (length <= 0 || !input) return 0;
    if (length < 4) return -1;
    const auto* in = static_cast<const unsigned char*>(input);
    const auto plain = static_cast<int32_t>(LoadLe32(in + length - 4));
    if (plain < 0) return plain;
    const UINT whole = static_cast<UINT>(length - 4) / blockSize;
    // The trailer may not promise more bytes than the blocks hold: a caller takes that many from the output.
    if (static_cast<UINT>(plain) > whole * blockSize || !output) return -1;
    if (whole && !blocks(in, static_cast<unsigned char*>(output), whole)) return -1;
    return plain;
}

}  // namespace pavlet::crypto
