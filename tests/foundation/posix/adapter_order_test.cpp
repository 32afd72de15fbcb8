// The order of the adapter table on this system, from a folder laid out as sysfs lays out its interfaces.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/interfaces.h"
#include "support/fixtures.h"

namespace {

using pavlet::test::TempFolder;

struct Interface {
    const char* name;
    int index;
    int type;           // 1 Ethernet, 772 loopback
    bool device;        // a bus device behind it
    int assigned;       // 0 permanent, 1 random, 3 set
    const char* flags;  // 0x1 is up
};

void Lay(const TempFolder& folder, const Interface& item) {
    const std::string at = std::string(item.name) + "/";
    std::filesystem::create_directories(folder.Path(at));
    folder.Write(at + "ifindex", std::to_string(item.index) + "\n");
    folder.Write(at + "type", std::to_string(item.type) + "\n");
    folder.Write(at + "addr_assign_type", std::to_string(item.assigned) + "\n");
    folder.Write(at + "flags", std::string(item.flags) + "\n");
    folder.Write(at + "address", "02:00:00:00:00:0" + std::to_string(item.index % 10) + "\n");
    folder.Write(at + "addr_len", "6\n");
    if (item.device) std::filesystem::create_directories(folder.Path(at + "device"));
}

// A virtual device that is down came first here, with an address the kernel draws afresh each time it is made, and
// the machine's identity followed it.
TEST(AdapterOrder, LastingDevicesFirstAndMadeUpOnesThatAreDownLeftOut) {
    TempFolder folder;
    const Interface interfaces[] = {
        {"lo", 1, 772, false, 0, "0x9"},     {"ifb0", 2, 1, false, 1, "0x82"},   {"br0", 3, 1, false, 3, "0x1003"},
        {"eth0", 4, 1, true, 0, "0x1003"},   {"eth1", 5, 1, true, 0, "0x1002"},  {"usb0", 6, 1, true, 1, "0x1003"},
        {"veth7", 7, 1, false, 1, "0x1003"}, {"dummy0", 8, 1, false, 1, "0x82"},
    };
    for (const Interface& item : interfaces) Lay(folder, item);
    EXPECT_EQ(pavlet::posix::AdapterOrder(folder.Path("")),
              (std::vector<std::string>{"eth0", "eth1", "br0", "usb0", "veth7"}));
    EXPECT_TRUE(pavlet::posix::AdapterOrder(folder.Path("missing")).empty());
}

}  // namespace
