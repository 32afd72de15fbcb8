#include "pavlet/foundation/diagnostics.h"

#include <cstdarg>

#include "pavlet/foundation/text_format.h"
#include "pavlet/platform/format.h"
#include "pavlet/platform/messages.h"

namespace {

constexpr size_t kTextSize = 1024;

int Report(const char* caption, const char* format, const char* file, int line, const char* text) {
    char message[kTextSize] = {};
    SafeSprintf(message, sizeof message, format, file, line, text);
    return pavlet::ShowMessageBox(nullptr, message, caption, MB_OK | MB_ICONEXCLAMATION);
}

volatile LONG g_debugBreak = 0;

}  // namespace

int ReportVerify(const char* file, int line, const char* expression) {
    return Report("PAVVERIFY", "FILE:%s LINE:%d EXCEPTION: %s", file, line, expression);
}

int ReportAssert(const char* file, int line, const char* expression) {
    return Report("ASSERT", "FILE:%s LINE:%d EXCEPTION: %s", file, line, expression);
}

int ReportFixMe(const char* file, int line, const char* note) {
    return Report("FIX_ME", "FILE:%s LINE:%d FIX_ME: %s", file, line, note);
}

void DebugTrace(const char* format, ...) {
    char text[kTextSize] = {};
    va_list arguments;
    va_start(arguments, format);
    pavlet::FormatInto(text, sizeof text, format, arguments);
    va_end(arguments);
    pavlet::ShowDebugOutput(text);
}

void SetDebugBreak(LONG value) {
    if (InterlockedExchange(&g_debugBreak, value) == 0) {
        DebugTrace("-----------------SetDebugBreak------------------\r\n");
    }
}

void CatchDebugBreak() {
    if (InterlockedExchange(&g_debugBreak, 0) != 0) {
        DebugTrace("-----------------CatchDebugBreak------------------\r\n");
    }
}

int Version(HWND owner) {
    char text[MAX_PATH] = {};
    SafeSprintf(text, sizeof text, "Product:%s\r\nVersion:%s", "pavlet.dll", "5.12.0157");
    return pavlet::ShowMessageBox(owner, text, "Version Information", MB_OK);
}
