#pragma once

// The printf dialect of the whole library, the same on every target: "%ld" and "%lu" take 32 bits, "%I64d" and
// "%lld" 64, "%Id" and "%zu" a pointer-sized word; "%S" and "%ls" take UTF-16 text; "%n" stores nothing.

#include <cstdarg>
#include <string>

#include "pavlet/platform/export.h"

namespace pavlet {

// Writes what fits, terminated unless the size is 0, and returns the length of the whole result.
PAVLET_API size_t FormatInto(char* buffer, size_t size, const char* format, va_list arguments);

PAVLET_API std::string FormatV(const char* format, va_list arguments);
PAVLET_API std::string Format(const char* format, ...);

}  // namespace pavlet
