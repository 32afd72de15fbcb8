#pragma once

// File mappings, file times and temporary file names, on every target.

#include "pavlet/platform/files.h"

#ifndef _WIN32
#include "pavlet/platform/posix/file_mapping.h"
#endif
