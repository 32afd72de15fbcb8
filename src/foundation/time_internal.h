#pragma once

#include <ctime>

#include "pavlet/platform/system.h"

namespace pavlet {

// The local fields of a time; false when the runtime cannot convert it.
inline bool LocalFields(std::time_t time, std::tm& fields) {
    return localtime_s(&fields, &time) == 0;
}

}  // namespace pavlet

namespace pavlet {

// Makes the next clock reading look up the zone's offset again, as after a change of the process's time zone.
PAVLET_INTERNAL_API void ForgetZoneOffset();

}  // namespace pavlet
