// The FTP client's control connection: login, commands and replies.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pavlet/foundation/text_format.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/transfer/ftp_socket.h"
#include "pavlet/wire/proxy.h"
#include "transfer/ftp_reply.h"

namespace {

constexpr unsigned short kFtpPort = 21;
constexpr int kLineSize = 1024;

// The reply digits that each command accepts, by its first four letters.
char AcceptedClasses(const char* command) {
    static const char* const kPreliminary[] = {"APPE", "LIST", "NLST", "REIN", "RETR", "STOR", "STOU"};
    for (const char* verb : kPreliminary)
        if (std::strncmp(command, verb, 4) == 0) return '1';  // 1 or 2
    if (std::strncmp(command, "USER", 4) == 0 || std::strncmp(command, "REST", 4) == 0) return '3';
    if (std::strncmp(command, "QUIT", 4) == 0) return '*';
    return '2';
}

bool StartsWithFtpScheme(const char* text) {
    static const char kScheme[] = "ftp://";
    for (int i = 0; kScheme[i]; ++i)
        if ((text[i] | 0x20) != kScheme[i] && text[i] != kScheme[i]) return false;
    return true;
}

}  // namespace

CFTPSocket::CFTPSocket() : CInetSocket(nullptr, 1) {}

CFTPSocket::~CFTPSocket() = default;

int CFTPSocket::InetSetProxy(unsigned int type, const char* host, unsigned short port, int authenticate,
                             const char* user, const char* password) {
    CInetSocket::InetSetProxy(type, host, port, authenticate, user, password);
    m_sockControl.SetProxy(type, host, port, authenticate, user, password);
    m_sockData.SetProxy(type, host, port, authenticate, user, password);
    return 1;
}

int CFTPSocket::SetConnectType(long type) {
    m_nConnectType = type;
    return 1;
}

void CFTPSocket::SetTimeout(DWORD milliseconds) {
    m_sockControl.SetTimeout(milliseconds);
    m_sockData.SetTimeout(milliseconds);
}

int CFTPSocket::ReadReply(TSocket* socket, char* reply, int size) {
    if (!reply || size < 1) return 0;
    pavlet::transfer::FtpReplyReader reader(reply, size);
    for (;;) {
        char line[kLineSize];
        int got = 0;
        // A piece that is not a whole line means the connection ended or the time ran out within the reply. On a
        // connection that still stands the reply may yet come, and would be taken for the next command's.
        if (!socket->GetStringEx(line, sizeof line, &got)) {
            if (socket == &m_sockControl && socket->GetState() == TAsyncSocket::kStateConnected) ++m_nMissedReplies;
            return 0;
        }
        if (reader.Take(line, got)) return 1;
    }
}

int CFTPSocket::CatchUp(char* reply, int size) {
    while (!m_bOutOfStep && m_nMissedReplies > 0) {
        const int owed = m_nMissedReplies;
        m_nMissedReplies = 0;
        if (!ReadReply(&m_sockControl, reply, size)) {
            m_bOutOfStep = true;
            break;
        }
        // A preliminary reply is followed by its command's final one.
        m_nMissedReplies = reply[0] == '1' ? owed : owed - 1;
    }
    if (!m_bOutOfStep) return 1;
    if (reply && size > 0)
        SafeSprintf(reply, size, "%s", PAV_TEXT("421 控制连接的应答已经错位,请重新连接服务器。\r\n"));
    return 0;
}

int CFTPSocket::InvokeCmd(const char* command, char* reply, int size, TSocket* socket) {
    if (!command || !socket) return 0;
    if (socket == &m_sockControl && !CatchUp(reply, size)) return 0;
    const int length = static_cast<int>(std::strlen(command));
    if (socket->Send(command, length) < length) return 0;
    if (!ReadReply(socket, reply, size) || !reply[0]) return 0;
    const char accepted = AcceptedClasses(command);
    if (accepted == '*') return 1;
    if (accepted == '1') return reply[0] == '1' || reply[0] == '2';
    return reply[0] == accepted;
}

int CFTPSocket::Connect(const char* server) {
    if (!server || pavlet::wire::HasLineBreak(server)) return 0;
    if (StartsWithFtpScheme(server)) server += 6;
    char user[128] = "anonymous";
    char password[128] = "anonymous@";
    const char* at = std::strrchr(server, '@');
    if (at) {
        const char* colon = static_cast<const char*>(std::memchr(server, ':', static_cast<size_t>(at - server)));
        const char* userEnd = colon ? colon : at;
        SafeSprintf(user, sizeof user, "%.*s", static_cast<int>(userEnd - server), server);
        if (colon) SafeSprintf(password, sizeof password, "%.*s", static_cast<int>(at - colon - 1), colon + 1);
        server = at + 1;
    }
    char host[256];
    SafeSprintf(host, sizeof host, "%s", server);
    unsigned short port = kFtpPort;
    if (char* colon = std::strchr(host, ':')) {
        *colon = '\0';
        port = static_cast<unsigned short>(std::atoi(colon + 1));
    }
    if (!host[0] || !port) return 0;
    m_sockControl.CloseSocket(1);
    m_nMissedReplies = 0;
    m_bOutOfStep = false;
    SafeSprintf(m_szControlHost, sizeof m_szControlHost, "%s", host);
    if (!m_sockControl.ConnectWait(host, port)) return 0;
    char reply[kReplySize];
    if (!ReadReply(&m_sockControl, reply, sizeof reply) || reply[0] != '2') return 0;
    char command[300];
    SafeSprintf(command, sizeof command, "USER %s\r\n", user);
    if (!m_sockControl.Send(command, static_cast<int>(std::strlen(command)))) return 0;
    if (!ReadReply(&m_sockControl, reply, sizeof reply)) return 0;
    if (reply[0] == '2') return 1;  // no password wanted
    if (reply[0] != '3') return 0;
    SafeSprintf(command, sizeof command, "PASS %s\r\n", password);
    return InvokeCmd(command, reply, sizeof reply, &m_sockControl);
}

int CFTPSocket::Close() {
    if (m_sockControl.GetState() == TAsyncSocket::kStateConnected) {
        char reply[kReplySize];
        InvokeCmd("QUIT\r\n", reply, sizeof reply, &m_sockControl);
    }
    m_sockData.CloseSocket(0);
    m_sockControl.CloseSocket(0);
    return 1;
}

void CFTPSocket::MakeFtpHostIpString(TSocket* socket, char* buffer) {
    buffer[0] = '\0';
    sockaddr_in local{};
    int length = sizeof local;
    if (!socket || getsockname(socket->GetHandle(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&local.sin_addr);
    SafeSprintf(buffer, 256, "%d,%d,%d,%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

void CFTPSocket::MakeFtpHostPort(TSocket* socket, char* buffer) {
    buffer[0] = '\0';
    sockaddr_in local{};
    int length = sizeof local;
    if (!socket || getsockname(socket->GetHandle(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return;
    const unsigned port = ntohs(local.sin_port);
    SafeSprintf(buffer, 256, "%d,%d", port >> 8, port & 0xFF);
}
