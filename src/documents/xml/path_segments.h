#pragma once

// The segments of a '/'-separated path: runs of '/', spaces and tabs between them are skipped, and trailing spaces
// and tabs are cut off, so no segment is empty.

#include <string>

namespace pavlet {

// The next segment after `at`, which moves past it; false at the end of the path.
bool NextPathSegment(const char*& at, std::string& segment);

}  // namespace pavlet
