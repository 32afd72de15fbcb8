// Descriptors: the server neither goes deaf when they run out nor leaves any behind.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "server/test_host.h"

namespace pavlet::test {
namespace {

int OpenDescriptors() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    while (const dirent* entry = readdir(folder)) count += entry->d_name[0] != '.';
    closedir(folder);
    return count - 1;  // the folder's own
}

// The open descriptors that are sockets. A completion port whose epoll sets the system refused at its creation adds
// them later, as its threads come to wait, so a count taken while the server runs looks at the sockets alone.
int OpenSockets() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    while (const dirent* entry = readdir(folder)) {
        char target[64] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(path.c_str(), target, sizeof target - 1) > 0) count += std::strncmp(target, "socket:", 7) == 0;
    }
    closedir(folder);
    return count;
}

// Uses up every descriptor under a lowered limit; gives them back, and the limit, when asked or at its end.
class Exhaustion {
public:
    Exhaustion() {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(OpenDescriptors()) + 64;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) m_fillers.push_back(fd);
    }
    ~Exhaustion() { Release(); }
    void Release() {
        for (int fd : m_fillers) close(fd);
        m_fillers.clear();
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }

private:
    rlimit m_saved{};
    std::vector<int> m_fillers;
};

bool Echoes(FrameClient& client, DWORD id) {
    tagSKEPANSHEAD head{};
    std::string body;
    return client.Send(FrameClient::Request(id, kEcho, "ping")) && client.Receive(&head, &body) && body == "ping";
}

class Descriptors : public SocketsTest {
protected:
    void TearDown() override {
        m_server.Shutdown(0);
        m_server.Clearup();
    }
    TestServer m_server;
};

TEST_F(Descriptors, AcceptsThatFoundNoDescriptorArePostedAgainByTheTimer) {
    ASSERT_TRUE(m_server.Start());  // four pending accepts
    // The clients' sockets exist before the descriptors run out; connecting takes none.
    std::vector<SOCKET> clients;
    for (int i = 0; i < 4; ++i) clients.push_back(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const SOCKET spare = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = Loopback(m_server.port);
    {
        // A first round trip runs every path once while checks of the build may still open descriptors of their own.
        FrameClient first(m_server.port);
        ASSERT_TRUE(Echoes(first, 0));
    }
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetNowConnectNum() == 0; }));
    const int before = OpenSockets();
    Exhaustion exhaustion;
    for (SOCKET client : clients) {
        ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    // One descriptor comes free: the four waiting connections are accepted through it in turn, and only the first of
    // the four accepts posted after them finds a socket.
    closesocket(spare);
    ASSERT_TRUE(WaitUntil([&] { return m_server.GetNowConnectNum() == 4; }));
    exhaustion.Release();
    // The three idle accepts come back with a socket each: every connection took the place of a pending socket.
    EXPECT_TRUE(WaitUntil([&] { return OpenSockets() == before - 1 + 4; }, std::chrono::seconds(5)))
        << OpenSockets() << " sockets, " << before << " before";
    std::vector<std::unique_ptr<FrameClient>> later;
    for (int i = 0; i < 6; ++i) later.push_back(std::make_unique<FrameClient>(m_server.port));
    for (size_t i = 0; i < later.size(); ++i) EXPECT_TRUE(Echoes(*later[i], static_cast<DWORD>(i)));
    for (SOCKET client : clients) closesocket(client);
}

TEST_F(Descriptors, ClearupLeavesNoDescriptorOfTheServerOpen) {
    const int before = OpenDescriptors();
    ASSERT_TRUE(m_server.Start());
    {
        FrameClient served(m_server.port), closed(m_server.port);
        ASSERT_TRUE(Echoes(served, 1));
        closed.Close();
        ASSERT_TRUE(Echoes(served, 2));
        // One connection is still open when the server stops.
        m_server.Shutdown(0);
        m_server.Clearup();
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// A host that runs the blocking accept routine beside the overlapped accepts, and knows which way each came in.
class TwoWaysServer : public TestServer {
public:
    std::atomic<int> blocking{0}, overlapped{0};
    std::atomic<std::thread::id> routine{};

protected:
    void OnConnectionAccepted(CIOCPConnect* connect) override {
        TestServer::OnConnectionAccepted(connect);
        ++(std::this_thread::get_id() == routine.load() ? blocking : overlapped);
    }
};

// The routine has a record of its own: taking pending accept 0 would lose the socket its overlapped accept waits
// with and hand that accept's completion a socket that is no longer there.
TEST_F(Descriptors, TheBlockingAcceptRoutineAndTheOverlappedAcceptsServeOneListenerSideBySide) {
    TwoWaysServer server;
    const int before = OpenDescriptors();
    ASSERT_TRUE(server.Start());
    auto info = std::make_unique<tagIOCPTHREADINFO>();
    info->m_pModel = &server;
    std::atomic<bool> ended{false};
    std::thread routine([&] {
        server.routine = std::this_thread::get_id();
        CIOCPSvrModel::RoutineAccept(info.get());
        ended = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return server.routine.load() == routine.get_id(); }));
    // Each connection goes to whichever accept takes it first. A lone connection mostly goes to the routine, which
    // waits in accept itself; connections that come in bursts keep it busy and reach the overlapped accepts too. Go
    // on until both ways have served several.
    std::vector<std::unique_ptr<FrameClient>> clients;
    DWORD failed = 0;
    for (DWORD id = 1; id <= 800 && !failed && (server.blocking < 3 || server.overlapped < 3);) {
        clients.clear();
        for (int i = 0; i < 8; ++i) {
            clients.push_back(std::make_unique<FrameClient>(server.port));
            // A connection that was handed a wrong socket never answers: fail rather than wait for ever.
            const DWORD limit = 10000;
            setsockopt(clients.back()->Socket(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                       sizeof limit);
        }
        for (auto& client : clients) {
            if (!Echoes(*client, id)) failed = id;
            ++id;
        }
    }
    EXPECT_EQ(failed, 0u) << "no answer on connection " << failed;
    EXPECT_GE(server.blocking.load(), 3);
    EXPECT_GE(server.overlapped.load(), 3);
    clients.clear();
    // The routine looks at its quit flag after each connection it takes.
    __atomic_store_n(&info->m_bQuit, 1, __ATOMIC_RELEASE);
    EXPECT_TRUE(WaitUntil([&] {
        FrameClient nudge(server.port);
        return ended.load();
    }));
    routine.join();
    server.Shutdown(0);
    server.Clearup();
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace pavlet::test
