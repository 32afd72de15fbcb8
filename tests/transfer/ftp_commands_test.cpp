// The FTP client's command rules against a scripted server.

#include "pavlet/transfer/ftp_socket.h"
#include "transfer/scripted_peer.h"

namespace pavlet::test {
namespace {

class FtpCommandsTest : public SocketsTest {};

TEST_F(FtpCommandsTest, RepliesAreJudgedByTheCommand) {
    const struct {
        const char* command;
        const char* reply;
        int accepted;
    } cases[] = {
        {"REST 100\r\n", "350 Restarting\r\n", 1},
        {"REST 100\r\n", "200 Fine\r\n", 0},
        {"USER a\r\n", "331 Password\r\n", 1},
        {"USER a\r\n", "230 In\r\n", 0},
        {"RETR f\r\n", "150 Opening\r\n", 1},
        {"STOR f\r\n", "226 Done\r\n", 1},
        {"TYPE I\r\n", "500 No\r\n", 0},
        {"QUIT\r\n", "421 Bye\r\n", 1},
        {"SIZE f\r\n", "213-Status\r\n more\r\n213 100\r\n", 1},
    };
    for (const auto& c : cases) {
        ScriptedPeer server({c.reply});
        TSocket socket;
        socket.SetTimeout(5000);
        ASSERT_EQ(socket.ConnectWait("127.0.0.1", server.Port()), 1);
        CFTPSocket ftp;
        char reply[256];
        EXPECT_EQ(ftp.InvokeCmd(c.command, reply, sizeof reply, &socket), c.accepted) << c.command << c.reply;
        EXPECT_STREQ(reply, c.reply);
        socket.CloseSocket(0);
        EXPECT_EQ(server.Read().at(0), c.command);
    }
}

TEST_F(FtpCommandsTest, PortTextsName) {
    TSocket socket;
    ASSERT_EQ(socket.CreateSocket(0, AF_INET, SOCK_STREAM, IPPROTO_TCP), 0);
    sockaddr_in address = Loopback(0);
    ASSERT_EQ(socket.Bind(reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int length = sizeof address;
    getsockname(socket.GetHandle(), reinterpret_cast<sockaddr*>(&address), &length);
    const unsigned port = ntohs(address.sin_port);
    char text[256];
    CFTPSocket::MakeFtpHostPort(&socket, text);
    EXPECT_EQ(std::string(text), std::to_string(port >> 8) + "," + std::to_string(port & 0xFF));
    CFTPSocket::MakeFtpHostIpString(&socket, text);
    EXPECT_STREQ(text, "127,0,0,1");
    TSocket none;
    CFTPSocket::MakeFtpHostPort(&none, text);
    EXPECT_STREQ(text, "");
}

}  // namespace
}  // namespace pavlet::test
