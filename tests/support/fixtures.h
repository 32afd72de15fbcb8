#pragma once

// What every module's tests share.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pavlet/platform/messages.h"

namespace pavlet::test {

bool IsWindows();
bool IsWine();
// The threads and the open descriptors (handles on Windows) of this process.
int ProcessThreadCount();
int ProcessDescriptorCount();

// Skips the test under Wine. The run prints the test's name with the reason.
#define SKIP_UNDER_WINE(reason) \
    if (::pavlet::test::IsWine()) GTEST_SKIP() << (reason)

// Polls until the condition holds; false when it still does not after the limit.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& condition,
                             std::chrono::milliseconds limit = std::chrono::seconds(30));

// The path of a file below tests/, such as "crypto/data/ciphers.tsv".
std::string DataPath(std::string_view relative);

// The rows of a tab-separated file below tests/, without empty lines and those that start with '#'.
std::vector<std::vector<std::string>> ReadTable(std::string_view relative);

std::string FromHex(std::string_view digits);
std::string ToHex(std::string_view bytes);  // lower case

// A new folder that goes, with all that is in it, at the end of the scope.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The path of an entry; without a name, the folder with a trailing separator.
    std::string Path(std::string_view name = "") const;
    // Writes a file and returns its path.
    std::string Write(std::string_view name, std::string_view content) const;
    // A file's content. A missing file fails the test.
    std::string Read(std::string_view name) const;

private:
    std::string m_path;
};

// Collects message boxes and traces within its scope. Outside of one, any message box fails the test.
class MessageCatcher : private MessageSink {
public:
    struct Box {
        std::string caption;
        std::string text;
        UINT type;
    };

    MessageCatcher() : m_previous(SetMessageSink(this)) {}
    ~MessageCatcher() override { SetMessageSink(m_previous); }

    std::vector<Box> Boxes() const;
    // The expression texts of the verify reports among the boxes.
    std::vector<std::string> Verifies() const;
    std::string Trace() const;

private:
    int OnMessageBox(HWND owner, const char* text, const char* caption, UINT type) override;
    void OnDebugOutput(const char* text) override;

    mutable std::mutex m_lock;
    std::vector<Box> m_boxes;  // guarded by m_lock
    std::string m_trace;       // guarded by m_lock
    MessageSink* m_previous;
};

}  // namespace pavlet::test
