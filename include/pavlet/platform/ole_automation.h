#pragma once

// The OLE automation values (VARIANT, BSTR, DATE, CY, DECIMAL, safe arrays) and the result codes: the system's on
// Windows, the library's rendering of them elsewhere.

#include "pavlet/platform/system.h"

#ifdef _WIN32
#include <oleauto.h>
#else
#include "pavlet/platform/posix/ole_automation.h"
#endif
