#pragma once

#include "pavlet/platform/network.h"

namespace pavlet {

// ReadAdaptersInfo from the system, as each target gets it.
DWORD ReadSystemAdaptersInfo(void* buffer, ULONG* size);

}  // namespace pavlet
