// A file that holds fewer bytes than its size says: sysfs reports a page for each attribute.

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_fixtures.h"
#include "pavlet/host/file_helpers.h"

namespace pavlet::test {
namespace {

TEST(ShortReadTest, ReadBinaryFileReportsTheBytesReallyRead) {
    const char* path = "/sys/devices/system/cpu/online";
    struct stat status {};
    if (::stat(path, &status) != 0 || status.st_size == 0) GTEST_SKIP() << "no sysfs attribute to read";
    unsigned long length = 0;
    void* bytes = ReadBinaryFile(path, &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_LT(length, static_cast<unsigned long>(status.st_size));
    EXPECT_EQ(static_cast<char*>(bytes)[length - 1], '\n');
    std::free(bytes);
}

// Files under /proc say they are empty, yet hold text: both readers read to the end. A directory opens as a file
// whose length reads as the largest offset; it gives nothing and asks for no memory by that length.
TEST(ShortReadTest, FilesThatSayTheyAreEmptyAreReadToTheirEnd) {
    const char* path = "/proc/self/status";
    struct stat status {};
    if (::stat(path, &status) != 0 || status.st_size != 0) GTEST_SKIP() << "no /proc file of size 0 to read";
    unsigned long length = 0;
    char* text = ReadTextFile(path, &length);
    EXPECT_NE(std::strstr(text, "Name:"), nullptr);
    EXPECT_EQ(length, std::strlen(text) + 1);
    std::free(text);
    void* bytes = ReadBinaryFile(path, &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(bytes), 5), "Name:");
    std::free(bytes);

    TempFolder folder;
    length = 99;
    EXPECT_EQ(ReadBinaryFile(folder.Path("").c_str(), &length), nullptr);
    EXPECT_EQ(length, 0u);
    text = ReadTextFile(folder.Path("").c_str(), &length);
    EXPECT_STREQ(text, "");
    std::free(text);
}

}  // namespace
}  // namespace pavlet::test
