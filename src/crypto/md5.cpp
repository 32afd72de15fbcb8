/*
 * Computes MD5 digests, either piece by piece through a context or in one call, as 16 raw bytes or
 * as hex text. The context goes through init, any number of updates and final; its bit count also
 * tells how many bytes wait in the buffer. The one-call functions run that same sequence on a
 * local context.
 */
#include "pavlet/crypto/md5.h"

#include <cstring>

#include "crypto/bytes.h"
#include "crypto/md5_core.h"
#include "crypto/secure.h"

using namespace pavlet::crypto;

void Md5Init(tagMD5CONTEXT* context) {
    std::memcpy(context->state, kMd5Initial, sizeof(context->state));
    context->count[0] = context->count[1] = 0;
}

void Md5Update(tagMD5CONTEXT* context, const void* data, UINT length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    UINT held = (context->count[0] >> 3) & 63;
    const uint32_t bits = length << 3;
    // The sum wraps past 32 bits exactly when it ends below what was added, and then carries. The
    // three bits lost by length << 3 go to the high word next.
    if ((context->count[0] += bits) < bits) ++context->count[1];
    context->count[1] += length >> 29;
    if (held) {
        const UINT take = length < 64 - held ? length : 64 - held;
        std::memcpy(context->buffer + held, bytes, take);
        bytes += take;
        length -= take;
        if (held + take < 64) return;
        Md5CompressLe(context->state, context->buffer, 1);
    }
    Md5CompressLe(context->state, bytes, length / 64);
    if (length % 64) std::memcpy(context->buffer, bytes + length / 64 * 64, length % 64);
}

void Md5Final(unsigned char out[16], tagMD5CONTEXT* context) {
    unsigned char length[8];
    // The length is saved first because the padding goes through Md5Update, which raises the
    // count.
    StoreLe32(length, context->count[0]);
    StoreLe32(length + 4, context->count[1]);
    const UINT held = (context->count[0] >> 3) & 63;
    static const unsigned char kPadding[64] = {0x80};
    // Pads to 56 bytes modulo 64, leaving 8 for the length: 55 held bytes take 1 byte of padding,
    // 56 take 64.
    Md5Update(context, kPadding, held < 56 ? 56 - held : 120 - held);
    Md5Update(context, length, 8);
    for (int i = 0; i < 4; ++i) StoreLe32(out + 4 * i, context->state[i]);
    SecureWipe(context, sizeof(*context));
}

namespace {

void Digest(const void* data, UINT length, unsigned char out[16]) {
    tagMD5CONTEXT context;
    Md5Init(&context);
    Md5Update(&context, data, length);
    Md5Final(out, &context);
}

void ToLowerHex(const unsigned char digest[16], char* out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 15];
    }
    out[32] = '\0';
}

}  // namespace

void Md5Buffer(const void* data, UINT length, tagMD5BIN* out) {
    // Empty input gives sixteen zero bytes here, while Md5BufferHex digests it as an empty
    // message.
    if (!data || length == 0) {
        std::memset(out->data, 0, sizeof(out->data));
        return;
    }
    Digest(data, length, out->data);
}

void Md5String(const char* text, tagMD5BIN* out) {
    if (!text) {
        std::memset(out->data, 0, sizeof(out->data));
        return;
    }
    Digest(text, static_cast<UINT>(std::strlen(text)), out->data);
}

// `out` needs room for 33 characters, the terminator included.
void Md5BufferHex(const void* data, UINT length, char* out) {
    unsigned char digest[16];
    Digest(length ? data : "", length, digest);
    ToLowerHex(digest, out);
}

void Md5StringHex(const char* text, char* out) {
    Md5BufferHex(text, text ? static_cast<UINT>(std::strlen(text)) : 0, out);
}

// A null on either side, or on both, counts as unequal.
int Md5Equal(const tagMD5BIN* a, const tagMD5BIN* b) {
    return a && b && ConstantTimeEqual(a->data, b->data, sizeof(a->data)) ? 1 : 0;
}
