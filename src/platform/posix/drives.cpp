// Disk identities from sysfs, served through the device control call.

#include "platform/posix/drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "pavlet/platform/file_io.h"
#include "platform/posix/errors.h"
#include "platform/posix/handles.h"

namespace pavlet::posix {
namespace {

constexpr char kBlockFolder[] = "/sys/block/";
constexpr char kDrivePrefix[] = "\\\\.\\PhysicalDrive";

std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::string Attribute(const std::string& path) {
    return Trimmed(ReadWholeFile(path.c_str()).value_or(""));
}

// A SCSI unit serial number page: four header bytes, the third and fourth its length.
std::string SerialFromPage(const std::string& page) {
    if (page.size() < 4) return "";
    const size_t length = std::min<size_t>(static_cast<unsigned char>(page[3]), page.size() - 4);
    return Trimmed(std::string_view(page).substr(4, length));
}

// The last part of the link's target: the driver's name for a device's "driver" link.
std::string DriverName(const std::string& link) {
    char target[PATH_MAX] = {};
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return "";
    const std::string path(target, static_cast<size_t>(length));
    return path.substr(path.find_last_of('/') + 1);
}

bool IsDisk(const std::string& name) {
    struct stat status {};
    if (name.compare(0, 2, "sr") == 0 || name.compare(0, 2, "fd") == 0) return false;
    return ::stat((kBlockFolder + name + "/device").c_str(), &status) == 0;
}

class DriveDevice : public KernelObject {
public:
    explicit DriveDevice(std::string block) : m_block(std::move(block)) {}
    const std::string& Block() const { return m_block; }

private:
    std::string m_block;
};

BOOL QueryDescriptor(const DriveDevice& drive, const void* input, DWORD inputSize, void* output, DWORD outputSize,
                     DWORD* returned) {
    STORAGE_PROPERTY_QUERY query{};
    if (!input || inputSize < offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    std::memcpy(&query, input, offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters));
    if (query.PropertyId != 0 || query.QueryType != 0) return Fail(ERROR_NOT_SUPPORTED);
    const std::string descriptor = BuildDeviceDescriptor(ReadDriveFacts(drive.Block()));
    // As the stack does, a short buffer receives the start of the descriptor, whose size field tells what it missed.
    if (!output || outputSize < 2 * sizeof(DWORD)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    const DWORD copied = std::min<DWORD>(outputSize, static_cast<DWORD>(descriptor.size()));
    std::memcpy(output, descriptor.data(), copied);
    if (returned) *returned = copied;
    return TRUE;
}

}  // namespace

std::vector<std::string> ListDrives() {
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(kBlockFolder)) {
        while (const dirent* entry = ::readdir(folder)) {
            if (entry->d_name[0] != '.' && IsDisk(entry->d_name)) names.emplace_back(entry->d_name);
        }
        ::closedir(folder);
    }
    // sda before sdb before sdaa, as the kernel numbers them
    std::sort(names.begin(), names.end(), [](const std::string& left, const std::string& right) {
        return left.size() != right.size() ? left.size() < right.size() : left < right;
    });
    return names;
}

DriveFacts ReadDriveFacts(const std::string& block) {
    const std::string device = kBlockFolder + block + "/device/";
    DriveFacts facts;
    facts.vendor = Attribute(device + "vendor");
    facts.product = Attribute(device + "model");
    facts.revision = Attribute(device + "rev");
    if (facts.revision.empty()) facts.revision = Attribute(device + "firmware_rev");
    facts.serial = Attribute(device + "serial");
    if (facts.serial.empty()) facts.serial = Attribute(kBlockFolder + block + "/serial");
    if (facts.serial.empty()) facts.serial = SerialFromPage(ReadWholeFile((device + "vpd_pg80").c_str()).value_or(""));
    facts.removable = Attribute(kBlockFolder + block + "/removable") == "1";
    // A disk that names no model, as paravirtual ones do, is named by its driver, as the stack names such disks.
    if (facts.product.empty()) facts.product = DriverName(device + "driver");
    // A vendor field that names no vendor, only a number, is left out as the stack leaves it out.
    if (facts.vendor.compare(0, 2, "0x") == 0) facts.vendor.clear();
    return facts;
}

std::string BuildDeviceDescriptor(const DriveFacts& facts) {
    constexpr size_t kFixed = offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);
    std::string bytes(kFixed, '\0');
    STORAGE_DEVICE_DESCRIPTOR head{};
    auto append = [&bytes](const std::string& text) -> DWORD {
        if (text.empty()) return 0;
        const auto offset = static_cast<DWORD>(bytes.size());
        bytes.append(text).push_back('\0');
        return offset;
    };
    std::string serial = facts.serial;
    if (serial.size() % 2 != 0) serial += ' ';
    std::string digits;
    for (size_t i = 0; i < serial.size(); ++i) {
        constexpr char kHex[] = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(serial[i ^ 1]);
        digits += kHex[byte >> 4];
        digits += kHex[byte & 15];
    }
    head.Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
    head.RemovableMedia = facts.removable;
    head.VendorIdOffset = append(facts.vendor);
    head.ProductIdOffset = append(facts.product);
    head.ProductRevisionOffset = append(facts.revision);
    head.SerialNumberOffset = append(digits);
    head.Size = static_cast<DWORD>(bytes.size());
    std::memcpy(bytes.data(), &head, kFixed);
    return bytes;
}

}  // namespace pavlet::posix

using namespace pavlet::posix;

HANDLE pavlet::OpenDevice(const char* name, DWORD, DWORD, DWORD, DWORD) {
    const size_t prefix = sizeof kDrivePrefix - 1;
    if (!name || std::strncmp(name, kDrivePrefix, prefix) != 0 || name[prefix] < '0' || name[prefix] > '9') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    char* end = nullptr;
    const unsigned long number = std::strtoul(name + prefix, &end, 10);
    const std::vector<std::string> drives = ListDrives();
    if (*end != '\0' || number >= drives.size()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = OpenHandle(std::make_shared<DriveDevice>(drives[number]));
    return handle ? handle : INVALID_HANDLE_VALUE;
}

BOOL DeviceIoControl(HANDLE device, DWORD code, void* input, DWORD inputSize, void* output, DWORD outputSize,
                     DWORD* returned, OVERLAPPED*) {
    if (returned) *returned = 0;
    const std::shared_ptr<DriveDevice> drive = FromHandle<DriveDevice>(device);
    if (!drive) return FALSE;
    if (code == IOCTL_STORAGE_QUERY_PROPERTY)
        return QueryDescriptor(*drive, input, inputSize, output, outputSize, returned);
    return Fail(ERROR_NOT_SUPPORTED);
}
