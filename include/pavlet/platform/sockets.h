#pragma once

// Sockets, overlapped socket I/O, completion ports, event selection and registered waits, on every target. Include
// this beside system.h.

#include "pavlet/platform/network.h"

#ifdef _WIN32
#include <mswsock.h>
#include <ws2tcpip.h>
#else
#include "pavlet/platform/posix/completion_ports.h"
#include "pavlet/platform/posix/sockets.h"
#endif
