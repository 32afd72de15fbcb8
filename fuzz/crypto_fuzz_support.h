#pragma once

// What the crypto fuzzers share: a message sink that stops the run at any message box, since hostile input must be
// answered by results alone.

#include <cstdlib>

#include "pavlet/platform/messages.h"

namespace pavlet::fuzz {

class NoMessages : public MessageSink {
public:
    NoMessages() { SetMessageSink(this); }
    int OnMessageBox(HWND, const char*, const char*, UINT) override { std::abort(); }
    void OnDebugOutput(const char*) override {}
};

inline void Require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace pavlet::fuzz
