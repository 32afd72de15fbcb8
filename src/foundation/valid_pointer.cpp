#include "pavlet/foundation/diagnostics.h"

BOOL IsValidPointer(const void* pointer, UINT size, BOOL writable) {
    if (!pointer || IsBadReadPtr(pointer, size)) return FALSE;
    return !writable || !IsBadWritePtr(const_cast<void*>(pointer), size);
}
