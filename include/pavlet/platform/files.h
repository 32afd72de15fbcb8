#pragma once

// Files, directories and the runtime's file calls, on every target. Include this beside system.h.

#include "pavlet/platform/system.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include "pavlet/platform/posix/files.h"
#endif
