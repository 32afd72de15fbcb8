#pragma once

// Sockets basics, the adapter table and NetBIOS, on every target. Include this beside system.h.

#include "pavlet/platform/system.h"

#ifdef _WIN32
#include <iphlpapi.h>
#include <nb30.h>
#else
#include "pavlet/platform/posix/network.h"
#endif

namespace pavlet {

// Calls GetAdaptersInfo of the system library "IPHlpApi.dll", which is loaded for this call alone, and gives its
// result; an error number when the library or the function is missing.
PAVLET_API DWORD ReadAdaptersInfo(void* buffer, ULONG* size);

// Puts a reader of the tests' own in place of the system's, for ReadAdaptersInfo to call; null gives the system's
// back. Not for hosts.
using AdaptersInfoReader = DWORD (*)(void* buffer, ULONG* size);
PAVLET_INTERNAL_API void SetAdaptersInfoReader(AdaptersInfoReader reader);

}  // namespace pavlet
