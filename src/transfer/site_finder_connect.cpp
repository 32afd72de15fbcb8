// The site finder's connection: the first hop, then each proxy level's handshake. The messages and the reading of
// the replies are the wire module's; the finder maps the verdicts to its own error numbers.

#include <cstring>

#include "pavlet/foundation/network_identity.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/transfer/site_finder.h"
#include "pavlet/wire/proxy.h"

using pavlet::wire::ProxyReply;
using pavlet::wire::ProxyReplyKind;
using pavlet::wire::ProxyVerdict;

namespace {

constexpr DWORD kErrUnknownType = 10301;
constexpr DWORD kErrMessage = 10302;
constexpr DWORD kErrRefused = 10304;
constexpr DWORD kErrSocks4Lookup = 10305;
constexpr DWORD kErrSocks5Method = 10306;
constexpr DWORD kErrNoCredentials = 10307;
constexpr DWORD kErrPasswordRefused = 10308;
constexpr long kReplyBuffer = 4096;
constexpr BYTE kConnectCommand = 1;

const char* LevelFailure(DWORD type) {
    switch (type) {
        case VORA_PROXY_HTTP:
            return PAV_TEXT("通过HTTP代理连接主站不成功!");
        case VORA_PROXY_SOCKS4:
            return PAV_TEXT("通过SOCKS4代理连接主站不成功!");
        case VORA_PROXY_SOCKS4A:
            return PAV_TEXT("通过SOCKS4A代理连接主站不成功!");
        case VORA_PROXY_SOCKS5:
            return PAV_TEXT("通过SOCKS5代理连接主站不成功!");
        case VORA_PROXY_RELAY:
            return PAV_TEXT("通过绿色通道连接主站不成功!");
        default:
            return PAV_TEXT("代理方式不支持!");
    }
}

// Connects within the time-out, then makes the socket blocking again; 0 or the Windows sockets error.
DWORD TimedConnect(SOCKET socket, ULONG address, unsigned short port, DWORD seconds) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = address;
    target.sin_port = htons(port);
    u_long nonBlocking = 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) return static_cast<DWORD>(error);
        // A connect that fails is reported among the failed sockets, one that succeeds among the writable ones.
        fd_set writable;
        fd_set failedSet;
        FD_ZERO(&writable);
        FD_SET(socket, &writable);
        FD_ZERO(&failedSet);
        FD_SET(socket, &failedSet);
        timeval limit{static_cast<long>(seconds), 0};
        if (select(0, nullptr, &writable, &failedSet, &limit) < 1) return WSAETIMEDOUT;
        int pending = 0;
        int length = sizeof pending;
        getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length);
        if (pending) return static_cast<DWORD>(pending);
    }
    nonBlocking = 0;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
    return 0;
}

// Reads until the reply of the kind is complete: 0 with the reply taken off the front, or an error number.
DWORD AwaitReply(SOCKET socket, ProxyReplyKind kind, BYTE* replies, long* held, DWORD seconds, ProxyReply* reply) {
    for (;;) {
        *reply = pavlet::wire::ReadProxyReply(kind, replies, static_cast<DWORD>(*held));
        // An IPv6 reply is refused as soon as it is recognised, before all of it has come.
        const bool whole = static_cast<long>(reply->length) <= *held || reply->verdict == ProxyVerdict::kIpv6Address;
        if (reply->verdict != ProxyVerdict::kIncomplete && whole) break;
        if (*held >= kReplyBuffer) return kErrMessage;
        const long got = CSiteFinder::RecvData(socket, replies, kReplyBuffer, *held, 0, seconds);
        if (got <= 0) return got < 0 ? static_cast<DWORD>(WSAGetLastError()) : WSAETIMEDOUT;
        *held = got;
    }
    *held = CSiteFinder::RemoveResponse(replies, *held, static_cast<long>(reply->length));  // bounded by held
    return 0;
}

DWORD SendProxyMessage(SOCKET socket, const char* message, int length) {
    if (length <= 0 || length >= pavlet::wire::kProxyMessageSize) return kErrMessage;
    return CSiteFinder::SendData(socket, message, length) == 0 ? 0 : static_cast<DWORD>(WSAGetLastError());
}

}  // namespace

int CSiteFinder::DirectConnect(volatile SOCKET* socketOut, const char* host, unsigned short port, DWORD* startTick,
                               DWORD* error, char* message, int size) {
    if (message && size > 0) message[0] = '\0';
    const SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    StoreSocket(socketOut, sock);
    if (sock == INVALID_SOCKET) {
        *error = static_cast<DWORD>(WSAGetLastError());
        SafeSprintf(message, size, "%s", PAV_TEXT("网络套接字失败!"));
        return 0;
    }
    const int first = m_adwProxyType[0] ? 0 : m_adwProxyType[1] ? 1 : -1;
    const char* hopHost = first < 0 ? host : m_aszProxyHost[first];
    const unsigned short hopPort = first < 0 ? port : m_anProxyPort[first];
    *startTick = GetTickCount();
    const ULONG address = LookupHostIp(hopHost, 1);
    const DWORD failed =
        address == INADDR_NONE ? WSAHOST_NOT_FOUND : TimedConnect(sock, address, hopPort, m_nConnectTimeout);
    if (failed) {
        *error = failed;
        const char* text = first < 0                                   ? PAV_TEXT("不能连接到主站!")
                           : m_adwProxyType[first] == VORA_PROXY_RELAY ? PAV_TEXT("不能连接到绿色通道!")
                                                                       : PAV_TEXT("不能连接到代理服务器!");
        SafeSprintf(message, size, "%s", text);
        return 0;
    }
    BYTE replies[kReplyBuffer];
    long held = 0;
    for (int level = 0; level < 2; ++level) {
        if (!m_adwProxyType[level]) continue;
        const bool nextIsProxy = level == 0 && m_adwProxyType[1];
        const char* destination = nextIsProxy ? m_aszProxyHost[1] : host;
        const unsigned short destinationPort = nextIsProxy ? m_anProxyPort[1] : port;
        const DWORD refused = ProxyHandshake(sock, level, destination, destinationPort, replies, &held);
        if (refused) {
            *error = refused;
            SafeSprintf(message, size, "%s", LevelFailure(m_adwProxyType[level]));
            return 0;
        }
    }
    return 1;
}

