// The ways of asking a drive for its identity: SMART through the disk, the SCSI miniport, SMART straight to the
// drive, the storage stack's descriptor, and the 9x driver.

#include <cstring>
#include <exception>
#include <vector>

#include "host/disk_identity.h"
#include "pavlet/platform/format.h"
#include "pavlet/platform/system_services.h"

namespace pavlet {
namespace {

#pragma pack(push, 1)
struct IdeRegisters {
    BYTE features, sectorCount, sectorNumber, cylinderLow, cylinderHigh, driveHead, command, reserved;
};
struct SmartInput {  // the command block sent to the drive
    DWORD bufferSize;
    IdeRegisters registers;
    BYTE driveNumber;
    BYTE reserved[3];
    DWORD reserved2[4];
    BYTE buffer[1];
};
struct SmartVersion {
    BYTE version, revision, reserved, ideDeviceMap;
    DWORD capabilities;
    DWORD reserved2[4];
};
struct MiniportHeader {
    DWORD headerLength;
    char signature[8];
    DWORD timeout;
    DWORD controlCode;
    DWORD returnCode;
    DWORD length;
};
#pragma pack(pop)
static_assert(sizeof(SmartInput) == 33 && sizeof(SmartVersion) == 24 && sizeof(MiniportHeader) == 28);

constexpr BYTE kIdentify = 0xEC;
constexpr BYTE kAtapiIdentify = 0xA1;
constexpr DWORD kIdentifySize = 512;
constexpr DWORD kAnswerHeader = 16;  // the answer's size and driver status in front of the IDENTIFY data
constexpr DWORD kMiniportIdentify = 0x1B0501;
constexpr DWORD kVxdIdentify = 1;
constexpr DWORD kVxdAnswerSize = 4108;
constexpr DWORD kDescriptorRoom = 10000;

// Closes the device at the end of the scope.
class Device {
public:
    Device(const char* name, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING, DWORD flags = 0)
        : m_handle(OpenDevice(name, access, share, disposition, flags)) {}
    ~Device() {
        if (IsOpen()) CloseHandle(m_handle);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    bool Control(DWORD code, void* input, DWORD inputSize, void* output, DWORD outputSize) const {
        DWORD returned = 0;
        return DeviceIoControl(m_handle, code, input, inputSize, output, outputSize, &returned, nullptr) != FALSE;
    }
    bool Control(DWORD code, void* input, DWORD inputSize, void* output, DWORD outputSize, DWORD& returned) const {
        return DeviceIoControl(m_handle, code, input, inputSize, output, outputSize, &returned, nullptr) != FALSE;
    }

private:
    HANDLE m_handle;
};

std::string DriveName(int drive) {
    return Format("\\\\.\\PhysicalDrive%d", drive);
}

void StoreAnswer(const BYTE* answer, tagDISKINFO* info) {
    WORD words[kIdentifyWords];
    std::memcpy(words, answer, sizeof words);
    StoreIdeIdentity(words, info);
}

bool DoIdentify(const Device& device, BYTE command, int drive, tagDISKINFO* info) {
    SmartInput input{};
    input.bufferSize = kIdentifySize;
    input.registers.sectorCount = 1;
    input.registers.driveHead = static_cast<BYTE>(0xA0 | ((drive & 1) << 4));
    input.registers.command = command;
    input.driveNumber = static_cast<BYTE>(drive);
    std::vector<BYTE> output(kAnswerHeader + kIdentifySize);
    if (!device.Control(SMART_RCV_DRIVE_DATA, &input, sizeof input - 1, output.data(), output.size())) return false;
    StoreAnswer(output.data() + kAnswerHeader, info);
    return true;
}

}  // namespace

BOOL ReadDriveBySmart(int drive, tagDISKINFO* info) {
    const Device device(DriveName(drive).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!device.IsOpen()) return FALSE;
    SmartVersion version{};
    if (!device.Control(SMART_GET_VERSION, nullptr, 0, &version, sizeof version) && version.ideDeviceMap == 0) {
        return FALSE;
    }
    const BYTE command = ((version.ideDeviceMap >> (drive & 31)) & 0x10) ? kAtapiIdentify : kIdentify;
    return DoIdentify(device, command, drive, info);
}

BOOL ReadDriveByScsiMiniport(int drive, tagDISKINFO* info) {
    constexpr DWORD kCommandSize = sizeof(SmartInput) - 1;
    constexpr DWORD kAnswerLength = kAnswerHeader + 1 + kIdentifySize;  // 529
    constexpr DWORD kBlockSize = sizeof(MiniportHeader) + kAnswerLength;
    BOOL found = FALSE;
    for (int port = 0; port < 16; ++port) {
        const Device device(Format("\\\\.\\Scsi%d:", port).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (!device.IsOpen()) continue;
        std::vector<BYTE> block(kBlockSize);
        MiniportHeader header{
            sizeof(MiniportHeader), {'S', 'C', 'S', 'I', 'D', 'I', 'S', 'K'}, 10000, kMiniportIdentify, 0,
            kAnswerLength};
        SmartInput command{};
        command.bufferSize = kIdentifySize;
        command.registers.sectorCount = 1;
        command.registers.sectorNumber = 1;
        command.registers.driveHead = static_cast<BYTE>(0xA0 | ((drive & 1) << 4));
        command.registers.command = kIdentify;
        command.driveNumber = static_cast<BYTE>(drive);
        std::memcpy(block.data(), &header, sizeof header);
        std::memcpy(block.data() + sizeof header, &command, kCommandSize);
        if (!device.Control(IOCTL_SCSI_MINIPORT, block.data(), sizeof header + kCommandSize, block.data(),
                            kBlockSize)) {
            continue;
        }
        const BYTE* identify = block.data() + sizeof header + kAnswerHeader;
        if (identify[54] == 0) continue;
        StoreAnswer(identify, info);
        found = TRUE;
    }
    return found;
}

BOOL ReadDriveBySmartDirect(int drive, tagDISKINFO* info) {
    const Device device(DriveName(drive).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    SmartVersion version{};
    if (!device.IsOpen() || !device.Control(SMART_GET_VERSION, nullptr, 0, &version, sizeof version)) return FALSE;
    std::vector<BYTE> block(sizeof(SmartInput) + kIdentifySize);  // 545
    SmartInput command{};
    command.registers.command = kIdentify;
    std::memcpy(block.data(), &command, sizeof command);
    if (!device.Control(SMART_RCV_DRIVE_DATA, block.data(), sizeof command, block.data(), block.size())) return FALSE;
    StoreAnswer(block.data() + kAnswerHeader, info);
    return TRUE;
}

BOOL ReadDriveByStorageQuery(int drive, tagDISKINFO* info) {
    const Device device(DriveName(drive).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!device.IsOpen()) return FALSE;
    struct {
        DWORD propertyId, queryType;
        BYTE parameters[4];
    } query{};
    std::vector<BYTE> descriptor(kDescriptorRoom);
    DWORD returned = 0;
    if (!device.Control(IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor.data(), kDescriptorRoom,
                        returned)) {
        return FALSE;
    }
    return StoreStorageIdentity(descriptor.data(), std::min(returned, kDescriptorRoom), info);
}

BOOL ReadDriveByVxd(int drive, tagDISKINFO* info) {
    if (!SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS)) return FALSE;
    std::vector<BYTE> answer(kVxdAnswerSize);
    bool answered = false;
    {
        const Device device("\\\\.\\IDE21201.VXD", 0, 0, 0, FILE_FLAG_DELETE_ON_CLOSE);
        answered = device.IsOpen() && device.Control(kVxdIdentify, nullptr, 0, answer.data(), kVxdAnswerSize);
    }
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    return answered && StoreVxdIdentity(answer.data(), answer.size(), drive, info);
}

}  // namespace pavlet
