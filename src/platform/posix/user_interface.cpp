#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "pavlet/platform/system.h"

namespace {

// Writes what standard error takes at once and drops the rest: a full pipe must not stop the library.
void WriteWithoutBlocking(std::string_view text) {
    while (!text.empty()) {
        pollfd ready{STDERR_FILENO, POLLOUT, 0};
        if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT)) return;
        // A pipe that polls writable takes PIPE_BUF bytes without waiting.
        const ssize_t written = write(STDERR_FILENO, text.data(), std::min<size_t>(text.size(), PIPE_BUF));
        if (written <= 0) return;
        text.remove_prefix(static_cast<size_t>(written));
    }
}

bool DebuggerAttached() {
    // The answer is read again at most once a second, since traces may come often.
    static std::atomic<ULONGLONG> checkedAt{0};
    static std::atomic<bool> attached{false};
    const ULONGLONG now = GetTickCount64();
    if (checkedAt.load(std::memory_order_relaxed) + 1000 > now && checkedAt.load(std::memory_order_relaxed) != 0) {
        return attached.load(std::memory_order_relaxed);
    }
    bool traced = false;
    const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        char status[4096];
        const ssize_t size = read(file, status, sizeof status - 1);
        close(file);
        status[size > 0 ? size : 0] = '\0';
        const char* line = std::strstr(status, "TracerPid:");
        traced = line && std::strtol(line + 10, nullptr, 10) != 0;
    }
    attached.store(traced, std::memory_order_relaxed);
    checkedAt.store(now, std::memory_order_relaxed);
    return traced;
}

}  // namespace

int MessageBoxA(HWND, const char* text, const char* caption, UINT) {
    std::string line = caption ? caption : "Error";
    line.append(": ").append(text ? text : "").append("\n");
    WriteWithoutBlocking(line);
    return IDOK;
}

void OutputDebugStringA(const char* text) {
    if (text && DebuggerAttached()) WriteWithoutBlocking(text);
}
