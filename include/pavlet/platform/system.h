#pragma once

// The Windows types and calls that the library is written against: the system's own on Windows, the library's
// rendering of them on Linux. Include this in place of <windows.h>.

#include "pavlet/platform/export.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>  // before <windows.h>, which would bring in the older sockets interface

#include <process.h>
#include <windows.h>

// The library has members of these names, which must not change with the host's character set.
#undef GetProfileInt
#undef GetProfileString
#undef LoadString
#undef WriteProfileString

#define PAV_WIDE(literal) L##literal
#else
#include "pavlet/platform/posix/code_pages.h"
#include "pavlet/platform/posix/errors.h"
#include "pavlet/platform/posix/keyboard.h"
#include "pavlet/platform/posix/locale_map.h"
#include "pavlet/platform/posix/memory.h"
#include "pavlet/platform/posix/modules.h"
#include "pavlet/platform/posix/threads.h"
#include "pavlet/platform/posix/time.h"
#include "pavlet/platform/posix/types.h"
#include "pavlet/platform/posix/user_interface.h"

#define PAV_WIDE(literal) u##literal
#endif
