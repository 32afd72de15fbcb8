#pragma once

// The process's time zone, set for a scope.

#include <cstdlib>
#include <ctime>
#include <string>

#include "pavlet/platform/system.h"

namespace pavlet::test {

// Sets the process's time zone for the scope; the one before comes back at its end.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        const char* before = std::getenv("TZ");
        m_had = before != nullptr;
        if (before) m_before = before;
        Set(zone);
    }
    ~TimeZone() { Set(m_had ? m_before.c_str() : nullptr); }

private:
    static void Set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone ? zone : "");
#else
        if (zone) {
            setenv("TZ", zone, 1);
        } else {
            unsetenv("TZ");
        }
#endif
        _tzset();
    }
    bool m_had = false;
    std::string m_before;
};

}  // namespace pavlet::test
