// Splits a byte stream into request frames as the server's receive path does, and unpacks each by its code.

#include <cstring>
#include <vector>

#include "pavlet/crypto/blowfish.h"
#include "pavlet/crypto/cipher_render.h"
#include "pavlet/crypto/des.h"
#include "pavlet/crypto/hash_render.h"
#include "pavlet/wire/frames.h"

namespace {

// The limit for a whole frame as it arrives and for its head, extension and unpacked body
// together.
constexpr DWORD kReqBufSize = 4096;

// Holds the ciphers and, in `keys`, pointers to its own members. A copied or moved object would
// still point into the old one, so it is built once in place.
struct Keys {
    Keys() : blowfish("fuzz-blowfish", 13), des("fuzz-des", 3) {
        session.SetAlgorithm(9);
        session.SetKey("0123456789abcdef0123456789abcdef", 32);
        digest.SetHashType(7);
        keys.blowfish = &blowfish;
        keys.des = &des;
        keys.session = &session;
        keys.digest = &digest;
        keys.digests = {true, true};
    }
    TBlowfish blowfish;
    TDes des;
    TCipherRender session;
    THashRender digest;
    pavlet::wire::BodyKeys keys;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Keys keys;
    static std::vector<BYTE> scratch(pavlet::wire::kScratchSize);
    std::vector<BYTE> frame(kReqBufSize);
    size_t at = 0;
    while (at < size) {
        const DWORD available = static_cast<DWORD>(size - at);
        // A result of 0 must end the loop, since `at` would never advance. A frame cut off at the
        // end of the input stops it too.
        const DWORD needed = pavlet::wire::RequestFrameSize(data + at, available);
        // The receive path closes the connection here.
        if (needed == 0 || needed > kReqBufSize || needed > available) break;
        std::memcpy(frame.data(), data + at, needed);
        at += needed;
        tagSKEPREQHEAD head;
        std::memcpy(&head, frame.data(), sizeof head);
        const DWORD bodyAt = pavlet::wire::kRequestHead + head.m_cExtLen;
        // `at` is already past this frame, so skipping it goes on with the next. The check also
        // keeps `kReqBufSize - bodyAt` below from wrapping: with bodyAt 100, a raw length of 3996
        // passes and 3997 does not.
        if (bodyAt + head.m_wRawLen > kReqBufSize) continue;
        const long length = pavlet::wire::UnpackBody(
            frame.data() + bodyAt, head.m_wPackedLen, kReqBufSize - bodyAt, pavlet::wire::IsCompressed(head.m_cFlags),
            pavlet::wire::EncryptionCode(head.m_cFlags), keys.keys, scratch.data());
        // Whatever unpacks fits the request buffer.
        if (length >= 0 && bodyAt + static_cast<DWORD>(length) > kReqBufSize) __builtin_trap();
    }
    return 0;
}
