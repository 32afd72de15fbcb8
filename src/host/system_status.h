#pragma once

// The parts of the system status that decode what the system says, apart from asking it.

#include <ctime>
#include <mutex>
#include <string>

#include "pavlet/platform/system_services.h"

namespace pavlet {

// The processor load from the system's idle time and clock. One meter serves the process; any thread may use it.
class PAVLET_INTERNAL_API CpuLoadMeter {
public:
    // The load at the calendar time `now` (seconds), asking `query` when a second has passed since the last look.
    unsigned short Measure(time_t now, SystemQuery query);

private:
    std::mutex m_lock;
    time_t m_tLastLook = 0;          // guarded by m_lock
    bool m_bHaveIdle = false;        // guarded by m_lock
    double m_dPrevSystemTime = 0;    // guarded by m_lock
    double m_dPrevIdleTime = 0;      // guarded by m_lock
    unsigned short m_wLastLoad = 0;  // guarded by m_lock
};

// The display text of a version record. `extended` says whether the record's extended fields are there; without
// them `productType` is the system's product type text, or null.
PAVLET_INTERNAL_API std::string OsVersionText(const OSVERSIONINFOEXA& version, bool extended, const char* productType);

// "a.b.c.d" of a file version.
PAVLET_INTERNAL_API std::string FileVersionText(const VS_FIXEDFILEINFO& info);
// Where the limit lies in the TCP/IP driver of that version, or -1 for a driver whose layout is unknown.
PAVLET_INTERNAL_API long HalfOpenLimitOffset(const char* driverVersion);

}  // namespace pavlet
