#pragma once

// The frames of the request/answer protocol, and the steps that pack and unpack their bodies, shared by both ends.
//
// A request is a 12-byte head, its extension bytes and its body; an answer a 16-byte head and its body. Everything is
// little-endian and byte-packed. Only the body is compressed (zlib, before encryption) and enciphered, by one of four
// codes in bits 5-7 of the flags: none, the connection's session cipher, Blowfish or the DES family under keys that
// both ends were given. Every length is 16 bits: no step produces a body above 65,535 bytes.

#include <cstddef>

#include "pavlet/platform/system.h"

class TBlowfish;
class TCipherRender;
class TDes;
class THashRender;

#pragma pack(push, 1)
struct tagSKEPREQHEAD {
    BYTE m_cFlags;      // bits 0-3 protocol version, bit 4 compressed, bits 5-7 encryption code
    DWORD m_dwReqID;    // the client's request id, copied into the answer
    BYTE m_cExtLen;     // extension bytes between the head and the body
    WORD m_wPackedLen;  // the body on the wire; after unpacking, the unpacked length
    WORD m_wRawLen;     // the plain body
    WORD m_wFuncID;     // the host's function code
};

struct tagSKEPANSHEAD {
    DWORD m_dwTag;      // VORA_ANSWER_TAG
    BYTE m_cFlags;      // as in the request; the version is the server's
    DWORD m_dwReqID;    // the request answered, 0 for a push
    BYTE m_cReserved;   // 0
    WORD m_wAnsCode;    // the server host's answer code
    WORD m_wPackedLen;  // the body on the wire
    WORD m_wRawLen;     // the plain body
};
#pragma pack(pop)

static_assert(sizeof(tagSKEPREQHEAD) == 12 && offsetof(tagSKEPREQHEAD, m_wPackedLen) == 6);
static_assert(sizeof(tagSKEPANSHEAD) == 16 && offsetof(tagSKEPANSHEAD, m_wPackedLen) == 12);

inline constexpr DWORD VORA_ANSWER_TAG = 0x0074CBB1;
inline constexpr BYTE VORA_ENCRYPT_NONE = 0;
inline constexpr BYTE VORA_ENCRYPT_SESSION = 1;
inline constexpr BYTE VORA_ENCRYPT_BLOWFISH = 2;
inline constexpr BYTE VORA_ENCRYPT_DES3 = 3;

namespace pavlet::wire {

inline constexpr DWORD kRequestHead = sizeof(tagSKEPREQHEAD);
inline constexpr DWORD kAnswerHead = sizeof(tagSKEPANSHEAD);
inline constexpr DWORD kMaxBody = 0xFFFF;
// The scratch of every packing thread, and the most that one decompression may give.
inline constexpr DWORD kScratchSize = 131072;
// Room for the largest digest of the selector.
inline constexpr DWORD kMaxDigest = 64;
inline constexpr BYTE kCompressedFlag = 0x10;
inline constexpr DWORD kBlowfishBlock = 8;
inline constexpr DWORD kDesBlock = 48;

constexpr int EncryptionCode(BYTE flags) {
    return flags >> 5;
}
constexpr bool IsCompressed(BYTE flags) {
    return (flags & kCompressedFlag) != 0;
}
constexpr BYTE MakeFlags(int code, bool compressed, int version) {
    return static_cast<BYTE>(code << 5 | (compressed ? kCompressedFlag : 0) | (version & 15));
}

// The size of the frame at data: the head's size while fewer bytes are there, else head, extension and body.
PAVLET_INTERNAL_API DWORD RequestFrameSize(const void* data, DWORD available);
PAVLET_INTERNAL_API DWORD AnswerFrameSize(const void* data, DWORD available);

// Mode 0 never compresses, mode 1 from the minimum size on, any other mode always.
constexpr bool ShouldCompress(DWORD mode, DWORD minSize, DWORD length) {
    return mode != 0 && (mode != 1 || length >= minSize);
}

// Each step works on the body in place and gives its new length, or -1 when it fails or its result would need more
// than room bytes (checked before the body is written). The scratch holds kScratchSize bytes.
PAVLET_INTERNAL_API long CompressBody(BYTE* body, DWORD length, DWORD room, BYTE* scratch);
PAVLET_INTERNAL_API long DecompressBody(BYTE* body, DWORD length, DWORD room, BYTE* scratch);

// Rounds the length up to the block and zeroes the padding, so that no earlier bytes of the buffer leave with it.
PAVLET_INTERNAL_API long PadBody(BYTE* body, DWORD length, DWORD room, DWORD block);

// The session body: Encrypt(P | digest(P)) | digest(cipher text), each digest present when its flag is on. The digest
// object may be null only when both flags are off. Decryption gives the plain length without digests, or -1 when a
// digest differs, a part is too short or the cipher refuses.
struct SessionDigests {
    bool ofPlain;
    bool ofCipher;
};
PAVLET_INTERNAL_API long SessionEncrypt(TCipherRender& cipher, THashRender* digest, SessionDigests digests, BYTE* body,
                                        DWORD length, DWORD room);
PAVLET_INTERNAL_API long SessionDecrypt(TCipherRender& cipher, THashRender* digest, SessionDigests digests, BYTE* body,
                                        DWORD length);

// The keys that the encryption codes use. A null cipher object means that its key was never set (or, for the session
// cipher, that the connection has no session key); the DES object is called under its lock when one is given.
struct BodyKeys {
    TBlowfish* blowfish = nullptr;
    TDes* des = nullptr;
    CRITICAL_SECTION* desLock = nullptr;
    TCipherRender* session = nullptr;
    THashRender* digest = nullptr;
    SessionDigests digests{true, false};
};

// Packs a plain body: compresses it when asked, then enciphers it by the code. Codes 2 and 3 round the length up to
// their blocks. The new length, or -1 (an invalid code, a missing key, a refusal or a body beyond room).
PAVLET_INTERNAL_API long PackBody(BYTE* body, DWORD length, DWORD room, bool compress, int code, const BodyKeys& keys,
                                  BYTE* scratch);
// Undoes PackBody: deciphers, then decompresses when the flag says so. For uncompressed bodies of codes 2 and 3 the
// padded length stays.
PAVLET_INTERNAL_API long UnpackBody(BYTE* body, DWORD length, DWORD room, bool compressed, int code,
                                    const BodyKeys& keys, BYTE* scratch);

}  // namespace pavlet::wire
