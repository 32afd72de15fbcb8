#pragma once

// Base64 and URL percent encodings. Outputs are (buffer, size) pairs that must hold the terminating zero too; the
// results count the bytes written without it, or are -1 when the output did not fit (what was written stays).
// Stateless; any thread may call these.

#include "pavlet/platform/system.h"

// The standard alphabet with "=" padding and no line breaks. A negative length takes the data as a zero-terminated
// text. Null or empty data gives 0, as does a size of 0.
PAVLET_API int Base64Encode(const void* data, int length, char* output, int size);
// Bytes outside the alphabet, "=" among them, are skipped.
PAVLET_API int Base64Decode(const char* text, void* output, int size);

// ASCII letters and digits stay; every other byte becomes "%" and two upper-case digits.
PAVLET_API int UrlEncode(const char* text, char* output, int size);
// "%" and two hexadecimal digits become that byte; anything else is copied ("+" stays "+").
PAVLET_API int UrlDecode(const char* text, char* output, int size);
PAVLET_API char* UrlDecodeInPlace(char* text);

// Turns each "\uXXXX" into its character in code page 936 ("?" where 936 has none), in place, never lengthening the
// text; bytes 0x80-0xFF of the text itself come out as "?" too. At most 1023 characters are read. Returns the text.
PAVLET_API char* UnescapeUnicode(char* text);
