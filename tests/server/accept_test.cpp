#include "server/test_host.h"

namespace pavlet::test {
namespace {

class AcceptingServer : public TestServer {
public:
    using TestServer::OnConnectionCreating;
};

WORD LocalPort(SOCKET socket) {
    sockaddr_in address{};
    int length = sizeof address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

class Accepting : public SocketsTest {
protected:
    void TearDown() override {
        m_server.Shutdown(0);
        m_server.Clearup();
    }
    AcceptingServer m_server;
};

// Both ways in must give the connection the peer's own address: the overlapped accept parses its buffer, the blocking
// one hands over the address that accept returned.
TEST_F(Accepting, ConnectionsKnowThePeerAddressOnBothWaysIn) {
    ASSERT_TRUE(m_server.Start());
    FrameClient client(m_server.port);
    ASSERT_TRUE(WaitUntil([&] { return m_server.acceptedPort == LocalPort(client.Socket()); }));

    auto [accepted, peer] = Pair();
    sockaddr_in address{};
    int length = sizeof address;
    ASSERT_EQ(getpeername(accepted, reinterpret_cast<sockaddr*>(&address), &length), 0);
    CIOCPSvrModel::CPendingConnect pending;
    ASSERT_EQ(pending.AttachAccepted(&m_server, 0, accepted, &address), 1);
    CIOCPConnect* connect = m_server.OnConnectionCreating(&pending);
    ASSERT_NE(connect, nullptr);
    pending.DetachSocket(FALSE);
    EXPECT_EQ(connect->GetRawPort(), LocalPort(peer));
    EXPECT_EQ(connect->GetRawIp().m_bytes[0], 127);
    EXPECT_EQ(connect->GetRawIp().m_bytes[3], 1);
    m_server.ManualCloseConnectionByID(connect->GetConnectID());
    m_server.DbgReleaseConnection(connect, __FILE__, __LINE__);
    closesocket(peer);
}

}  // namespace
}  // namespace pavlet::test
