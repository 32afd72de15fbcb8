#include <cstdarg>
#include <cstring>
#include <mutex>

#include "foundation/text_internal.h"
#include "pavlet/foundation/diagnostics.h"
#include "pavlet/platform/file_io.h"
#include "pavlet/platform/format.h"

namespace {

constexpr size_t kTextSize = 1024;
constexpr size_t kLineSize = 256;

// The log path. Its lock only keeps a reader from seeing half of a new path; writes themselves are not serialised.
std::mutex g_pathLock;
char g_logPath[MAX_PATH] = "c:\\Halvex.log";  // guarded by g_pathLock

// The length test first also lets the compiler see that a short constant format is no command.
bool IsOpenCommand(const char* text) {
    return std::strlen(text) >= 5 && pavlet::CompareNoCase(text, "open:", 5) == 0;
}

void Append(const char* text) {
    std::string path;
    {
        const std::lock_guard guard(g_pathLock);
        path = g_logPath;
    }
    pavlet::FilePtr file = pavlet::OpenStream(path.c_str(), "ab");
    if (!file) file = pavlet::OpenStream(path.c_str(), "wb");
    if (file) std::fputs(text, file.get());
}

size_t FormatTitle(char (&title)[kTextSize], const char* format, va_list arguments) {
    return pavlet::FormatInto(title, sizeof title, format, arguments);
}

int LineCount(int size) {
    return size < 1 ? 0 : (size + 15) / 16;
}

}  // namespace

void WriteLibLog(const char* format, ...) {
    if (!format) return;
    if (IsOpenCommand(format)) {
        const std::lock_guard guard(g_pathLock);
        std::memset(g_logPath, 0, sizeof g_logPath);
        std::strncpy(g_logPath, format + 5, sizeof g_logPath - 1);
        return;
    }
    char text[kTextSize] = {};
    va_list arguments;
    va_start(arguments, format);
    pavlet::FormatInto(text, sizeof text, format, arguments);
    va_end(arguments);
    Append(text);
}

void WriteLibLogHex(const void* data, int size, const char* titleFormat, ...) {
    char title[kTextSize] = {};
    va_list arguments;
    va_start(arguments, titleFormat);
    FormatTitle(title, titleFormat, arguments);
    va_end(arguments);
    WriteLibLog("%s,SIZE=%d\r\n", title, size);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int line = 0; line < LineCount(size); ++line) {
        std::string text = pavlet::Format("%04X   ", line);
        for (int i = 16 * line; i < std::min(16 * line + 16, size); ++i) {
            text += pavlet::Format("%02X ", bytes[i]);
            if (i % 8 == 7) text += "  ";
        }
        text += "\r\n";
        text.resize(std::min(text.size(), kLineSize - 1));
        WriteLibLog("%s", text.c_str());
        Sleep(10);
    }
}

void DebugTraceHex(const void*, int size, const char*, ...) {
    for (int line = 0; line < LineCount(size); ++line) Sleep(10);
}
