#pragma once

// Whether the process may read or write a range of its memory, judged by the mappings that cover it.

#include "pavlet/platform/posix/types.h"

// TRUE when some byte of the range is not mapped readable (writable); a size of 0 is never bad.
PAVLET_API BOOL IsBadReadPtr(const void* pointer, UINT_PTR size);
PAVLET_API BOOL IsBadWritePtr(void* pointer, UINT_PTR size);
