// File mappings, views, file times and temporary names.

#include <cstring>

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

}  // namespace
}  // namespace pavlet::test
