// The storage descriptor that this system makes from sysfs reads back, through the library's decoding, as the facts
// it was made from.

#include "host/disk_identity.h"
#include "host/host_fixtures.h"
#include "platform/posix/drives.h"

namespace pavlet::test {
namespace {

TEST(DriveDescriptorTest, DecodesToTheFactsItWasMadeFrom) {
    for (const char* serial : {"S3Z9NB0K123456", "ODD12", "WD-WCC4E1234567     "}) {
        posix::DriveFacts facts{"ATA", "Samsung SSD 860", "RVT0", serial, false};
        const std::string descriptor = posix::BuildDeviceDescriptor(facts);
        tagDISKINFO info{};
        ASSERT_TRUE(StoreStorageIdentity(reinterpret_cast<const BYTE*>(descriptor.data()), descriptor.size(), &info));
        EXPECT_STREQ(info.m_szModel, "Samsung SSD 860");
        EXPECT_STREQ(info.m_szFirmwareRev, "RVT0");
        EXPECT_EQ(std::string(info.m_szSerialNumber), std::string(serial).substr(0, std::string(serial).find(' ')));
    }
}

TEST(DriveDescriptorTest, ADiskWithoutAProductNameIsNotIdentified) {
    const std::string descriptor = posix::BuildDeviceDescriptor({"", "", "", "1048596", false});
    tagDISKINFO info{};
    EXPECT_FALSE(StoreStorageIdentity(reinterpret_cast<const BYTE*>(descriptor.data()), descriptor.size(), &info));
    EXPECT_STREQ(info.m_szSerialNumber, "1048596");
}

}  // namespace
}  // namespace pavlet::test
