#pragma once

#include "pavlet/platform/system.h"

namespace pavlet {

// The library's own module, whose strings and pages are the built-in ones: the DLL's instance on Windows, on Linux
// the module that serves the strings compiled into the library. Never freed.
PAVLET_API HMODULE LibraryModule();

}  // namespace pavlet
