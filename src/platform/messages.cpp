#include "pavlet/platform/messages.h"

#include <atomic>

namespace pavlet {
namespace {

std::atomic<MessageSink*> g_sink{nullptr};

}  // namespace

MessageSink* SetMessageSink(MessageSink* sink) {
    return g_sink.exchange(sink);
}

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    if (MessageSink* sink = g_sink.load()) return sink->OnMessageBox(owner, text, caption, type);
    return MessageBoxA(owner, text, caption, type);
}

void ShowDebugOutput(const char* text) {
    if (MessageSink* sink = g_sink.load()) return sink->OnDebugOutput(text);
    OutputDebugStringA(text);
}

}  // namespace pavlet
