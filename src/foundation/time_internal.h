#pragma once

#include <ctime>

#include "pavlet/platform/system.h"

namespace pavlet {

// The local fields of a time; false when the runtime cannot convert it.
inline bool LocalFields(std::time_t time, std::tm& fields) {
    return localtime_s(&fields, &time) == 0;
}

}  // namespace pavlet
