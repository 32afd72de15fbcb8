// What this system's layer answers from the kernel: processor times, memory, the version, and disks.

#include <unistd.h>

#include <cstring>
#include <vector>

#include "host/host_fixtures.h"
#include "pavlet/platform/system_services.h"
#include "platform/posix/drives.h"

namespace pavlet::test {
namespace {

TEST(SystemFactsTest, TheNativeQueryAnswersItsThreeClasses) {
    const SystemQuery query = FindSystemQuery();
    ASSERT_NE(query, nullptr);
    SystemBasicRecord basic{};
    ASSERT_EQ(query(SystemBasicInformation, &basic, sizeof basic, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(basic.processorCount, std::min(::sysconf(_SC_NPROCESSORS_ONLN), 255L));
    EXPECT_EQ(query(SystemBasicInformation, &basic, sizeof basic - 1, nullptr), STATUS_INFO_LENGTH_MISMATCH);
    SystemTimeRecord clock{};
    ASSERT_EQ(query(SystemTimeOfDayInformation, &clock, sizeof clock, nullptr), STATUS_SUCCESS);
    EXPECT_NEAR(static_cast<double>(clock.currentTime - 116444736000000000LL) / 1e7, std::time(nullptr), 2);
    SystemPerformanceRecord first{}, second{};
    ASSERT_EQ(query(SystemPerformanceInformation, &first, sizeof first, nullptr), STATUS_SUCCESS);
    ASSERT_EQ(query(SystemPerformanceInformation, &second, sizeof second, nullptr), STATUS_SUCCESS);
    EXPECT_GT(first.idleTime, 0);
    EXPECT_GE(second.idleTime, first.idleTime);
    EXPECT_EQ(query(5, &first, sizeof first, nullptr), STATUS_INVALID_INFO_CLASS);
}

TEST(SystemFactsTest, VersionAndMemoryComeFromTheKernel) {
    OSVERSIONINFOEXA version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)));
    EXPECT_EQ(version.dwPlatformId, VER_PLATFORM_POSIX);
    EXPECT_GT(version.dwMajorVersion, 2u);
    version.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)));
    MEMORYSTATUS memory{};
    GlobalMemoryStatus(&memory);
    EXPECT_GT(memory.dwTotalPhys, memory.dwAvailPhys);
    EXPECT_LE(memory.dwMemoryLoad, 100u);
}

TEST(SystemFactsTest, DrivesAnswerTheDescriptorQueryAndRefuseDiskCommands) {
    EXPECT_EQ(OpenDevice("\\\\.\\Scsi0:", 0, 0, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenDevice("\\\\.\\PhysicalDrive999", 0, 0, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    if (posix::ListDrives().empty()) GTEST_SKIP() << "this machine has no disk in sysfs";
    const HANDLE drive = OpenDevice("\\\\.\\PhysicalDrive0", 0, FILE_SHARE_READ, OPEN_EXISTING, 0);
    ASSERT_NE(drive, INVALID_HANDLE_VALUE);
    STORAGE_PROPERTY_QUERY query{};
    std::vector<BYTE> descriptor(4096);
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor.data(),
                                static_cast<DWORD>(descriptor.size()), &returned, nullptr));
    STORAGE_DEVICE_DESCRIPTOR head{};
    std::memcpy(&head, descriptor.data(), sizeof head);
    EXPECT_EQ(head.Size, returned);
    BYTE shortAnswer[8];
    ASSERT_TRUE(DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, shortAnswer,
                                sizeof shortAnswer, &returned, nullptr));
    EXPECT_EQ(returned, sizeof shortAnswer);
    BYTE version[24];
    EXPECT_FALSE(DeviceIoControl(drive, SMART_GET_VERSION, nullptr, 0, version, sizeof version, &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_TRUE(CloseHandle(drive));
    EXPECT_FALSE(DeviceIoControl(drive, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor.data(),
                                 static_cast<DWORD>(descriptor.size()), &returned, nullptr));
}

}  // namespace
}  // namespace pavlet::test
