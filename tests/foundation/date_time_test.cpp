/*
 * Checks calendar arithmetic, clock ranges, time texts and parsers, the current time and sorting
 * by keys, against fixed values or values worked out a second way. Dates travel as YYYYMMDD
 * integers and clocks as HHMMSS, so 73000 is half past seven. The time zone is state of the whole
 * process: tests with a fixed zone hold a ZoneScope, which must outlive their conversions, and the
 * threaded test changes TZ by hand around its threads. MakeTime supplies many expected values, so
 * a change in how it reads local time shows up in several tests.
 */
#include "pavlet/foundation/date_time.h"

#include <chrono>
#include <cstdlib>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "foundation/time_internal.h"
#include "support/fixtures.h"

namespace {

// Sets the process's time zone for the scope, and puts the previous one back.
class ZoneScope {
public:
    // The old value is copied into a string before Apply runs, because changing the environment
    // may invalidate the pointer getenv returned.
    explicit ZoneScope(const char* setting) : m_previous(std::getenv("TZ") ? std::getenv("TZ") : "") { Apply(setting); }
    ~ZoneScope() { Apply(m_previous.empty() ? "TZ=" : ("TZ=" + m_previous).c_str()); }

private:
    void Apply(const std::string& setting) {
        // putenv keeps the very text it was given, and a later scope may still read it, so none is ever freed.
        static std::list<std::string> kept;
        // A list never moves its elements, so the text handed to putenv keeps its address as more
        // settings are added; a vector could relocate it.
        putenv(kept.emplace_back(setting).data());
        // Makes the runtime read TZ again, so that conversions follow the new setting.
        _tzset();
    }

