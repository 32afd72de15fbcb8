// The FTP client's command rules against a scripted server.

#include "pavlet/transfer/ftp_socket.h"
#include "transfer/ftp_reply.h"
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

// Pieces as the line reader hands them over: whole lines, or the parts of a line longer than its buffer.
TEST(FtpRepliesTest, AReplyEndsWithTheLineThatClosesItsCode) {
    // Cut by a 1024-byte line buffer, the long line's second part begins with what looks like the closing line.
    const std::string longLine = "211-" + std::string(1019, 'x') + "211 within the line\r\n";
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        int complete;  // the piece after which the reply is complete; -1 never
    } cases[] = {
        {"one line", {"220 Ready\r\n", "230 Later\r\n"}, 0},
        {"several lines", {"211-Features\r\n", " SIZE\r\n", "211x not yet\r\n", "211 End\r\n"}, 3},
        {"another code inside", {"211-First\r\n", "220 Other\r\n", "211 End\r\n"}, 2},
        {"text before the code", {"hello\r\n", "220 Ready\r\n"}, 1},
        {"the end of a long line is no line", {longLine.substr(0, 1023), longLine.substr(1023), "211 End\r\n"}, 2},
        {"a bare code", {"200\r\n"}, 0},
        {"cut off", {"211-Features\r\n", " SIZE"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char reply[64];
        pavlet::transfer::FtpReplyReader reader(reply, sizeof reply);
        int complete = -1;
        for (size_t i = 0; i < c.pieces.size() && complete < 0; ++i)
            if (reader.Take(c.pieces[i].data(), static_cast<int>(c.pieces[i].size()))) complete = static_cast<int>(i);
        EXPECT_EQ(complete, c.complete);
        std::string joined;
        for (int i = 0; i <= (complete < 0 ? static_cast<int>(c.pieces.size()) - 1 : complete); ++i)
            joined += c.pieces[static_cast<size_t>(i)];
        EXPECT_EQ(std::string(reply), joined.substr(0, sizeof reply - 1)) << "kept, bounded and terminated";
    }
}

TEST(FtpRepliesTest, PassiveAddressesAndSizes) {
    const struct {
        const char* reply;
        const char* address;  // nullptr: refused
        unsigned short port;
    } passive[] = {
        {"227 Entering Passive Mode (127,0,0,1,19,137).\r\n", "127.0.0.1", 5001},
        {"227 Entering passive mode (10, 1, 2, 3, 255, 255)\r\n", "10.1.2.3", 65535},
        {"227 =(1,2,3,4,0,21\r\n", "1.2.3.4", 21},
        {"227 Entering Passive Mode (127,0,0,1,256,1)\r\n", nullptr, 0},
        {"227 Entering Passive Mode (127,0,0,-1,1,1)\r\n", nullptr, 0},
        {"227 Entering Passive Mode (127,0,0,1,1)\r\n", nullptr, 0},
        {"227 Entering Passive Mode (1270,0,0,1,1,1)\r\n", nullptr, 0},
        {"500 (127,0,0,1,1,1)\r\n", nullptr, 0},
        {"227 Entering Passive Mode\r\n", nullptr, 0},
    };
    for (const auto& p : passive) {
        char address[16] = {};
        unsigned short port = 0;
        EXPECT_EQ(pavlet::transfer::ParsePassiveReply(p.reply, address, &port), p.address != nullptr) << p.reply;
        if (!p.address) continue;
        EXPECT_STREQ(address, p.address);
        EXPECT_EQ(port, p.port);
    }
    const struct {
        const char* reply;
        long size;
    } sizes[] = {
        {"213 123456\r\n", 123456},
        {"213 0\r\n", 0},
        {"213 2147483647\r\n", 2147483647},
        {"213 2147483648\r\n", -1},
        {"213 99999999999999999999\r\n", -1},
        {"213 -5\r\n", -1},
        {"550 No file\r\n", -1},
        {"213-x\r\n213 5\r\n", -1},
    };
    for (const auto& s : sizes) EXPECT_EQ(pavlet::transfer::ParseSizeReply(s.reply), s.size) << s.reply;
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
