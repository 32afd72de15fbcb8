#pragma once

#include "pavlet/platform/system.h"

namespace pavlet::posix {

// The Windows number for the errno of a failed file or process call.
DWORD ErrorFromErrno(int number);

// Sets the last error and returns FALSE.
inline BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace pavlet::posix
