#pragma once

// BSTR: length-prefixed, zero-terminated UTF-16 text, allocated and freed only by these calls.

#include "pavlet/platform/system.h"

#ifdef _WIN32
#include <oleauto.h>
#else
#include "pavlet/platform/posix/ole_strings.h"
#endif
