#pragma once

// MD5 as published, in one call or in steps. The context lives with the caller, so any thread may use these.

#include <cstdint>

#include "pavlet/platform/system.h"

struct tagMD5BIN {
    unsigned char data[16];
};

struct tagMD5CONTEXT {
    uint32_t state[4];
    uint32_t count[2];  // message length in bits, low word first
    unsigned char buffer[64];
};

PAVLET_API void Md5Init(tagMD5CONTEXT* context);
PAVLET_API void Md5Update(tagMD5CONTEXT* context, const void* data, UINT length);
PAVLET_API void Md5Final(unsigned char out[16], tagMD5CONTEXT* context);

// All 16 bytes are zero for null data or a length of 0.
PAVLET_API void Md5Buffer(const void* data, UINT length, tagMD5BIN* out);
// The text without its terminating zero; all zero for a null text.
PAVLET_API void Md5String(const char* text, tagMD5BIN* out);
// 32 lower-case hex digits and a zero into `out` (33 bytes). A length of 0 gives the digest of no bytes.
PAVLET_API void Md5BufferHex(const void* data, UINT length, char* out);
PAVLET_API void Md5StringHex(const char* text, char* out);
// 1 when both are present and equal, compared in constant time.
PAVLET_API int Md5Equal(const tagMD5BIN* a, const tagMD5BIN* b);
