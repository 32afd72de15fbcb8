// Processor and memory load, and the TCP/IP driver's half-open limit.

#include "host/system_status.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pavlet/foundation/text_edit.h"
#include "pavlet/host/system_status.h"
#include "pavlet/platform/file_io.h"
#include "pavlet/platform/format.h"

namespace pavlet {
namespace {

struct HalfOpenDriver {
    const char* version;
    long offset;
};

// The offset 0 of the last row reads the first four bytes of that driver.
constexpr HalfOpenDriver kHalfOpenDrivers[] = {
    {"5.1.2600.3394", 0x4F7A2},
    {"5.1.2600.5625", 0x4FB46},
    {"5.1.2600.5512", 0x4FA46},
    {"5.2.3790.4573", 0},
};
constexpr DWORD kLargestVersionBlock = 16384;

CpuLoadMeter& ProcessMeter() {
    static CpuLoadMeter* meter = new CpuLoadMeter;
    return *meter;
}

}  // namespace

unsigned short CpuLoadMeter::Measure(time_t now, SystemQuery query) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (now - m_tLastLook < 1 && now >= m_tLastLook) return m_wLastLoad;
    m_tLastLook = now;
    SystemBasicRecord basic{};
    SystemTimeRecord clock{};
    SystemPerformanceRecord performance{};
    if (!query || query(SystemBasicInformation, &basic, sizeof basic, nullptr) != 0 ||
        query(SystemTimeOfDayInformation, &clock, sizeof clock, nullptr) != 0 ||
        query(SystemPerformanceInformation, &performance, sizeof performance, nullptr) != 0) {
        return m_wLastLoad;
    }
    const auto systemTime = static_cast<double>(clock.currentTime);
    const auto idleTime = static_cast<double>(performance.idleTime);
    if (m_bHaveIdle) {
        const double elapsed = systemTime - m_dPrevSystemTime;
        if (std::fabs(elapsed) < 0.001) return m_wLastLoad;
        const double processors = basic.processorCount ? basic.processorCount : 1;
        const double idle = (idleTime - m_dPrevIdleTime) / elapsed * 100.0 / processors;
        const double load = std::trunc(100.0 - idle + 0.5);
        // A load at or below 0 (idle time measured a little ahead of the clock) keeps the last value.
        if (load > 100) {
            m_wLastLoad = 100;
        } else if (load >= 1) {
            m_wLastLoad = static_cast<unsigned short>(load);
        }
    }
    m_bHaveIdle = true;
    m_dPrevSystemTime = systemTime;
    m_dPrevIdleTime = idleTime;
    return m_wLastLoad;
}

std::string FileVersionText(const VS_FIXEDFILEINFO& info) {
    return Format("%d.%d.%d.%d", HIWORD(info.dwFileVersionMS), LOWORD(info.dwFileVersionMS),
                  HIWORD(info.dwFileVersionLS), LOWORD(info.dwFileVersionLS));
}

long HalfOpenLimitOffset(const char* driverVersion) {
    for (const HalfOpenDriver& driver : kHalfOpenDrivers) {
        if (WildcardMatch(driverVersion, driver.version)) return driver.offset;
    }
    return -1;
}

}  // namespace pavlet

using namespace pavlet;

unsigned short GetCpuUsage() {
    return ProcessMeter().Measure(std::time(nullptr), FindSystemQuery());
}

// The 64-bit form: a 32-bit process on a machine with more than 2 GiB gets both physical sizes capped alike from the
// narrow one, which reads as no memory in use.
unsigned short GetMemUsage() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status) || status.ullTotalPhys == 0) return 0;
    const double used = static_cast<double>(status.ullTotalPhys - status.ullAvailPhys);
    const double load = used / static_cast<double>(status.ullTotalPhys) * 100;
    return static_cast<unsigned short>(load > 100 ? 100 : load);
}

LONG GetTcpHalfOpenLimits() {
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, sizeof folder);
    const std::string path = std::string(folder) + "\\drivers\\TCPIP.SYS";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0 || size >= kLargestVersionBlock) return -1;
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!GetFileVersionInfoA(path.c_str(), handle, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof *fixed) {
        return -1;
    }
    const long offset = HalfOpenLimitOffset(FileVersionText(*fixed).c_str());
    if (offset < 0) return -1;
    const FilePtr file = OpenStream(path.c_str(), "rb");
    int32_t limit = 0;
    if (!file || std::fseek(file.get(), offset, SEEK_SET) != 0 ||
        std::fread(&limit, sizeof limit, 1, file.get()) != 1) {
        return -1;
    }
    return limit;
}
