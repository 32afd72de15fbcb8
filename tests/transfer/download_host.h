#pragma once

// A downloader host for the tests: it keeps the report and the texts that the hooks are given.

#include <mutex>
#include <string>

#include "pavlet/transfer/inet_socket.h"
#include "support/fixtures.h"

namespace pavlet::test {

// Bytes that differ from one offset to the next, so that a piece written in the wrong place shows.
inline char PatternByte(unsigned long long offset) {
    return static_cast<char>((offset * 2654435761u) >> 13);
}

inline std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = PatternByte(i);
    return bytes;
}

class Download : public CInetSocket {
public:
    using CInetSocket::CInetSocket;
    // The hooks below run on the model's workers, which must be off them before this part goes.
    ~Download() override { InetShutdown(); }
    void OnInetDownloadCompleted(long kind, ULONG code) override {
        const std::lock_guard guard(m_lock);
        m_kind = kind;
        m_code = code;
        ++m_reports;
    }
    void OnInetStatusChanged(long, const char* text) override {
        const std::lock_guard guard(m_lock);
        m_status += text;
    }
    bool Reported() {
        const std::lock_guard guard(m_lock);
        return m_reports > 0;
    }
    std::string Status() {
        const std::lock_guard guard(m_lock);
        return m_status;
    }
    // Starts the job and waits for its report.
    void Run(const tagINETJOB& job, unsigned long mode) {
        ASSERT_EQ(InetDownload(&job, mode), 1);
        ASSERT_TRUE(WaitUntil([&] { return Reported(); }));
    }
    std::mutex m_lock;
    long m_kind = -1;
    ULONG m_code = 0;
    int m_reports = 0;
    std::string m_status;
};

}  // namespace pavlet::test
