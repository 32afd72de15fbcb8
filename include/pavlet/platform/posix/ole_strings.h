#pragma once

#include "pavlet/platform/posix/types.h"

using OLECHAR = WCHAR;
using BSTR = OLECHAR*;

// A new text of `length` units, copied from `text` or zero-filled when it is null; null when memory runs out.
PAVLET_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// Replaces *target by a new text as SysAllocStringLen makes it (`text` may lie inside the old one); FALSE, with
// *target unchanged, when memory runs out.
PAVLET_API INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
// Null does nothing.
PAVLET_API void SysFreeString(BSTR text);
// Units, without the terminator; 0 for null.
PAVLET_API UINT SysStringLen(BSTR text);
