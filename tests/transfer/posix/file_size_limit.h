#pragma once

// A limit on the size of the files that this process writes, for a scope: a full disk without filling one.

#include <sys/resource.h>

#include <csignal>

namespace pavlet::test {

// The file may not grow beyond a limit while the scope lasts; growing past it fails the call instead of raising the
// signal that would end the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
};

}  // namespace pavlet::test
