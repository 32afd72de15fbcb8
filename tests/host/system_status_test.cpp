// Processor and memory load, and the version texts.

#include <algorithm>
#include <cstring>
#include <string>

#include "host/host_fixtures.h"
#include "host/system_status.h"
#include "pavlet/host/system_status.h"

namespace pavlet::test {
namespace {

// A native query whose idle time and clock the test sets.
struct FakeSystem {
    static inline int queries = 0;
    static inline LONGLONG clock = 0, idle = 0;
    static inline BYTE processors = 2;
    static inline bool fails = false;

    static LONG WINAPI Query(ULONG infoClass, void* info, ULONG, ULONG*) {
        ++queries;
        if (fails) return -1;
        if (infoClass == SystemBasicInformation) static_cast<SystemBasicRecord*>(info)->processorCount = processors;
        if (infoClass == SystemTimeOfDayInformation) static_cast<SystemTimeRecord*>(info)->currentTime = clock;
        if (infoClass == SystemPerformanceInformation) static_cast<SystemPerformanceRecord*>(info)->idleTime = idle;
        return 0;
    }
    // Moves the clock by a second, of which each processor spent `idleShare` percent idle.
    static void Advance(int idleShare) {
        clock += 10000000;
        idle += 10000000LL * idleShare / 100 * processors;
    }
};

TEST(CpuLoadTest, LoadComesFromIdleTimeAtMostOnceASecond) {
    CpuLoadMeter meter;
    FakeSystem::queries = 0;
    EXPECT_EQ(meter.Measure(100, FakeSystem::Query), 0);  // the first look only takes the counters
    EXPECT_EQ(FakeSystem::queries, 3);
    FakeSystem::Advance(25);
    EXPECT_EQ(meter.Measure(100, FakeSystem::Query), 0);  // within the same second: no query
    EXPECT_EQ(FakeSystem::queries, 3);
    EXPECT_EQ(meter.Measure(101, FakeSystem::Query), 75);
    FakeSystem::Advance(100);
    EXPECT_EQ(meter.Measure(102, FakeSystem::Query), 75);  // a load of 0 keeps the last value
    FakeSystem::Advance(-50);                              // idle ran ahead of the clock
    EXPECT_EQ(meter.Measure(103, FakeSystem::Query), 100);
    FakeSystem::Advance(120);
    EXPECT_EQ(meter.Measure(104, FakeSystem::Query), 100);  // below 0 keeps it too
    FakeSystem::fails = true;
    FakeSystem::Advance(50);
    EXPECT_EQ(meter.Measure(105, FakeSystem::Query), 100);
    FakeSystem::fails = false;
    EXPECT_EQ(meter.Measure(106, nullptr), 100);
}

TEST(CpuLoadTest, TheMachinesLoadsArePercentages) {
    EXPECT_LE(GetCpuUsage(), 100);
    const unsigned short memory = GetMemUsage();
    EXPECT_GT(memory, 0);
    EXPECT_LE(memory, 100);
}

OSVERSIONINFOEXA Version(DWORD platform, DWORD major, DWORD minor, DWORD build, const char* servicePack,
                         BYTE productType = 0, WORD suites = 0) {
    OSVERSIONINFOEXA version{};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwPlatformId = platform;
    version.dwMajorVersion = major;
    version.dwMinorVersion = minor;
    version.dwBuildNumber = build;
    std::strncpy(version.szCSDVersion, servicePack, sizeof version.szCSDVersion - 1);
    version.wProductType = productType;
    version.wSuiteMask = suites;
    return version;
}

TEST(OsVersionTest, RecordsBecomeDisplayTexts) {
    constexpr DWORD nt = VER_PLATFORM_WIN32_NT, nine = VER_PLATFORM_WIN32_WINDOWS;
    struct Case {
        OSVERSIONINFOEXA version;
        bool extended;
        const char* productType;
        std::string expected;
    } cases[] = {
        {Version(nt, 5, 1, 2600, "Service Pack 3", VER_NT_WORKSTATION), true, nullptr,
         "Windows XP Professional Service Pack 3 (Build 2600)"},
        {Version(nt, 5, 1, 2600, "", VER_NT_WORKSTATION, VER_SUITE_PERSONAL), true, nullptr,
         "Windows XP Personal  (Build 2600)"},
        {Version(nt, 5, 2, 0x10000ECE, "SP2", VER_NT_SERVER, VER_SUITE_ENTERPRISE), true, nullptr,
         "Windows 2003 Advanced Server SP2 (Build 3790)"},
        {Version(nt, 5, 0, 2195, "SP4", VER_NT_SERVER, VER_SUITE_DATACENTER), true, nullptr,
         "Windows 2000 DataCenter Server SP4 (Build 2195)"},
        {Version(nt, 6, 1, 7601, "SP1", VER_NT_DOMAIN_CONTROLLER), true, nullptr, "Windows Vista SP1 (Build 7601)"},
        {Version(nt, 4, 0, 1381, "Service Pack 6"), false, "lanmannt",
         "Windows NT Server version 4.0 Service Pack 6 (Build 1381)\n"},
        {Version(nt, 4, 0, 1381, ""), false, "WinNT", "Windows NT Professional version 4.0  (Build 1381)\n"},
        {Version(nine, 4, 0, 950, " C"), false, nullptr, "Windows 95 OSR2"},
        {Version(nine, 4, 10, 2222, " A"), false, nullptr, "Windows 98 SE"},
        {Version(nine, 4, 90, 3000, ""), false, nullptr, "Windows Me"},
        {Version(VER_PLATFORM_WIN32s, 3, 1, 0, ""), false, nullptr, "Win32s"},
        {Version(0x50, 6, 1, 0, ""), true, nullptr, ""},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(OsVersionText(test.version, test.extended, test.productType), test.expected);
    }
}

TEST(OsVersionTest, TextsAreBoundedAndASizeOf0LeavesTheBuffer) {
    char text[8] = "keep";
    EXPECT_EQ(GetOsVer(text, 0), text);
    EXPECT_STREQ(text, "keep");
    GetOsVerEx(text, sizeof text);
    EXPECT_LT(std::strlen(text), sizeof text);
    char full[64];
    GetOsVerEx(full, sizeof full);
    EXPECT_EQ(std::count(full, full + std::strlen(full), '.'), 2) << full;
    GetOsVer(full, sizeof full);
    if (IsWindows()) {
        EXPECT_EQ(std::string(full).rfind("Windows", 0), 0u) << full;
    }
}

TEST(HalfOpenLimitTest, OnlyKnownDriverVersionsHaveAnOffset) {
    VS_FIXEDFILEINFO info{};
    info.dwFileVersionMS = 0x00050001;
    info.dwFileVersionLS = 0x0A280D42;
    EXPECT_EQ(FileVersionText(info), "5.1.2600.3394");
    EXPECT_EQ(HalfOpenLimitOffset("5.1.2600.3394"), 0x4F7A2);
    EXPECT_EQ(HalfOpenLimitOffset("5.2.3790.4573"), 0);
    EXPECT_EQ(HalfOpenLimitOffset("5.1.2600.5513"), -1);
    EXPECT_EQ(GetTcpHalfOpenLimits(), -1);  // no driver of those versions here
}

}  // namespace
}  // namespace pavlet::test
