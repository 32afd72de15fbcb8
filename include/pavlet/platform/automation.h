#pragma once

// Late-bound calls on the system's automation objects, found by their programmatic id. Where the system has no such
// objects, every call fails with REGDB_E_CLASSNOTREG.

#include <string>
#include <vector>

#include "pavlet/platform/ole_automation.h"

namespace pavlet {

// Creates the object, calls the method with the texts as its arguments, and releases the object. COM must be
// initialised on the calling thread.
PAVLET_INTERNAL_API HRESULT CallAutomation(const char* progId, const char* method,
                                           const std::vector<std::string>& arguments);

}  // namespace pavlet
