/*
 * Supplies the integer aliases, handle types, coordinate structs and word-splitting helpers that
 * the other posix headers build on. LONG and DWORD stay 32 bits wide even where the platform's own
 * long has 64, so a long* does not pass for a LONG*. HWND and HMODULE point to distinct incomplete
 * structs, so neither converts to the other, yet both convert to HANDLE.
 */
#pragma once

// Windows' basic types, with the widths that they have there.

#include <cstddef>
#include <cstdint>

#include "pavlet/platform/export.h"

#define WINAPI
#define CALLBACK
// BOOL is a plain int, so test results for non-zero, not for equality with TRUE.
#define TRUE 1
#define FALSE 0

using BOOL = int;
using BOOLEAN = unsigned char;
using BYTE = unsigned char;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = char16_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using WORD = uint16_t;
using INT = int;
using UINT = unsigned int;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using LONGLONG = long long;
using ULONGLONG = unsigned long long;
using DWORDLONG = unsigned long long;

using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;

using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;

using HRESULT = LONG;
using COLORREF = DWORD;
using LANGID = WORD;
using LCID = DWORD;

using HANDLE = void*;
using HMODULE = struct OpaqueModule*;
using HINSTANCE = HMODULE;
using HWND = struct OpaqueWindow*;

// Not null, so a null check does not catch it. It stays a macro because a reinterpret_cast cannot
// initialise a constexpr.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1))
// Counts the terminating null: 259 characters at most.
inline constexpr int MAX_PATH = 260;

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// Accepted for the sake of the calls' signatures; always pass null.
struct SECURITY_ATTRIBUTES;

constexpr BYTE LOBYTE(DWORD_PTR value) {
    return static_cast<BYTE>(value);
}
constexpr BYTE HIBYTE(DWORD_PTR value) {
    // The cast drops everything above bits 8-15: 0x12345678 gives 0x56.
    return static_cast<BYTE>(value >> 8);
}
constexpr WORD LOWORD(DWORD_PTR value) {
    return static_cast<WORD>(value);
}
constexpr WORD HIWORD(DWORD_PTR value) {
    // Takes bits 16-31 even of a 64-bit value: 0x12345678 gives 0x1234.
    return static_cast<WORD>(value >> 16);
}
constexpr WORD MAKEWORD(BYTE low, BYTE high) {
    // The shift binds tighter than the or, and works on int, so no bits are lost: low 0x34 and
    // high 0x12 give 0x1234.
    return static_cast<WORD>(low | high << 8);
}
