#pragma once

// Reports of failed internal checks, debugger traces and the library's log file. Any thread may call these.

#include "pavlet/platform/system.h"

// Each shows a message box and returns its result. The box only reports: the caller goes on.
PAVLET_API int ReportVerify(const char* file, int line, const char* expression);
PAVLET_API int ReportAssert(const char* file, int line, const char* expression);
PAVLET_API int ReportFixMe(const char* file, int line, const char* note);

// The condition's value, reported under the given text when it is false:
//     if (!PAV_VERIFY(block != nullptr, "pBlock!=NULL")) return nullptr;
#define PAV_VERIFY(condition, text) (::pavlet::Verified(static_cast<bool>(condition), __FILE__, __LINE__, text))

namespace pavlet {
inline bool Verified(bool holds, const char* file, int line, const char* text) {
    if (!holds) ReportVerify(file, line, text);
    return holds;
}
}  // namespace pavlet

// Sends at most 1023 characters to the debugger.
PAVLET_API void DebugTrace(const char* format, ...);
// Takes as long as WriteLibLogHex would, and writes nothing.
PAVLET_API void DebugTraceHex(const void* data, int size, const char* titleFormat, ...);

// Appends at most 1023 characters to the library's log, or drops them when it cannot be opened. A format that begins
// with "open:" names the log file instead.
PAVLET_API void WriteLibLog(const char* format, ...);
// Appends a title line and a dump of 16 bytes a line, pausing 10 ms after each.
PAVLET_API void WriteLibLogHex(const void* data, int size, const char* titleFormat, ...);

// Whether the memory can be read, and written when that is asked.
PAVLET_API BOOL IsValidPointer(const void* pointer, UINT size, BOOL writable);

// A process-wide flag whose setting and catching leave a banner in the trace. Neither stops the process.
PAVLET_API void SetDebugBreak(LONG value);
PAVLET_API void CatchDebugBreak();

struct tagSTACKFRAME {
    UINT_PTR m_nPrevFrame;
    UINT_PTR m_nArguments;  // where the frame's first stack argument lies
    UINT_PTR m_nReturnAddress;
};

// Describes the frame at a frame pointer, or the caller's for 0, and returns `out`. The function that owns the frame
// must have been compiled with frame pointers.
PAVLET_API tagSTACKFRAME* GetStackFrame(tagSTACKFRAME* out, UINT_PTR frame = 0);
// The address in the calling function just after this call.
PAVLET_API void* GetCallerAddress();

// "WM_CREATE" for 1, and so on; null for an unknown number.
PAVLET_API const char* GetWindowMessageName(UINT message);

// Shows the library's name and version, and returns the box's result.
extern "C" PAVLET_API int Version(HWND owner);
