// The FTP client's transfers: the data connection, the command sequence and the local file.

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "pavlet/foundation/diagnostics.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/transfer/ftp_socket.h"
#include "pavlet/wire/proxy.h"
#include "transfer/ftp_reply.h"

namespace {

constexpr int kPiece = 8192;
constexpr int kListenBacklog = 0x7FFFFFFF;

bool FileExists(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// The local file's size; 0 when there is none, -1 when its size is past what a long holds (2 GiB where a long has 32
// bits), which no offset can resume from.
long LocalSize(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return 0;
    const long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    std::fclose(file);
    return size;
}

}  // namespace

int CFTPSocket::EndTransfer(int result) {
    m_sockData.CloseSocket(1);
    m_bBusy = 0;
    return result;
}

int CFTPSocket::Command(char* reply, const char* format, const char* argument) {
    char command[2200];
    SafeSprintf(command, sizeof command, format, argument);
    return InvokeCmd(command, reply, kReplySize, &m_sockControl);
}

int CFTPSocket::OpenDataConnection(char* reply) {
    m_sockData.CloseSocket(1);
    if (m_sockData.CreateSocket(0, AF_INET, SOCK_STREAM, IPPROTO_TCP) != 0) return 0;
    if (Command(reply, "PASV\r\n", "")) {
        if (pavlet::transfer::ParsePassiveReply(reply, m_szPasvAddr, &m_nDataPort)) {
            if (m_sockData.Connect(m_szPasvAddr, m_nDataPort, 0, 0)) {
                m_bPassive = 1;
                return 1;
            }
        }
    }
    if (m_sockData.BindEx(0) != 0 || m_sockData.Listen(kListenBacklog) != 0) return 0;
    char address[256];
    char port[256];
    MakeFtpHostIpString(&m_sockControl, address);
    MakeFtpHostPort(&m_sockData, port);
    char both[600];
    SafeSprintf(both, sizeof both, "%s,%s", address, port);
    return Command(reply, "PORT %s\r\n", both);
}

// Everything up to the data connection; the command that starts the transfer follows.
int CFTPSocket::BeginTransfer(char* reply) {
    m_bPassive = 0;
    if (!OpenDataConnection(reply)) return 0;
    return Command(reply, "TYPE %s\r\n", m_nConnectType == 1 ? "I" : "A");
}

int CFTPSocket::FinishTransfer(const char* firstReply, char* reply) {
    // A preliminary reply is followed by the final one once the data has moved.
    if (firstReply[0] == '2') return 1;
    return ReadReply(&m_sockControl, reply, kReplySize) && reply[0] == '2';
}

int CFTPSocket::ReceiveInto(const char* localPath, long offset) {
    const bool binary = m_nConnectType == 1;
    FILE* file = std::fopen(localPath, offset <= 0 ? (binary ? "w+b" : "w+") : (binary ? "r+b" : "r+"));
    if (!file) return 0;
    bool written = offset <= 0 || std::fseek(file, offset, SEEK_SET) == 0;
    char piece[kPiece];
    unsigned long long received = 0;
    for (;;) {
        const int got = m_sockData.GetData(piece, sizeof piece);
        if (got == 0) break;
        if (got < 0) {
            written = false;  // the time ran out
            break;
        }
        if (written && std::fwrite(piece, 1, static_cast<size_t>(got), file) != static_cast<size_t>(got))
            written = false;
        received += static_cast<unsigned long long>(got);
    }
    // A full disk may show only when the buffered bytes go out.
    if (std::fclose(file) != 0) written = false;
    // A resumed file ends where the server's does, also when the local one was longer.
    const unsigned long long end = static_cast<unsigned long long>(offset) + received;
    if (written && offset > 0) written = end <= 0xFFFFFFFFULL && SetFileLength(localPath, static_cast<DWORD>(end)) != 0;
    return written;
}

int CFTPSocket::SendFrom(const char* localPath, long offset) {
    FILE* file = std::fopen(localPath, m_nConnectType == 1 ? "rb" : "r");
    if (!file) return 0;
    bool sent = offset <= 0 || std::fseek(file, offset, SEEK_SET) == 0;
    char piece[kPiece];
    while (sent) {
        const size_t got = std::fread(piece, 1, sizeof piece, file);
        if (got == 0) {
            sent = !std::ferror(file);
            break;
        }
        sent = m_sockData.Send(piece, static_cast<int>(got)) == static_cast<int>(got);
    }
    std::fclose(file);
    // The end of the data connection is the end of the file for the server.
    m_sockData.CloseSocket(0);
    return sent;
}

int CFTPSocket::Get(const char* serverPath, const char* localPath, int overwrite, long offset) {
    if (!PAV_VERIFY(serverPath != nullptr, "lpszServerPath") || !PAV_VERIFY(localPath != nullptr, "lpszLocalPath"))
        return 0;
    if (pavlet::wire::HasLineBreak(serverPath) || m_bBusy) return 0;
    if (!overwrite && FileExists(localPath)) return 0;
    m_bBusy = 1;
    char reply[kReplySize];
    if (!BeginTransfer(reply) || !Command(reply, "SIZE %s\r\n", serverPath)) return EndTransfer(0);
    char number[32];
    SafeSprintf(number, sizeof number, "%ld", offset);
    if (offset > 0 && !Command(reply, "REST %s\r\n", number)) return EndTransfer(0);
    if (!Command(reply, "RETR %s\r\n", serverPath)) return EndTransfer(0);
    char first[4] = {reply[0], 0, 0, 0};
    if (!m_bPassive && !m_sockData.Accept(nullptr, nullptr, 0)) return EndTransfer(0);
    const int written = ReceiveInto(localPath, offset);
    m_sockData.CloseSocket(1);
    const int confirmed = FinishTransfer(first, reply);
    return EndTransfer(written && confirmed);
}

int CFTPSocket::Get(const char* serverPath, const char* localPath, int overwrite) {
    // Starting again from 0 would cut back a file too long to resume.
    const long offset = localPath ? LocalSize(localPath) : 0;
    return offset < 0 ? 0 : Get(serverPath, localPath, overwrite, offset);
}

int CFTPSocket::Put(const char* serverPath, const char* localPath, int overwrite, long offset) {
    if (!PAV_VERIFY(serverPath != nullptr, "lpszServerPath") || !PAV_VERIFY(localPath != nullptr, "lpszLocalPath"))
        return 0;
    if (pavlet::wire::HasLineBreak(serverPath) || m_bBusy || !FileExists(localPath)) return 0;
    m_bBusy = 1;
    char reply[kReplySize];
    if (!BeginTransfer(reply)) return EndTransfer(0);
    // A new file has no size; that is no failure here. A size too large to read still means the file exists.
    const bool exists = Command(reply, "SIZE %s\r\n", serverPath) != 0;
    const long serverSize = exists ? pavlet::transfer::ParseSizeReply(reply) : -1;
    if (offset < 0) {
        if (exists && serverSize < 0) return EndTransfer(0);
        offset = serverSize > 0 ? serverSize : 0;
    }
    // Starting from the front replaces the server's file, which the flag must allow; a resumed upload extends it.
    if (exists && offset == 0 && !overwrite) return EndTransfer(0);
    char number[32];
    SafeSprintf(number, sizeof number, "%ld", offset);
    if (offset > 0 && !Command(reply, "REST %s\r\n", number)) return EndTransfer(0);
    if (!Command(reply, "STOR %s\r\n", serverPath)) return EndTransfer(0);
    char first[4] = {reply[0], 0, 0, 0};
    if (!m_bPassive && !m_sockData.Accept(nullptr, nullptr, 0)) return EndTransfer(0);
    const int sent = SendFrom(localPath, offset);
    const int confirmed = FinishTransfer(first, reply);
    return EndTransfer(sent && confirmed);
}

int CFTPSocket::Put(const char* serverPath, const char* localPath, int overwrite) {
    return Put(serverPath, localPath, overwrite, -1);
}
