/*
 * Checks conversions between FILETIME and SYSTEMTIME against known dates and refused input, and
 * the system clocks against the C and C++ ones. A FILETIME holds its count in two 32-bit halves,
 * so the tests use Steps and FromSteps to compare or build it as one 64-bit number. The tests
 * share no state, but those that read a clock depend on the machine's time and zone.
 */
#include <chrono>
#include <ctime>

#include "pavlet/platform/system.h"
#include "support/fixtures.h"

namespace {

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
ULONGLONG Steps(const FILETIME& time) {
    return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

FILETIME FromSteps(ULONGLONG steps) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(steps);
    time.dwHighDateTime = static_cast<DWORD>(steps >> 32);
    return time;
}

TEST(SystemTime, FileTimesAndFieldsBothWays) {
    // SYSTEMTIME puts the weekday between month and day, so {2010, 7, 3, 28, ...} is Wednesday, 28
    // July 2010. Its 120 ms are the 1200000 steps at the end of the count.
    const struct {
        SYSTEMTIME fields;
        ULONGLONG steps;
    } cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2010, 7, 3, 28, 14, 5, 9, 120}, 129247995091200000ULL},
        {{2000, 2, 2, 29, 23, 59, 59, 999}, 125963423999990000ULL},
    };
    for (const auto& c : cases) {
        FILETIME file;
        ASSERT_TRUE(SystemTimeToFileTime(&c.fields, &file));
        EXPECT_EQ(Steps(file), c.steps);
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
        EXPECT_EQ(back.wYear, c.fields.wYear);
        EXPECT_EQ(back.wMonth, c.fields.wMonth);
        EXPECT_EQ(back.wDay, c.fields.wDay);
        // The way to FILETIME ignores the weekday, so this one is worked out from the date alone.
        EXPECT_EQ(back.wDayOfWeek, c.fields.wDayOfWeek);
        EXPECT_EQ(back.wHour, c.fields.wHour);
        EXPECT_EQ(back.wSecond, c.fields.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.fields.wMilliseconds);
    }
}

TEST(SystemTime, RefusesFieldsOutOfRange) {
    // Each row breaks one field: month 13, a year before 1601, hour 24, day 0.
    const SYSTEMTIME bad[] = {{2023, 13, 0, 1, 0, 0, 0, 0},
                              {1600, 12, 0, 31, 0, 0, 0, 0},
                              {2023, 1, 0, 1, 24, 0, 0, 0},
                              {2023, 1, 0, 0, 0, 0, 0, 0}};
    for (const SYSTEMTIME& fields : bad) {
        FILETIME file;
        EXPECT_FALSE(SystemTimeToFileTime(&fields, &file))
            << fields.wYear << "-" << fields.wMonth << "-" << fields.wDay;
    }
    // The lowest count with the top bit set, which is where the refusals begin.
    const FILETIME beyond = FromSteps(0x8000000000000000ULL);
    SYSTEMTIME fields;
    EXPECT_FALSE(FileTimeToSystemTime(&beyond, &fields));
}

TEST(SystemTime, ClocksAgree) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const long long unixMillis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Whole milliseconds since 1970, from the 100 ns steps since 1601.
    const long long fileMillis = static_cast<long long>(Steps(now) / 10000) - 11644473600000LL;
    // The clocks are read one after the other, so up to two seconds between them are accepted.
    EXPECT_NEAR(static_cast<double>(fileMillis), static_cast<double>(unixMillis), 2000.0);

    SYSTEMTIME utc;
    GetSystemTime(&utc);
    const std::time_t seconds = static_cast<std::time_t>(unixMillis / 1000);
    std::tm fields{};
    ASSERT_EQ(gmtime_s(&fields, &seconds), 0);
    EXPECT_EQ(utc.wYear, fields.tm_year + 1900);
    EXPECT_EQ(utc.wDayOfWeek, fields.tm_wday);

    SYSTEMTIME local;
    GetLocalTime(&local);
    ASSERT_EQ(localtime_s(&fields, &seconds), 0);
    EXPECT_EQ(local.wDay, fields.tm_mday);
}

TEST(SystemTime, LocalFileTimesShiftByTheZoneOffset) {
    FILETIME utc;
    GetSystemTimeAsFileTime(&utc);
    FILETIME local, back;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(Steps(back), Steps(utc));
    EXPECT_EQ(CompareFileTime(&utc, &back), 0);
    // One step, 100 ns, is the smallest difference a FILETIME can show.
    const FILETIME later = FromSteps(Steps(utc) + 1);
    EXPECT_EQ(CompareFileTime(&utc, &later), -1);
    EXPECT_EQ(CompareFileTime(&later, &utc), 1);
}

}  // namespace
