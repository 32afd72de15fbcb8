#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "pavlet/foundation/paths.h"
#include "support/fixtures.h"

namespace {

// Sets the process's time zone for the scope.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        m_had ? setenv("TZ", m_old.c_str(), 1) : unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

TEST(FileTimes, ModifyTimeIsUtcAlsoInSummerTime) {
    const pavlet::test::TempFolder folder;
    const std::string file = folder.Write("f", "x");
    // 2001-07-01 12:00:00 UTC, when the zone below keeps daylight saving time.
    const timespec times[2] = {{993988800, 0}, {993988800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    for (const char* zone : {"UTC0", "EST5EDT", "CET-1CEST", "NZST-12NZDT"}) {
        const ZoneScope scope(zone);
        EXPECT_EQ(GetFileModifyTime(file.c_str()), 993988800) << zone;
    }
}

}  // namespace