    std::string m_previous;
};

TEST(Calendar, DaysInYearsAndMonths) {
    EXPECT_EQ(DaysInYear(1900), 365);
    EXPECT_EQ(DaysInYear(2000), 366);
    EXPECT_EQ(DaysInYear(2024), 366);
    EXPECT_EQ(DaysInYear(2023), 365);
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    // Months outside 1 to 12 have no days, rather than reading past a table or wrapping into
    // another year.
    EXPECT_EQ(DaysInMonth(2023, 0), 0);
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(Calendar, AddAndSubtractDays) {
    const struct {
        int date;
        int days;
        int added;
    } cases[] = {
        {20231231, 1, 20240101},   {20240228, 1, 20240229},    {20230228, 1, 20230301},       {20240115, -15, 20231231},
        {20240115, -14, 20240101}, {20240101, -1, 20231231},   {20240301, -1, 20240229},      {20000101, 366, 20010101},
        {20240115, 0, 20240115},   {19991231, 3653, 20091231}, {20240601, -146097, 16240601},
    };
    // Each case also runs as a subtraction of the negated count, so both functions must accept
    // negative days. 3653 is ten years with the leap days of 2000, 2004 and 2008, and 146097 is a
    // full 400-year cycle.
    for (const auto& c : cases) {
        EXPECT_EQ(DateAddDays(c.date, c.days), c.added) << c.date << " + " << c.days;
        EXPECT_EQ(DateSubDays(c.date, -c.days), c.added) << c.date << " - " << -c.days;
    }
    EXPECT_EQ(DateSubDays(20240115, 15), 20231231);
    EXPECT_EQ(DateSubDays(20240115, 14), 20240101);
}

// Every step forward is undone by the same step back, and measured by the difference.
TEST(Calendar, ArithmeticAgreesWithItself) {
    // Steps of 17 days move the start from 1 December 1999 to 13 March 2002, over the leap day of
    // 2000 and through varying days of the month.
    for (int step = 0, date = 19991201; step < 50; ++step, date = DateAddDays(date, 17)) {
        for (int days : {1, 28, 59, 365, 366, 1000, 40000}) {
            const int later = DateAddDays(date, days);
            EXPECT_EQ(DateSubDays(later, days), date) << date << " " << days;
            EXPECT_EQ(DateDiffDays(later, date), days) << date << " " << days;
            EXPECT_EQ(DateDiffDays(date, later), -days);
        }
    }
}

TEST(Calendar, DifferencesAndHugeSteps) {
    // The result is the first date minus the second, so it is negative when the first is earlier.
    EXPECT_EQ(DateDiffDays(20230301, 20230201), 28);
    EXPECT_EQ(DateDiffDays(20230201, 20230301), -28);
    EXPECT_EQ(DateDiffDays(20240301, 20240201), 29);
    EXPECT_EQ(DateDiffDays(20240101, 20240101), 0);
    // Long steps and dates out of range end, and in a plain result.
    EXPECT_EQ(DateSubDays(DateAddDays(20240101, 2000000), 2000000), 20240101);
    // These four calls have no expected value; they pass by returning. The lowest int is written
    // as -0x7FFFFFFF - 1 because the literal 0x80000000 would be unsigned.
    DateAddDays(0x7FFFFFFF, 0x7FFFFFFF);
    DateSubDays(-0x7FFFFFFF, 0x7FFFFFFF);
    DateAddDays(20241399, -0x7FFFFFFF - 1);
    DateDiffDays(0x7FFFFFFF, -0x7FFFFFFF - 1);
}

TEST(Clock, RangesWrapOverMidnight) {
    // The arguments are start, end and clock. The start belongs to the range and the end does not;
    // a start later than the end means over midnight, so 22:00 to 06:00 holds 23:00 and 01:00 but
    // not 12:00.
    EXPECT_TRUE(IsClockInRange(220000, 60000, 230000));
    EXPECT_FALSE(IsClockInRange(220000, 60000, 120000));
    EXPECT_TRUE(IsClockInRange(220000, 60000, 10000));
    EXPECT_FALSE(IsClockInRange(220000, 60000, 60000));
    EXPECT_TRUE(IsClockInRange(80000, 170000, 80000));
    EXPECT_FALSE(IsClockInRange(80000, 170000, 170000));
    // Equal ends make an empty range, not a whole day.
    EXPECT_FALSE(IsClockInRange(80000, 80000, 80000));
}

// Threads that convert fields to times at once, as a server's threads do when they stamp their records, each get
// what one thread alone gets. With no zone set the runtime reloads its zone name on every conversion, which several
// threads must not do side by side.
TEST(Clock, SeveralThreadsConvertFieldsAtOnce) {
#ifndef _WIN32
    const char* set = std::getenv("TZ");
    // Copied before unsetenv, after which the pointer may no longer be read; later it only tells
    // whether TZ was set.
    const std::string previous = set ? set : "";
    unsetenv("TZ");
    _tzset();
#endif
    std::vector<std::time_t> alone;
    // The reference times are made before any thread starts. Days stop at 28 so that they exist in
    // every month: day 28 becomes 28 May, 04:28:28.
    for (int day = 1; day <= 28; ++day) alone.push_back(MakeTime(2026, 1 + day % 12, day, day % 24, day, day));
    std::vector<std::thread> threads;
    // One counter for each thread, so they share no written state; the vector must keep its size
    // while threads hold references into it.
    std::vector<int> wrong(4, 0);
    for (int& count : wrong) {
        threads.emplace_back([&alone, &count] {
            for (int round = 0; round < 200; ++round) {
                for (int day = 1; day <= 28; ++day) {
                    const std::time_t time = MakeTime(2026, 1 + day % 12, day, day % 24, day, day);
                    count += time != alone[static_cast<size_t>(day - 1)];
                }
                // Reading the current time in the same loop mixes a second zone-dependent call
                // with the conversions.
                count += GetNowMillis() < 0;
            }
        });
    }
    // The counters may be read, and the zone put back, only once the threads have ended.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
#ifndef _WIN32
    if (set) setenv("TZ", previous.c_str(), 1);
    _tzset();
#endif
}

TEST(TimeTexts, IntegersAndTimes) {
    ZoneScope zone("TZ=UTC0");
    char buffer[40];
    EXPECT_STREQ(DateIntToText(20100728, buffer, sizeof(buffer)), "2010-07-28");
    EXPECT_STREQ(ClockIntToText(140509, buffer, sizeof(buffer)), "14:05:09");
    // Six bytes hold five characters and the terminator, so the text is cut after the minutes.
    EXPECT_STREQ(ClockIntToText(140509, buffer, 6), "14:05");
    const std::time_t t = MakeTime(2010, 7, 28, 14, 5, 9);
    EXPECT_EQ(t, 1280325909);
    EXPECT_EQ(DateTimeIntsToTime(20100728, 140509), t);
    EXPECT_EQ(MakeTime(2010, 13, 1, 0, 0, 0), MakeTime(2011, 1, 1, 0, 0, 0));  // normalised
    EXPECT_EQ(TimeToDateInt(t), 20100728);
    EXPECT_STREQ(TimeToText(t, buffer, sizeof(buffer)), "2010-07-28 14:05:09");
    EXPECT_STREQ(TimeToClockText(t, buffer, sizeof(buffer)), "14:05:09");
    EXPECT_STREQ(MillisToText(t * 1000LL + 120, buffer, sizeof(buffer)), "2010-07-28/14:05:09.120");
    EXPECT_STREQ(MillisToClockText(t * 1000LL + 7, buffer, sizeof(buffer)), "14:05:09.007");
}

TEST(TimeTexts, LocalZone) {
    ZoneScope zone("TZ=CST-8");
    char buffer[40];
    // POSIX offsets count westward, so CST-8 lies eight hours ahead of UTC and the epoch reads
    // 08:00 there.
    EXPECT_STREQ(MillisToText(0, buffer, sizeof(buffer)), "1970-01-01/08:00:00.000");
    EXPECT_EQ(MakeTime(1970, 1, 1, 8, 0, 0), 0);
}

TEST(TimeParse, DatesAndClocks) {
    EXPECT_EQ(ParseDateInt("2010-07-28"), 20100728);
    // A missing day stays 0 and still gives a number, while a fourth part makes the whole result
    // 0.
    EXPECT_EQ(ParseDateInt("2010-7"), 20100700);
    EXPECT_EQ(ParseDateInt("2010-07-28-01"), 0);
    // 70000 - 65536 = 4464, which becomes the year.
    EXPECT_EQ(ParseDateInt("70000-1-1"), 44640101);  // parts keep 16 bits
    EXPECT_EQ(ParseClockInt("14:05:09"), 140509);
    EXPECT_EQ(ParseClockInt(" 9: 5"), 90500);

    int clock = -1;
    ParseClockText("14: 5: 9", &clock);
    EXPECT_EQ(clock, 140509);
    // Text without a colon still writes the output, so the 140509 from before is replaced by 0.
    ParseClockText("14", &clock);
    EXPECT_EQ(clock, 0);
    ParseClockText("7:30", &clock);
    EXPECT_EQ(clock, 73000);
    ParseClockText("1:2:3", nullptr);
}

TEST(TimeParse, DateTimesAndHttpDates) {
    ZoneScope zone("TZ=UTC0");
    EXPECT_EQ(ParseDateTime("2010-07-28 14:05:09"), 1280325909);
    EXPECT_EQ(ParseDateTime("2010-07-28  14:05:09"), 0);  // two blanks
    EXPECT_EQ(ParseDateTime("2010-07-28"), 0);
    // The date must have its three parts here, although ParseDateInt alone accepts two.
    EXPECT_EQ(ParseDateTime("2010-07 14:05:09"), 0);

    EXPECT_EQ(ParseHttpDate("Wed, 28 Jul 2010 14:05:09 GMT"), 1280325909);
    const std::time_t june = ParseHttpDate("Tue, 01 JUN 2010 00:00:00 GMT");
    EXPECT_EQ(june, MakeTime(2010, 6, 1, 0, 0, 0));
    // Without a comma no field is read, and the zeros go through MakeTime as they are.
    EXPECT_EQ(ParseHttpDate("28 Jul 2010"), MakeTime(0, 0, 0, 0, 0, 0));  // no comma
    // An unknown month name counts as January.
    EXPECT_EQ(ParseHttpDate("Wed, 28 Xyz 2010 14:05:09"), MakeTime(2010, 1, 28, 14, 5, 9));
    ParseHttpDate("Wed,");
    ParseHttpDate("Wed, 2");
}

// The zone name is not read: a date in GMT is taken as local time, as stored times expect.
TEST(TimeParse, HttpDatesAreLocalTime) {
    ZoneScope zone("TZ=CST-8");
    // 14:05:09 in this zone is 06:05:09 UTC, hence eight hours less than the same text gives under
    // UTC.
    EXPECT_EQ(ParseHttpDate("Wed, 28 Jul 2010 14:05:09 GMT"), 1280325909 - 8 * 3600);
}

TEST(TimeParse, CompileDatesAndBuildStamps) {
    int date = -1;
    ParseCompileDate("Jul 28 2010", &date);
    EXPECT_EQ(date, 20100728);
    ParseCompileDate("Oct  7 2010", &date);
    // The compiler's __DATE__ pads a one-digit day with a blank, so two blanks in a row must be
    // accepted.
    EXPECT_EQ(date, 20101007);
    ParseCompileDate("Foo 7 2010", &date);
    // An unknown month becomes 13, unlike in ParseHttpDate: 2010 * 10000 + 13 * 100 + 7.
    EXPECT_EQ(date, 20101307);
    ParseCompileDate("Jul", &date);
    EXPECT_EQ(date, 0);
    ParseCompileDate("Jul 28", &date);
    // With no year after it the day is not taken either, which leaves only 7 * 100.
    EXPECT_EQ(date, 700);

    // The digits are year, month, day, hour and minute, two each; the seconds are dropped.
    EXPECT_EQ(BuildStamp("Jul 28 2010", "14:05:09"), 1007281405);
    char buffer[16];
    EXPECT_STREQ(BuildStampText("Jul 28 2010", "14:05:09", buffer, sizeof(buffer)), "1007281405");
    // From 2022 on the stamp is beyond the int; its text stays whole.
    EXPECT_STREQ(BuildStampText("Dec 29 2026", "13:15:00", buffer, sizeof(buffer)), "2612291315");
}

// Each zone is set just before its reading, with nothing else said to the clock: it follows the change at once.
TEST(NowMillis, IsTheLocalWallClockTakenAsStandardTime) {
    for (const char* zone : {"TZ=UTC0", "TZ=CST-8", "TZ=AEST-10AEDT,M10.1.0,M4.1.0/3", "TZ=EST5EDT,M3.2.0,M11.1.0"}) {
        ZoneScope scope(zone);
        const LONGLONG now = GetNowMillis();
        const LONGLONG utc =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        const std::time_t seconds = static_cast<std::time_t>(utc / 1000);
        std::tm local{};
        ASSERT_EQ(localtime_s(&local, &seconds), 0);
        // MakeTime takes the fields as standard time, so it undoes the zone's offset but not the
        // daylight hour. 15:00 summer time in Sydney is 04:00 UTC, yet comes back as 05:00 UTC.
        const LONGLONG expected =
            MakeTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec) *
                1000LL +
            utc % 1000;
        // The two clocks are read one after the other, so two seconds of difference are allowed.
        EXPECT_NEAR(static_cast<double>(now), static_cast<double>(expected), 2000.0) << zone;
    }
    // In December daylight saving is on in Sydney and off in New York; only the first reads an hour ahead of UTC.
    ZoneScope scope("TZ=AEST-10AEDT,M10.1.0,M4.1.0/3");
    const LONGLONG utc =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const std::time_t seconds = static_cast<std::time_t>(utc / 1000);
    std::tm fields{};
    ASSERT_EQ(localtime_s(&fields, &seconds), 0);
    // Taken from the date on which the test runs, so the check holds in either season.
    const LONGLONG ahead = fields.tm_isdst > 0 ? 3600000 : 0;
    EXPECT_NEAR(static_cast<double>(GetNowMillis() - utc), static_cast<double>(ahead), 2000.0);
}

TEST(Today, MatchesTheLocalClock) {
    tagDATEPARTS parts;
    GetTodayParts(&parts);
    EXPECT_EQ(GetToday(), parts.m_wYear * 10000 + parts.m_nMonth * 100 + parts.m_nDay);
    EXPECT_GE(parts.m_wYear, 2024);
    const int clock = GetNowClock();
    EXPECT_LT(clock, 240000);
    // The last four digits are minutes and seconds; below 6000 means the minutes are under 60.
    EXPECT_LT(clock % 10000, 6000);
}

TEST(SortByKeys, OrdersItemsAndKeepsKeys) {
    DWORD items[] = {10, 20, 30, 40};
    const DWORD keys[] = {3, 0xFFFFFFFF, 1, 2};
    SortByKeys(items, keys, 4, TRUE);
    // Keys compare as unsigned: 0xFFFFFFFF is the largest and puts 20 last, where a signed -1
    // would put it first.
    EXPECT_THAT(items, testing::ElementsAre(30, 40, 10, 20));
    // Only the items move, so afterwards keys and items no longer match by index.
    EXPECT_EQ(keys[1], 0xFFFFFFFFu);
    SortByKeys(items, keys, 0, TRUE);
    EXPECT_THAT(items, testing::ElementsAre(30, 40, 10, 20));

    DWORD more[] = {1, 2, 3};
    const LONGLONG wide[] = {-5, 0x100000000LL, 7};
    // Descending over signed 64-bit keys. Cut to 32 bits, 0x100000000 would be 0 and item 2 would
    // fall behind item 3.
    SortByKeys64(more, wide, 3, FALSE);
    EXPECT_THAT(more, testing::ElementsAre(2, 3, 1));
}

}  // namespace