DWORD CSiteFinder::ProxyHandshake(SOCKET socket, int level, const char* host, unsigned short port, BYTE* replies,
                                  long* held) {
    switch (m_adwProxyType[level]) {
        case VORA_PROXY_HTTP:
        case VORA_PROXY_RELAY:
            return HttpHandshake(socket, level, host, port, replies, held);
        case VORA_PROXY_SOCKS4:
        case VORA_PROXY_SOCKS4A:
            return Socks4Handshake(socket, level, host, port, replies, held);
        case VORA_PROXY_SOCKS5:
            return Socks5Handshake(socket, level, host, port, replies, held);
        default:
            return kErrUnknownType;
    }
}

DWORD CSiteFinder::HttpHandshake(SOCKET socket, int level, const char* host, unsigned short port, BYTE* replies,
                                 long* held) {
    char message[pavlet::wire::kProxyMessageSize];
    const bool relay = m_adwProxyType[level] == VORA_PROXY_RELAY;
    const int length =
        relay ? pavlet::wire::MakeRelayConnectRequest(message, pavlet::wire::kProxyTextSize, host, port)
              : pavlet::wire::MakeHttpConnectRequest(message, sizeof message, host, port,
                                                     m_abProxyAuth[level] ? m_aszProxyUser[level] : nullptr,
                                                     m_aszProxyPassword[level], "");
    if (const DWORD failed = SendProxyMessage(socket, message, length)) return failed;
    ProxyReply reply;
    const ProxyReplyKind kind = relay ? ProxyReplyKind::kRelay : ProxyReplyKind::kHttpConnect;
    if (const DWORD failed = AwaitReply(socket, kind, replies, held, m_nReadTimeout, &reply)) return failed;
    return reply.verdict == ProxyVerdict::kAccepted ? 0 : kErrRefused;
}

DWORD CSiteFinder::Socks4Handshake(SOCKET socket, int level, const char* host, unsigned short port, BYTE* replies,
                                   long* held) {
    char message[pavlet::wire::kProxyMessageSize];
    const char* userId = m_abProxyAuth[level] ? m_aszProxyUser[level] : "";
    int length;
    if (m_adwProxyType[level] == VORA_PROXY_SOCKS4) {
        const ULONG address = LookupHostIp(host, 1);
        if (address == 0 || address == INADDR_NONE) return kErrSocks4Lookup;
        length = MakeSock4ConnectRequest(message, sizeof message, kConnectCommand, port, address, userId);
    } else {
        length = MakeSock4aConnectRequest(message, sizeof message, kConnectCommand, port, host, userId);
    }
    if (const DWORD failed = SendProxyMessage(socket, message, length)) return failed;
    ProxyReply reply;
    if (const DWORD failed = AwaitReply(socket, ProxyReplyKind::kSocks4, replies, held, m_nReadTimeout, &reply))
        return failed;
    return reply.verdict == ProxyVerdict::kAccepted ? 0 : kErrRefused;
}

DWORD CSiteFinder::Socks5Handshake(SOCKET socket, int level, const char* host, unsigned short port, BYTE* replies,
                                   long* held) {
    char message[pavlet::wire::kProxyMessageSize];
    const BYTE methods[2] = {0, 2};
    int length = MakeSock5ConfirmRequest(message, sizeof message, m_abProxyAuth[level] ? 2 : 1, methods);
    if (const DWORD failed = SendProxyMessage(socket, message, length)) return failed;
    ProxyReply reply;
    if (DWORD failed = AwaitReply(socket, ProxyReplyKind::kSocks5Methods, replies, held, m_nReadTimeout, &reply))
        return failed;
    if (reply.verdict == ProxyVerdict::kPasswordMethod) {
        if (!m_abProxyAuth[level]) return kErrNoCredentials;
        length = MakeSock5AuthPasswdRequest(message, sizeof message, m_aszProxyUser[level], m_aszProxyPassword[level]);
        if (const DWORD failed = SendProxyMessage(socket, message, length)) return failed;
        if (DWORD failed = AwaitReply(socket, ProxyReplyKind::kSocks5Auth, replies, held, m_nReadTimeout, &reply))
            return failed;
        if (reply.verdict != ProxyVerdict::kAccepted) return kErrPasswordRefused;
    } else if (reply.verdict != ProxyVerdict::kAccepted) {
        return kErrSocks5Method;
    }
    ULONG address = inet_addr(host);
    if (address == INADDR_NONE && !m_bProxyDns) address = LookupHostIp(host, 1);
    length = address != INADDR_NONE
                 ? MakeSock5ConnectRequest(message, sizeof message, kConnectCommand, 1, &address, port)
                 : MakeSock5ConnectRequest(message, sizeof message, kConnectCommand, 3, host, port);
    if (const DWORD failed = SendProxyMessage(socket, message, length)) return failed;
    if (DWORD failed = AwaitReply(socket, ProxyReplyKind::kSocks5Connect, replies, held, m_nReadTimeout, &reply)) {
        return failed;
    }
    if (reply.verdict == ProxyVerdict::kIpv6Address) return reply.code ? kErrRefused : kErrUnknownType;
    return reply.verdict == ProxyVerdict::kAccepted ? 0 : kErrRefused;
}
