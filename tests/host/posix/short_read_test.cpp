// A file that holds fewer bytes than its size says: sysfs reports a page for each attribute.

#include <sys/stat.h>

#include <cstdlib>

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

}  // namespace
}  // namespace pavlet::test
