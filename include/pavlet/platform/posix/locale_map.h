#pragma once

// Mapping between simplified and traditional Chinese characters in ANSI (code page 936) texts.

#include "pavlet/platform/posix/types.h"

inline constexpr DWORD LCMAP_SIMPLIFIED_CHINESE = 0x02000000;
inline constexpr DWORD LCMAP_TRADITIONAL_CHINESE = 0x04000000;

// Maps the text with exactly one of the two flags; characters without a counterpart stay as they are. The locale is
// not read: texts are always in code page 936. A length of -1 takes the text with its terminator; a capacity of 0 asks
// for the size needed. Returns the bytes written, or 0 with the last error set (ERROR_INSUFFICIENT_BUFFER when the
// output is too small, ERROR_INVALID_PARAMETER for other flags).
PAVLET_API int LCMapStringA(LCID locale, DWORD flags, const char* source, int length, char* destination, int capacity);
