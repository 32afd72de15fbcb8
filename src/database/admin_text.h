#pragma once

// How caller text goes into the SQL Server statements: as a bracketed name or a quoted literal, nothing else.

#include "pavlet/platform/classlib.h"

namespace pavlet::admin {

// "[name]" with every "]" doubled; the second byte of a double-byte character is left as it is.
PAVLET_INTERNAL_API CString Bracketed(const char* name);
// "'text'" ("N'text'" when `unicode`) with every "'" doubled; a null text gives NULL.
PAVLET_INTERNAL_API CString Literal(const char* text, bool unicode);
// Letters, digits, "_" and spaces only, and a leading "-" when `signed`; not empty.
bool IsPlainWord(const char* text, bool allowSign);
// A name for a script placeholder: no quote, bracket, semicolon, line break or comment mark, and no word "go".
PAVLET_INTERNAL_API bool IsSafePlaceholderValue(const char* text);

}  // namespace pavlet::admin
