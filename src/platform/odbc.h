#pragma once

// The ODBC interface, over the library's Windows types: left alone, the Linux driver manager's headers define their
// own DWORD, BOOL and WCHAR, which clash with ours.

#include "pavlet/platform/system.h"

#ifndef _WIN32
#define ALREADY_HAVE_WINDOWS_TYPE 1
#define SQL_API
#define FAR
// What the headers then expect of windows.h.
using SCHAR = signed char;
using SQLSCHAR = signed char;
using SDWORD = int;
using UDWORD = unsigned int;
using SWORD = short;
using UWORD = unsigned short;
using SLONG = long;
using SSHORT = short;
using SDOUBLE = double;
using LDOUBLE = double;
using SFLOAT = float;
using PTR = void*;
using RETCODE = short;
using SQLHWND = void*;
#endif

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

static_assert(sizeof(SQLWCHAR) == sizeof(WCHAR), "ODBC's wide characters are UTF-16 units");
