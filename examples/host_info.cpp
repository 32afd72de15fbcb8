// Prints what the library can tell about the machine it runs on: its identity on the network, the system and its
// loads, and the identities of its hardware, with "unavailable" for what this machine does not let it read.

#include <cstdio>
#include <string>
#include <thread>

#include "pavlet/foundation/network_identity.h"
#include "pavlet/host/hardware_id.h"
#include "pavlet/host/system_status.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/ole_automation.h"
#include "support/command_line.h"

namespace {

constexpr char kUsage[] =
    "usage: host_info [--drive N]\n"
    "Prints the machine id, address and MAC, the system's version and loads, and the identities of disk N (0 by\n"
    "default), processor and BIOS.\n";

void Print(const char* name, const std::string& value) {
    std::printf("%-22s %s\n", name, value.empty() ? "unavailable" : pavlet::Utf8FromAnsi(value).c_str());
}

// The text that a reader of the library's kind leaves in its buffer, or "" when it failed.
template <class Reader>
std::string Read(Reader reader) {
    char text[2048] = {};
    return reader(text, static_cast<DWORD>(sizeof text)) ? std::string(text) : std::string();
}

void PrintNetwork() {
    char text[260] = {};
    GetMachineId(text, sizeof text);
    Print("machine id", text);
    tagIPV4 address{};
    Print("address", GetLocalMachineIp(&address) ? IPv4ToText(address, text, sizeof text) : "");
    tagMAC mac{};
    GetLocalMachineUniMac(&mac);
    Print("MAC", MacToText(mac, text, sizeof text));
}

void PrintSystem() {
    char text[260] = {};
    Print("system", GetOsVer(text, sizeof text));
    Print("system version", GetOsVerEx(text, sizeof text));
    // The processor load is measured between two calls at least a second apart.
    GetCpuUsage();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Print("processor load", std::to_string(GetCpuUsage()) + "%");
    Print("memory load", std::to_string(GetMemUsage()) + "%");
    const LONG limit = GetTcpHalfOpenLimits();
    Print("TCP half-open limit", limit < 0 ? "" : std::to_string(limit));
}

void PrintHardware(long drive) {
    Print("disk serial number",
          Read([drive](char* text, DWORD size) { return ReadPhysicalDiskSerialNumber(drive, text, size); }));
    Print("processor signature", Read([](char* text, DWORD size) { return ReadCpuInfo(0, text, size); }));
    Print("BIOS release date", Read(ReadBiosReleaseDate));
    Print("BIOS identity", Read(ReadBiosInfo));
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine arguments(argc, argv, kUsage);
    const long drive = arguments.Number("--drive", 0, 15, 0);
    arguments.Operands(0, 0);
    // The BIOS readers ask the system's management service, which needs COM on this thread.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool sockets = SocketStartup() == 0;
    if (sockets) PrintNetwork();
    PrintSystem();
    PrintHardware(drive);
    if (sockets) SocketCleanup();
    CoUninitialize();
    return 0;
}
