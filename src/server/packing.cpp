// The server's request unpacker and answer packer over the shared body codec.

#include "pavlet/crypto/cipher_render.h"
#include "pavlet/crypto/hash_render.h"
#include "server/internals.h"

using namespace pavlet;

namespace {

// The fixed keys of encryption codes 2 and 3, when they were set.
wire::BodyKeys FixedKeys(bool blowfish, TBlowfish* cipher, bool des, TDes* desCipher, CRITICAL_SECTION* desLock) {
    wire::BodyKeys keys;
    // A null cipher pointer tells the codec that this key was never set. The pointers are borrowed
    // from the model, and the DES lock travels along because the model has one DES object for its
    // threads.
    keys.blowfish = blowfish ? cipher : nullptr;
    keys.des = des ? desCipher : nullptr;
    keys.desLock = desLock;
    return keys;
}

}  // namespace

// Codes 0, 2 and 3 need no connection; code 1 runs under the connection's lock with its session cipher. -1 when the
// codec refuses, -2 when the connection is gone.
long CIOCPSvrModel::SessionCrypt(tagIOCPBUSINESS* business, bool encrypt, BYTE* body, long length, long room) {
    CIOCPConnect* connect = DbgQueryConnection(business->m_dwLookupID, __FILE__, __LINE__);
    if (!connect) return kErrConnectionGone;
    // Starts as a refusal, so a connection without the session flag, a key slot or a key in that
    // slot fails without a branch of its own.
    long result = -1;
    {
        // The guard's block closes before the reference is released: the lock is reached through
        // the connection, which has to be held until it is unlocked.
        const TAutoLock guard(connect->GetLock());
        ServerKeySlot* slot = Slot(connect->GetConnectNo());
        if ((connect->GetConnFlag() & IOCPCF_SESSIONKEY) && slot && slot->sessionKeyPresent) {
            // Decryption takes no room argument, which is why the unpacker passes 0 for it.
            result = encrypt ? SessionEncryptForClient(connect->GetConnectNo(), body, length, room)
                             : SessionDecryptForClient(connect->GetConnectNo(), body, length);
        }
    }
    DbgReleaseConnection(connect, __FILE__, __LINE__);
    // Folds every negative result into -1, so that a cipher failure is not mistaken for
    // kErrConnectionGone.
    return result < 0 ? -1 : result;
}

// Unpacks in place in the order decrypt, then decompress, the reverse of packing. Returns 1 or one
// of the kErr codes, and the body may already be altered when it fails.
long CIOCPSvrModel::UnpackRequestGeneral(tagIOCPBUSINESS* business, BYTE* scratch) {
    tagSKEPREQHEAD head;
    std::memcpy(&head, business->m_pReqBuf, sizeof head);
    const DWORD bodyAt = wire::kRequestHead + head.m_cExtLen;
    // The raw size has to fit the whole buffer, the packed size just the bytes received. With the
    // body at 20, a packed length of 60 passes when 80 bytes came and fails at 79.
    if (bodyAt + head.m_wRawLen > m_dwReqBufSize || bodyAt + head.m_wPackedLen > business->m_dwReqLen)
        return kErrUnpack;
    BYTE* body = business->m_pReqBuf + bodyAt;
    const int code = wire::EncryptionCode(head.m_cFlags);
    long length = head.m_wPackedLen;
    const wire::BodyKeys keys = FixedKeys(m_bBlowfishKey, m_pBlowfish.get(), m_bDesKey, m_pDes.get(), &m_lockDes);
    if (code == VORA_ENCRYPT_SESSION) {
        length = SessionCrypt(business, false, body, length, 0);
        if (length == kErrConnectionGone) return kErrConnectionGone;
        if (length < 0) return kErrUnpack;
    } else if (code != VORA_ENCRYPT_NONE) {
        length = wire::UnpackBody(body, head.m_wPackedLen, m_dwReqBufSize - bodyAt, false, code, keys, scratch);
        if (length < 0) return kErrUnpack;
    }
    if (wire::IsCompressed(head.m_cFlags)) {
        length = wire::DecompressBody(body, static_cast<DWORD>(length), m_dwReqBufSize - bodyAt, scratch);
        if (length < 0) return kErrUnpack;
    }
    // The handler reads m_wRawLen bytes: more than were unpacked would be bytes of an earlier request.
    if (static_cast<long>(head.m_wRawLen) > length) return kErrUnpack;
    // Stores the unpacked length but keeps the flags and the request id, which PackAnswerGeneral
    // reads from this head later. As the flags still name the encryption, a second call would
    // decrypt plain bytes.
    head.m_wPackedLen = static_cast<WORD>(length);
    std::memcpy(business->m_pReqBuf, &head, sizeof head);
    return 1;
}

