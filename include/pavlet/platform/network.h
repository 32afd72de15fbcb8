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

}  // namespace pavlet
