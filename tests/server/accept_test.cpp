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

// Several listen ports: accepts made before the ports are set are spread over them in turn, each connection names the
// port that took it, and every port serves.
TEST_F(Accepting, AcceptsSpreadOverSeveralPortsAndEachConnectionNamesItsPort) {
    m_server.SetLocalAddr("127.0.0.1");
    m_server.SetPendingConnectNum(5);
    const WORD ports[3] = {TestServer::FreePort(), TestServer::FreePort(), TestServer::FreePort()};
    m_server.SetLocalPort(ports, 3);
    m_server.SetMaxConnectNum(16);
    m_server.SetThreadParam(1, 1, 2);
    char error[256];
    ASSERT_EQ(m_server.Startup(error, sizeof error), 1) << error;
    size_t accepted = 0;
    for (int round = 0; round < 2; ++round) {
        for (const WORD port : ports) {
            FrameClient client(port);
            ASSERT_TRUE(WaitUntil([&] { return m_server.Accepted().size() == accepted + 1; })) << "port " << port;
            ++accepted;
            ASSERT_TRUE(client.Send(FrameClient::Request(1, kEcho, "port")));
            tagSKEPANSHEAD head;
            std::string body;
            ASSERT_TRUE(client.Receive(&head, &body)) << port;
            EXPECT_EQ(body, "port");
            EXPECT_EQ(m_server.Accepted().back()->GetServPort(), port);
        }
    }
}

}  // namespace
}  // namespace pavlet::test
