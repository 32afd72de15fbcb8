#pragma once

// Message boxes and debugger output, for a system without either.

#include "pavlet/platform/posix/types.h"

inline constexpr UINT MB_OK = 0;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr int IDOK = 1;

// Prints "caption: text" on standard error and returns IDOK at once.
PAVLET_API int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// Prints the text on standard error while a debugger is attached.
PAVLET_API void OutputDebugStringA(const char* text);
