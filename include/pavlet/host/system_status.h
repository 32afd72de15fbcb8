#pragma once

// The state of the machine, for host programs: processor and memory load, the system's name and version, and the
// half-open connection limit built into the TCP/IP driver of some Windows versions. Any thread may call these.
// Texts are cut to fit the buffer and always terminated; a size of 0 leaves the buffer untouched.

#include "pavlet/platform/system.h"

// The processor load in percent over the time since the previous measurement. Measures at most once a second and
// otherwise returns the last value; the first call returns 0.
PAVLET_API unsigned short GetCpuUsage();

// The share of physical memory in use, in percent.
PAVLET_API unsigned short GetMemUsage();

// The system's name, edition, service pack and build ("Windows XP Professional Service Pack 3 (Build 2600)"); ""
// for a system of none of Windows' families. Returns the buffer.
PAVLET_API char* GetOsVer(char* buffer, DWORD size);

// "major.minor.build" of the system, or "". Returns the buffer.
PAVLET_API char* GetOsVerEx(char* buffer, DWORD size);

// The half-open connection limit read from the TCP/IP driver, for the driver versions whose layout is known; -1 for
// any other driver, or when the driver cannot be read.
PAVLET_API LONG GetTcpHalfOpenLimits();
