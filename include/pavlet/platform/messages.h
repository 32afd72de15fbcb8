#pragma once

// The one way by which the library's message boxes and debugger traces leave it.

#include "pavlet/platform/system.h"

namespace pavlet {

// Receives boxes and traces in place of the system, on whichever thread raises them.
class PAVLET_API MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual int OnMessageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;
    virtual void OnDebugOutput(const char* text) = 0;
};

// Installs a sink, or none, and returns the previous one. The caller keeps a sink alive while it may be called.
PAVLET_API MessageSink* SetMessageSink(MessageSink* sink);

PAVLET_API int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);
PAVLET_API void ShowDebugOutput(const char* text);

}  // namespace pavlet