long CIOCPSvrModel::PackAnswerGeneral(tagIOCPBUSINESS* business, BYTE* scratch) {
    const bool plain = (business->m_dwFlags & IOCPBF_PLAIN_ANSWER) != 0;
    const bool push = (business->m_dwFlags & IOCPBF_CAST_MASK) != 0;
    tagSKEPREQHEAD request;
    std::memcpy(&request, business->m_pReqBuf, sizeof request);
    const DWORD requestId = push ? 0 : request.m_dwReqID;
    const bool compress = !plain && wire::ShouldCompress(m_dwCompressMode, m_dwMinCompress, business->m_wAnsLength);
    // A plain answer wins over the push rule. A push answers no request, so it gets id 0 and code
    // 2's cipher, while an ordinary answer uses the encryption its request came with.
    const BYTE code = plain  ? VORA_ENCRYPT_NONE
                      : push ? VORA_ENCRYPT_BLOWFISH
                             : static_cast<BYTE>(wire::EncryptionCode(request.m_cFlags));
    return PackAnyAnswer(business, scratch, requestId, compress, code);
}

long CIOCPSvrModel::PackAnyAnswer(tagIOCPBUSINESS* business, BYTE* scratch, DWORD requestId, BYTE compress, BYTE code) {
    const DWORD length = business->m_wAnsLength;
    if (length == 0) return kErrNoAnswer;
    const DWORD capacity = business->m_dwAnsCapacity;
    if (wire::kAnswerHead + length > capacity) return kErrPack;
    // Compression and encryption may change the length, so they get the space behind the head as
    // their limit, capped at kMaxBody because the result is narrowed to a WORD below.
    const DWORD room = std::min<DWORD>(capacity - wire::kAnswerHead, wire::kMaxBody);
    tagSKEPANSHEAD head{};
    head.m_dwTag = VORA_ANSWER_TAG;
    head.m_cFlags = wire::MakeFlags(code, compress != 0, m_cNowProtVer);
    head.m_dwReqID = requestId;
    head.m_wAnsCode = business->m_wAnsCode;
    // The raw length keeps this value and the packed one is replaced at the end. An answer of 300
    // bytes that packs to 180 is sent with raw 300, packed 180 and a frame of kAnswerHead + 180.
    head.m_wPackedLen = head.m_wRawLen = static_cast<WORD>(length);
    BYTE* body = business->m_pAnsBuf + wire::kAnswerHead;
    long packed = static_cast<long>(length);
    // Compression comes before encryption, since encrypted bytes hardly compress.
    if (compress && (packed = wire::CompressBody(body, length, room, scratch)) < 0) return kErrPack;
    if (code == VORA_ENCRYPT_SESSION) {
        packed = SessionCrypt(business, true, body, packed, static_cast<long>(room));
        if (packed == kErrConnectionGone) return kErrConnectionGone;
        if (packed < 0) return kErrPack;
    } else if (code != VORA_ENCRYPT_NONE) {
        const wire::BodyKeys keys = FixedKeys(m_bBlowfishKey, m_pBlowfish.get(), m_bDesKey, m_pDes.get(), &m_lockDes);
        packed = wire::PackBody(body, static_cast<DWORD>(packed), room, false, code, keys, scratch);
        if (packed < 0) return kErrPack;
    }
    head.m_wPackedLen = static_cast<WORD>(packed);
    // The head is written after the body has succeeded, because the packed length is not known
    // sooner. The send loop goes by the frame length set next.
    std::memcpy(business->m_pAnsBuf, &head, sizeof head);
    business->m_dwAnsFrameLen = wire::kAnswerHead + static_cast<DWORD>(packed);
    return 1;
}
