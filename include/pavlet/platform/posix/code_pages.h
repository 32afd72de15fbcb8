#pragma once

// Conversions between UTF-16 and the code pages 936, 950, 1252, UTF-7 and UTF-8. The ANSI code page is 936.

#include "pavlet/platform/posix/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF7 = 65000;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 8;

// For both: a length of -1 takes the text with its terminator, and a capacity of 0 asks for the size needed. The
// result is the number of units written, or 0 with the last error set; an output that is too small is filled first.
PAVLET_API int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, WCHAR* wide, int capacity);
PAVLET_API int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int length, char* text, int capacity,
                                   const char* defaultChar, BOOL* usedDefault);
