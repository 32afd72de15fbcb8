#pragma once

// Conversions between the code pages that the library meets: GBK (936), Big5 (950) and UTF-8 (65001). Results count
// the bytes written. Stateless; any thread may call these.

#include "pavlet/platform/system.h"

// GBK to Big5 through traditional characters, and Big5 to GBK through simplified ones; what the target lacks becomes
// "?". A length of -1 takes the zero-terminated text and the result is cut to size - 1 and terminated; with a given
// length, a result that fills the size is left without a terminator. A result is cut only after a whole character,
// so a cut result may be shorter than the room. A negative size means length + 1 (for -1) or length. Source and
// destination may be the same buffer.
PAVLET_API int GbToBig5(const char* source, int length, char* destination, int size);
PAVLET_API int Big5ToGb(const char* source, int length, char* destination, int size);

// Converts the text between 936 and 950 in place, within size bytes; other pairs, a result that would not fit with
// its terminator, and a text without a terminator within the size leave it as it is. A text marked as 950 converts as
// GBK when the flag is set, and one marked as 936 as Big5 when it is clear.
PAVLET_API void ConvertGbBig5InPlace(char* text, int size, UINT fromCodePage, UINT toCodePage, BOOL flag);

// Convert a zero-terminated text. A negative size means the source's length + 1. The output is terminated and cut,
// after the last whole character that fits, to at most size - 1 bytes.
PAVLET_API int Utf8ToCodePage(const char* utf8, UINT codePage, char* destination, int size);
PAVLET_API int CodePageToUtf8(const char* text, UINT codePage, char* destination, int size);
PAVLET_API int ConvertCodePage(const char* text, UINT fromCodePage, char* destination, int size, UINT toCodePage);
