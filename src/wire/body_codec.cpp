#include "pavlet/crypto/blowfish.h"
#include "pavlet/crypto/des.h"
#include "pavlet/foundation/auto_lock.h"
#include "pavlet/wire/frames.h"

namespace pavlet::wire {
namespace {

// Enciphers or deciphers a whole number of blocks with one of the fixed keys; false without the key or on refusal.
bool FixedCrypt(int code, bool encrypt, BYTE* body, DWORD length, const BodyKeys& keys) {
    if (code == VORA_ENCRYPT_BLOWFISH) {
        if (!keys.blowfish) return false;
        return (encrypt ? keys.blowfish->Encrypt(body, length) : keys.blowfish->Decrypt(body, length)) != 0;
    }
    if (!keys.des) return false;
    // The DES object rebuilds its schedules when the direction changes, so its calls go one at a time.
    const TAutoLock guard(keys.desLock);
    return (encrypt ? keys.des->Encrypt(body, length) : keys.des->Decrypt(body, length)) != 0;
}

DWORD FixedBlock(int code) {
    return code == VORA_ENCRYPT_BLOWFISH ? kBlowfishBlock : kDesBlock;
}

}  // namespace

long PackBody(BYTE* body, DWORD length, DWORD room, bool compress, int code, const BodyKeys& keys, BYTE* scratch) {
    long size = static_cast<long>(length);
    if (length > kMaxBody || length > room) return -1;
    if (compress && (size = CompressBody(body, length, room, scratch)) < 0) return -1;
    switch (code) {
        case VORA_ENCRYPT_NONE:
            return size;
        case VORA_ENCRYPT_SESSION:
            if (!keys.session) return -1;
            return SessionEncrypt(*keys.session, keys.digest, keys.digests, body, static_cast<DWORD>(size), room);
        case VORA_ENCRYPT_BLOWFISH:
        case VORA_ENCRYPT_DES3: {
            const long padded = PadBody(body, static_cast<DWORD>(size), room, FixedBlock(code));
            if (padded < 0 || !FixedCrypt(code, true, body, static_cast<DWORD>(padded), keys)) return -1;
            return padded;
        }
        default:
            return -1;
    }
}

long UnpackBody(BYTE* body, DWORD length, DWORD room, bool compressed, int code, const BodyKeys& keys, BYTE* scratch) {
    long size = static_cast<long>(length);
    switch (code) {
        case VORA_ENCRYPT_NONE:
            break;
        case VORA_ENCRYPT_SESSION:
            if (!keys.session) return -1;
            size = SessionDecrypt(*keys.session, keys.digest, keys.digests, body, length);
            break;
        case VORA_ENCRYPT_BLOWFISH:
        case VORA_ENCRYPT_DES3:
            if (length % FixedBlock(code) != 0 || !FixedCrypt(code, false, body, length, keys)) return -1;
            break;
        default:
            return -1;
    }
    if (size < 0 || !compressed) return size;
    return DecompressBody(body, static_cast<DWORD>(size), room, scratch);
}

}  // namespace pavlet::wire
