// File mappings, views, file times and temporary names.

#include <cstring>
#include <thread>
#include <vector>

#include "pavlet/platform/file_mapping.h"
#include "support/fixtures.h"

namespace pavlet::test {
namespace {

TEST(FileMappingTest, ViewsWriteIntoAFileThatTheMappingLengthened) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    ASSERT_EQ(info.dwAllocationGranularity, 65536u);
    TempFolder folder;
    const std::string path = folder.Write("data.bin", "abc");
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const DWORD size = 65536 + 100;
    const HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, size, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetFileSize(file, nullptr), size);
    char* second = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 65536, 100));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 100, 10), nullptr) << "offsets follow the granularity";
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 65536, 101), nullptr) << "beyond the mapping";
    CloseHandle(mapping);
    std::memcpy(second + 90, "0123456789", 10);  // the view outlives the mapping's handle
    EXPECT_TRUE(UnmapViewOfFile(second));
    EXPECT_FALSE(UnmapViewOfFile(second));
    CloseHandle(file);
    const std::string content = folder.Read("data.bin");
    EXPECT_EQ(content.substr(0, 3), "abc");
    EXPECT_EQ(content.substr(size - 10), "0123456789");
}

TEST(FileMappingTest, TimesAndTemporaryNames) {
    TempFolder folder;
    const std::string path = folder.Write("t.bin", "x");
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    FILETIME written{0x12345670, 0x01D00000};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    FILETIME read{};
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &read));
    EXPECT_EQ(read.dwHighDateTime, written.dwHighDateTime);
    EXPECT_EQ(read.dwLowDateTime, written.dwLowDateTime);
    CloseHandle(file);

    char name[MAX_PATH];
    const UINT first = GetTempFileNameA(folder.Path().c_str(), "", 0, name);
    ASSERT_NE(first, 0u);
    EXPECT_NE(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES) << "created";
    char other[MAX_PATH];
    EXPECT_NE(GetTempFileNameA(folder.Path().c_str(), "", 0, other), 0u);
    EXPECT_STRNE(name, other);
}

// The downloader's connections write their pieces into one file at once, each at its own offset.
TEST(FileMappingTest, WritesAtOffsetsFromSeveralThreads) {
    constexpr DWORD kBlock = 4096;
    constexpr int kThreads = 4, kBlocksEach = 16, kLead = 5;
    TempFolder folder;
    const std::string path = folder.Path("pieces.bin");
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::vector<std::thread> writers;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            // Interleaved blocks, the last ones first, so that every write lands beside another thread's.
            for (int i = kBlocksEach - 1; i >= 0; --i) {
                const int block = i * kThreads + t;
                const std::string bytes(kBlock, static_cast<char>('A' + block % 26));
                OVERLAPPED at{};
                at.Offset = kLead + static_cast<DWORD>(block) * kBlock;
                DWORD written = 0;
                if (!WriteFile(file, bytes.data(), kBlock, &written, &at) || written != kBlock ||
                    at.InternalHigh != kBlock)
                    ++failures[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    CloseHandle(file);
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    const std::string content = folder.Read("pieces.bin");
    ASSERT_EQ(content.size(), kLead + size_t{kThreads} * kBlocksEach * kBlock);
    EXPECT_EQ(content.substr(0, kLead), std::string(kLead, '\0')) << "the bytes before the first offset stay a hole";
    for (int block = 0; block < kThreads * kBlocksEach; ++block)
        EXPECT_EQ(content.substr(kLead + size_t{kBlock} * block, kBlock), std::string(kBlock, 'A' + block % 26))
            << block;
}

TEST(FileMappingTest, AWriteToAFullDiskFailsWithDiskFull) {
    if (IsWindows()) GTEST_SKIP() << "Windows has no device that is always full";
    const HANDLE full = CreateFileA("/dev/full", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(full, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    at.Offset = 100;
    DWORD written = 1;
    EXPECT_FALSE(WriteFile(full, "abc", 3, &written, &at));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(at.Internal, static_cast<ULONG_PTR>(ERROR_DISK_FULL));
    CloseHandle(full);
}

}  // namespace
}  // namespace pavlet::test
