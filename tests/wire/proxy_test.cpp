#include <string>

#include "pavlet/platform/network.h"
#include "pavlet/wire/proxy.h"
#include "support/fixtures.h"

namespace pavlet::test {
namespace {

using wire::ProxyReplyKind;
using wire::ProxyVerdict;

std::string Built(int length, const char* buffer) {
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

TEST(ProxyRequests, SocksMessagesHaveTheirBytes) {
    char buffer[64];
    const ULONG address = inet_addr("10.1.2.3");
    EXPECT_EQ(ToHex(Built(MakeSock4ConnectRequest(buffer, 64, 1, 80, address, nullptr), buffer)), "040100500a01020300");
    EXPECT_EQ(ToHex(Built(MakeSock4ConnectRequest(buffer, 64, 1, 80, address, "ab"), buffer)),
              "040100500a010203616200");
    EXPECT_EQ(ToHex(Built(MakeSock4aConnectRequest(buffer, 64, 1, 443, "h.x", "u"), buffer)),
              "040101bb000000017500682e7800");
    const BYTE methods[2] = {0, 2};
    EXPECT_EQ(ToHex(Built(MakeSock5ConfirmRequest(buffer, 64, 2, methods), buffer)), "05020002");
    EXPECT_EQ(ToHex(Built(MakeSock5AuthPasswdRequest(buffer, 64, "a", "bc"), buffer)), "010161026263");
    EXPECT_EQ(MakeSock5AuthPasswdRequest(buffer, 6, "a", "bc"), 0);
    EXPECT_EQ(ToHex(Built(MakeSock5ConnectRequest(buffer, 64, 1, 1, &address, 443), buffer)), "050100010a01020301bb");
    EXPECT_EQ(ToHex(Built(MakeSock5ConnectRequest(buffer, 64, 1, 3, "ab", 8080), buffer)),
              "05010003026162"
              "1f90");
}

TEST(ProxyRequests, RefuseSmallBuffersAndLineBreaks) {
    char buffer[64];
    const ULONG address = 0;
    EXPECT_EQ(MakeSock4ConnectRequest(buffer, 9, 1, 80, address, nullptr), 0);
    EXPECT_EQ(MakeSock4aConnectRequest(buffer, 64, 1, 80, nullptr, nullptr), 0);
    EXPECT_EQ(MakeSock5ConnectRequest(buffer, 10, 1, 1, &address, 80), 0);
    EXPECT_EQ(MakeSock5ConnectRequest(buffer, 11, 1, 1, &address, 80), 10);
    EXPECT_EQ(MakeSock5ConnectRequest(buffer, 64, 1, 3, "a\r\nb", 80), 0);
    EXPECT_EQ(MakeSock4aConnectRequest(buffer, 64, 1, 80, "host", "us\ner"), 0);
    EXPECT_EQ(wire::MakeHttpConnectRequest(buffer, 64, "h\r\nX-Injected: 1", 80, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(wire::MakeHttpConnectRequest(buffer, 64, "h", 80, "u", "p\n", nullptr), 0);
    EXPECT_EQ(wire::MakeRelayConnectRequest(buffer, 64, "h\n", 80), 0);
    EXPECT_EQ(wire::MakeHttpConnectRequest(buffer, 20, "a-long-host-name", 80, nullptr, nullptr, nullptr), 0);
}

TEST(ProxyRequests, HttpAndRelayTexts) {
    char buffer[512];
    EXPECT_EQ(Built(wire::MakeHttpConnectRequest(buffer, 512, "h", 81, nullptr, nullptr, nullptr), buffer),
              "CONNECT h:81 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Built(wire::MakeHttpConnectRequest(buffer, 512, "h", 81, "u", "p", ""), buffer),
              "CONNECT h:81 HTTP/1.1\r\nProxy-Authorization: Basic dTpw\r\n\r\n");
    EXPECT_EQ(Built(wire::MakeHttpConnectRequest(buffer, 512, "h", 81, "u", "p", "D"), buffer),
              "CONNECT h:81 HTTP/1.1\r\nProxy-Authorization: Basic dTpw\r\nWWW-Authenticate: Negotiate\r\n"
              "WWW-Authenticate: NTLM\r\nWWW-Authenticate: Basic realm=D\r\n\r\n");
    EXPECT_EQ(Built(wire::MakeRelayConnectRequest(buffer, 512, "h", 82), buffer),
              "CONNECT h:82 HTTP/1.1\r\nUser-Agent: Tarnel/0.1\r\n\r\n");
}

struct ReplyCase {
    ProxyReplyKind kind;
    std::string bytes;
    ProxyVerdict verdict;
    DWORD length;
};

TEST(ProxyReplies, Judged) {
    const ReplyCase cases[] = {
        {ProxyReplyKind::kHttpConnect, "HTTP/1.1 200 Connection established\r\n", ProxyVerdict::kIncomplete, 0},
        {ProxyReplyKind::kHttpConnect, "HTTP/1.0 200 CONNECTION ESTABLISHED\r\n\r\nDATA", ProxyVerdict::kAccepted, 39},
        {ProxyReplyKind::kHttpConnect, "HTTP/1.1 200 OK\r\n\r\n", ProxyVerdict::kRefused, 19},
        // Data behind the header block must not make a refusal look like a success.
        {ProxyReplyKind::kHttpConnect, "HTTP/1.1 403 No\r\n\r\n200 connection established", ProxyVerdict::kRefused, 19},
        {ProxyReplyKind::kSocks4, std::string("\0\x5A\0\0\0\0\0", 7), ProxyVerdict::kIncomplete, 0},
        {ProxyReplyKind::kSocks4, std::string("\0\x5A\0\0\0\0\0\0X", 9), ProxyVerdict::kAccepted, 8},
        {ProxyReplyKind::kSocks4, std::string("\0\x5B\0\0\0\0\0\0", 8), ProxyVerdict::kRefused, 8},
        {ProxyReplyKind::kSocks5Methods, std::string("\x05", 1), ProxyVerdict::kIncomplete, 0},
        {ProxyReplyKind::kSocks5Methods, std::string("\x05\0", 2), ProxyVerdict::kAccepted, 2},
        {ProxyReplyKind::kSocks5Methods, std::string("\x05\x02", 2), ProxyVerdict::kPasswordMethod, 2},
        {ProxyReplyKind::kSocks5Methods, std::string("\x05\xFF", 2), ProxyVerdict::kRefused, 2},
        {ProxyReplyKind::kSocks5Auth, std::string("\x01\0", 2), ProxyVerdict::kAccepted, 2},
        {ProxyReplyKind::kSocks5Auth, std::string("\x01\x01", 2), ProxyVerdict::kRefused, 2},
        {ProxyReplyKind::kSocks5Connect, std::string("\x05\0\0\x01\x7F\0\0\x01\0", 9), ProxyVerdict::kIncomplete, 0},
        {ProxyReplyKind::kSocks5Connect, std::string("\x05\0\0\x01\x7F\0\0\x01\0\x50Z", 11), ProxyVerdict::kAccepted,
         10},
        {ProxyReplyKind::kSocks5Connect, std::string("\x05\x05\0\x01\0\0\0\0\0\0", 10), ProxyVerdict::kRefused, 10},
        // A name is as long as its length byte says, shorter or longer than an IPv4 reply.
        {ProxyReplyKind::kSocks5Connect, std::string("\x05\0\0\x03\x01h\0\x50", 8), ProxyVerdict::kAccepted, 8},
        {ProxyReplyKind::kSocks5Connect, std::string("\x05\0\0\x03\x05hello\0", 11), ProxyVerdict::kIncomplete, 0},
        {ProxyReplyKind::kSocks5Connect, std::string("\x05\0\0\x03\x05hello\0\x50", 12), ProxyVerdict::kAccepted, 12},
        {ProxyReplyKind::kSocks5Connect, std::string("\x05\0\0\x04\0\0\0\0\0\0\0", 11), ProxyVerdict::kIncomplete, 0},
        {ProxyReplyKind::kSocks5Connect, std::string("\x05\0\0\x04\0\0\0\0\0\0\0\0", 12), ProxyVerdict::kIpv6Address,
         22},
        {ProxyReplyKind::kRelay, "HTTP/1.1 200 Connection established\r\n\r\n", ProxyVerdict::kAccepted, 39},
        {ProxyReplyKind::kRelay, "HTTP/1.1 200 Connection established\r\n\r\nIP: 1.2.3.4\r\n\r\nrest",
         ProxyVerdict::kAccepted, 54},
        // The extra five bytes of a reply that is no status line are taken only as far as they came.
        {ProxyReplyKind::kRelay, "XX 200 connection established\r\n\r\nab", ProxyVerdict::kAccepted, 35},
        {ProxyReplyKind::kRelay, "XX 200 connection established\r\n\r\nabcdefg", ProxyVerdict::kAccepted, 38},
        {ProxyReplyKind::kRelay, "HTTP/1.1 502 Bad\r\n\r\n", ProxyVerdict::kRefused, 20},
    };
    for (const ReplyCase& c : cases) {
        const auto reply = wire::ReadProxyReply(c.kind, reinterpret_cast<const BYTE*>(c.bytes.data()),
                                                static_cast<DWORD>(c.bytes.size()));
        EXPECT_EQ(reply.verdict, c.verdict) << ToHex(c.bytes);
        if (c.verdict != ProxyVerdict::kIncomplete) {
            EXPECT_EQ(reply.length, c.length) << ToHex(c.bytes);
        }
        EXPECT_LE(reply.length, c.verdict == ProxyVerdict::kIpv6Address ? 22u : c.bytes.size());
    }
}

TEST(ProxyReplies, RelayNamesThePublicAddress) {
    const std::string text = "HTTP/1.1 200 Connection established\r\n\r\nServer: r\r\n ip : 1.2.3.4 \r\n\r\n";
    const auto reply = wire::ReadProxyReply(ProxyReplyKind::kRelay, reinterpret_cast<const BYTE*>(text.data()),
                                            static_cast<DWORD>(text.size()));
    EXPECT_EQ(reply.publicIp.m_bytes[0], 1);
    EXPECT_EQ(reply.publicIp.m_bytes[3], 4);
    EXPECT_EQ(reply.length, text.size());
}

}  // namespace
}  // namespace pavlet::test
