// Paths of this system against the network-drive calls: a local file system is on no network drive.

#include <string>

#include "host/host_fixtures.h"
#include "pavlet/host/file_helpers.h"

namespace pavlet::test {
namespace {

TEST(LocalPathsTest, LocalFileSystemsAreConnectedAndNeedNoReconnect) {
    TempFolder folder;
    const std::string file = folder.Write("local.txt", "x");
    for (const std::string& path :
         {file, folder.Path(""), std::string("/"), std::string("/proc/self/status"), std::string("relative/file")}) {
        EXPECT_EQ(GetDriveTypeA(path.c_str()), DRIVE_FIXED) << path;
        EXPECT_EQ(GetRemovableFileStatus(path.c_str()), NETUSE_CONNECTED) << path;
        int reconnected = -1;
        EXPECT_EQ(RemovableFileVerifyReconnect(path.c_str(), &reconnected), NETUSE_CONNECTED) << path;
        EXPECT_EQ(reconnected, 0) << path;
    }
    EXPECT_EQ(GetDriveTypeA(""), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveTypeA(nullptr), DRIVE_NO_ROOT_DIR);
}

}  // namespace
}  // namespace pavlet::test
