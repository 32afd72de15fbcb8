#pragma once

// A text enciphered to upper-case hexadecimal and back. The text goes in with its terminating zero, zero-filled to a
// whole number of blocks, so `out` needs twice that many characters and one more. On failure `out` becomes empty
// (when it has room for anything) and the result is 0; on success the result is 1.
//
// Deciphering needs a whole number of blocks of hex digits, read leniently as the library's hex readers do, and gives
// the text up to the first zero byte.

#include "pavlet/crypto/blowfish.h"
#include "pavlet/crypto/des.h"

PAVLET_API int BlowfishEncryptHex(const char* text, char* out, int outSize, const TBlowfish& cipher);
PAVLET_API int BlowfishDecryptHex(const char* hex, char* out, int outSize, const TBlowfish& cipher);
PAVLET_API int BlowfishEncryptHexWithKey(const char* text, char* out, int outSize, const char* key);
PAVLET_API int BlowfishDecryptHexWithKey(const char* hex, char* out, int outSize, const char* key);

PAVLET_API int DesEncryptHex(const char* text, char* out, int outSize, TDes& cipher);
PAVLET_API int DesDecryptHex(const char* hex, char* out, int outSize, TDes& cipher);
PAVLET_API int DesEncryptHexWithKey(const char* text, char* out, int outSize, const char* passPhrase, int mode);
PAVLET_API int DesDecryptHexWithKey(const char* hex, char* out, int outSize, const char* passPhrase, int mode);
