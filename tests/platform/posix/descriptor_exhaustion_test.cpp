#include <sys/resource.h>

#include <vector>

#include "platform/socket_helpers.h"

namespace pavlet::test {
namespace {

double ThreadCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

class DescriptorExhaustionTest : public SocketsTest {
protected:
    DescriptorExhaustionTest() {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lower = m_saved;
        lower.rlim_cur = 128;
        setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~DescriptorExhaustionTest() override {
        for (SOCKET filler : m_fillers) closesocket(filler);
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }

    void UseUpDescriptors() {
        for (;;) {
            const SOCKET filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            if (filler == INVALID_SOCKET) break;
            m_fillers.push_back(filler);
        }
        ASSERT_EQ(WSAGetLastError(), WSAEMFILE);
    }

    rlimit m_saved{};
    std::vector<SOCKET> m_fillers;
};

TEST_F(DescriptorExhaustionTest, AnAcceptWaitsWithoutSpinningUntilADescriptorIsFreed) {
    const HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    unsigned short number;
    const SOCKET listener = Listen(&number);
    ASSERT_EQ(CreateIoCompletionPort(reinterpret_cast<HANDLE>(listener), port, 1, 0), port);
    const SOCKET target = WSASocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    char addresses[64];
    OVERLAPPED record{};
    DWORD bytes;
    ASSERT_FALSE(AcceptEx(listener, target, addresses, 0, 32, 32, &bytes, &record));
    const SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    UseUpDescriptors();

    const sockaddr_in address = Loopback(number);
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const double before = ThreadCpuMs();
    Taken taken = Take(port, 300);
    EXPECT_EQ(taken.overlapped, nullptr);
    EXPECT_LT(ThreadCpuMs() - before, 100.0);

    closesocket(m_fillers.back());
    m_fillers.pop_back();
    taken = Take(port);
    EXPECT_TRUE(taken.ok);
    EXPECT_EQ(taken.overlapped, &record);
    for (SOCKET socket : {client, target, listener}) closesocket(socket);
    CloseHandle(port);
}

}  // namespace
}  // namespace pavlet::test
