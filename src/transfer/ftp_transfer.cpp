// The FTP client's transfers: the data connection, the command sequence and the local file.

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pavlet/foundation/diagnostics.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/transfer/ftp_socket.h"
#include "pavlet/wire/proxy.h"
#include "transfer/ftp_reply.h"

namespace {

constexpr int kReceivePiece = 1 << 20;  // one read from the data connection: as much as it holds
constexpr int kSendPiece = 256 << 10;   // one write to it
constexpr int kListPiece = 8192;
constexpr size_t kLongestListing = 16u << 20;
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

// The data connection goes to the control connection's peer whatever address the passive reply names, so that a
// server cannot aim it at another host; through a proxy, to the host that the proxy was asked for.
int CFTPSocket::OpenDataConnection(char* reply) {
    m_sockData.CloseSocket(1);
    if (m_sockData.CreateSocket(0, AF_INET, SOCK_STREAM, IPPROTO_TCP) != 0) return 0;
    if (Command(reply, "PASV\r\n", "")) {
        char named[16];
        if (pavlet::transfer::ParsePassiveReply(reply, named, &m_nDataPort)) {
            ControlPeer(m_szPasvAddr, sizeof m_szPasvAddr);
            if (m_szPasvAddr[0] && m_sockData.Connect(m_szPasvAddr, m_nDataPort, 0, 0)) {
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

void CFTPSocket::ControlPeer(char* host, int size) {
    host[0] = '\0';
    if (m_nProxyType != TAsyncSocket::kProxyNone) {
        SafeSprintf(host, size, "%s", m_szControlHost);
        return;
    }
    sockaddr_in peer{};
    int length = sizeof peer;
    if (getpeername(m_sockControl.GetHandle(), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&peer.sin_addr);
    SafeSprintf(host, size, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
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

// The transfer's command was answered with a preliminary reply and then given up: its final reply is still owed.
int CFTPSocket::AbandonTransfer(const char* firstReply) {
    if (firstReply[0] == '1') ++m_nMissedReplies;
    return EndTransfer(0);
}

long CFTPSocket::ServerSize(const char* serverPath, char* reply) {
    if (!Command(reply, "SIZE %s\r\n", serverPath)) return -1;
    return pavlet::transfer::ParseSizeReply(reply);
}

int CFTPSocket::ReceiveInto(const char* localPath, long offset, unsigned long long* received) {
    *received = 0;
    const bool binary = m_nConnectType == 1;
    FILE* file = std::fopen(localPath, offset <= 0 ? (binary ? "w+b" : "w+") : (binary ? "r+b" : "r+"));
    if (!file) return 0;
    bool written = offset <= 0 || std::fseek(file, offset, SEEK_SET) == 0;
    std::vector<char> piece(kReceivePiece);
    for (;;) {
        const int got = m_sockData.GetData(piece.data(), static_cast<int>(piece.size()));
        if (got == 0) break;
        if (got < 0) {
            written = false;  // the time ran out
            break;
        }
        if (written && std::fwrite(piece.data(), 1, static_cast<size_t>(got), file) != static_cast<size_t>(got))
            written = false;
        *received += static_cast<unsigned long long>(got);
    }
    // A full disk may show only when the buffered bytes go out.
    if (std::fclose(file) != 0) written = false;
    // A resumed file ends where the server's does, also when the local one was longer.
    const unsigned long long end = static_cast<unsigned long long>(offset) + *received;
    if (written && offset > 0) written = end <= 0xFFFFFFFFULL && SetFileLength(localPath, static_cast<DWORD>(end)) != 0;
    return written;
}

int CFTPSocket::SendFrom(const char* localPath, long offset) {
    FILE* file = std::fopen(localPath, m_nConnectType == 1 ? "rb" : "r");
    if (!file) return 0;
    bool sent = offset <= 0 || std::fseek(file, offset, SEEK_SET) == 0;
    std::vector<char> piece(kSendPiece);
    while (sent) {
        const size_t got = std::fread(piece.data(), 1, piece.size(), file);
        if (got == 0) {
            sent = !std::ferror(file);
            break;
        }
        sent = m_sockData.Send(piece.data(), static_cast<int>(got)) == static_cast<int>(got);
    }
    std::fclose(file);
    // The end of the data connection is the end of the file for the server. The server closes its side once it has
    // read everything, and only then may this side close: a close before would reset the connection and could drop
    // the last bytes on their way.
    if (sent) {
        shutdown(m_sockData.GetHandle(), SD_SEND);
        char rest[256];
        int got;
        while ((got = m_sockData.GetData(rest, sizeof rest)) > 0) {
        }
        sent = got == 0;
    }
    m_sockData.CloseSocket(1);
    return sent;
}

int CFTPSocket::ListNames(const char* argument, std::string* names, char* reply) {
    names->clear();
    if (!Command(reply, argument[0] ? "NLST %s\r\n" : "NLST\r\n", argument)) return 0;
    char first[4] = {reply[0], 0, 0, 0};
    if (!m_bPassive && !m_sockData.Accept(nullptr, nullptr, 0)) return AbandonTransfer(first), 0;
    std::vector<char> piece(kListPiece);
    bool whole = true;
    for (;;) {
        const int got = m_sockData.GetData(piece.data(), static_cast<int>(piece.size()));
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        // A folder too large to list is no answer either.
        if (names->size() + static_cast<size_t>(got) > kLongestListing) {
            whole = false;
            break;
        }
        names->append(piece.data(), static_cast<size_t>(got));
    }
    m_sockData.CloseSocket(1);
    const int confirmed = FinishTransfer(first, reply);
    return whole && confirmed;
}

namespace {

// Whether one of the listing's lines names the file; a line may carry the folder in front of the name.
bool ListingNames(const std::string& names, const char* name) {
    size_t at = 0;
    while (at < names.size()) {
        size_t end = names.find('\n', at);
        if (end == std::string::npos) end = names.size();
        std::string line = names.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const size_t slash = line.find_last_of('/');
        if (line.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, name) == 0) return true;
    }
    return false;
}

}  // namespace

int CFTPSocket::ServerFileExists(const char* serverPath, char* reply) {
    const char* slash = std::strrchr(serverPath, '/');
    const char* name = slash ? slash + 1 : serverPath;
    if (!name[0]) return -1;
    std::string names;
    // A listing of the name itself is empty, or refused, when there is no such file.
    if (ListNames(serverPath, &names, reply)) return names.find_first_not_of("\r\n ") != std::string::npos ? 1 : 0;
    // Refused: the listing of its folder tells.
    std::string folder = slash ? std::string(serverPath, static_cast<size_t>(slash - serverPath)) : std::string();
    if (slash == serverPath) folder = "/";
    if (!OpenDataConnection(reply) || !ListNames(folder.c_str(), &names, reply)) return -1;
    return ListingNames(names, name) ? 1 : 0;
}

int CFTPSocket::Get(const char* serverPath, const char* localPath, int overwrite, long offset) {
    if (!PAV_VERIFY(serverPath != nullptr, "lpszServerPath") || !PAV_VERIFY(localPath != nullptr, "lpszLocalPath"))
        return 0;
    if (pavlet::wire::HasLineBreak(serverPath) || m_bBusy) return 0;
    if (!overwrite && FileExists(localPath)) return 0;
    // The bytes before the offset are the local file's: it must have them all.
    if (offset > 0 && LocalSize(localPath) < offset) return 0;
    m_bBusy = 1;
    char reply[kReplySize];
    if (!BeginTransfer(reply) || !Command(reply, "SIZE %s\r\n", serverPath)) return EndTransfer(0);
    const bool binary = m_nConnectType == 1;
    const long size = binary ? pavlet::transfer::ParseSizeReply(reply) : -1;
    if (size >= 0 && offset > size) return EndTransfer(0);
    char number[32];
    SafeSprintf(number, sizeof number, "%ld", offset);
    if (offset > 0 && !Command(reply, "REST %s\r\n", number)) return EndTransfer(0);
    if (!Command(reply, "RETR %s\r\n", serverPath)) return EndTransfer(0);
    char first[4] = {reply[0], 0, 0, 0};
    if (!m_bPassive && !m_sockData.Accept(nullptr, nullptr, 0)) return AbandonTransfer(first);
    unsigned long long received = 0;
    const int written = ReceiveInto(localPath, offset, &received);
    m_sockData.CloseSocket(1);
    const int confirmed = FinishTransfer(first, reply);
    // A data connection that ended early is no whole file, whatever the server then says.
    const bool whole = size < 0 || static_cast<unsigned long long>(offset > 0 ? offset : 0) + received ==
                                       static_cast<unsigned long long>(size);
    return EndTransfer(written && confirmed && whole);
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
    const long local = LocalSize(localPath);
    if (offset > local) return 0;
    m_bBusy = 1;
    char reply[kReplySize];
    if (!BeginTransfer(reply)) return EndTransfer(0);
    // The size tells that the file exists; without it (a new file, or a server that refuses SIZE, as some do in
    // text mode) a listing of the name tells, and when even that fails the file may exist.
    long serverSize = -1;
    int exists = 1;
    if (Command(reply, "SIZE %s\r\n", serverPath)) {
        serverSize = pavlet::transfer::ParseSizeReply(reply);
    } else if (!overwrite || offset < 0) {
        exists = ServerFileExists(serverPath, reply);
        if (!OpenDataConnection(reply)) return EndTransfer(0);
    }
    if (offset < 0) {
        // Resuming needs the server's size, which must not pass the local file's.
        if (exists != 0 && serverSize < 0 && !overwrite) return EndTransfer(0);
        offset = serverSize > 0 ? serverSize : 0;
        if (offset > local) return EndTransfer(0);
    }
    // Starting from the front replaces the server's file, which the flag must allow; a resumed upload extends it.
    if (exists != 0 && offset == 0 && !overwrite) return EndTransfer(0);
    char number[32];
    SafeSprintf(number, sizeof number, "%ld", offset);
    if (offset > 0 && !Command(reply, "REST %s\r\n", number)) return EndTransfer(0);
    if (!Command(reply, "STOR %s\r\n", serverPath)) return EndTransfer(0);
    char first[4] = {reply[0], 0, 0, 0};
    if (!m_bPassive && !m_sockData.Accept(nullptr, nullptr, 0)) return AbandonTransfer(first);
    const int sent = SendFrom(localPath, offset);
    const int confirmed = FinishTransfer(first, reply);
    // The server's file must now be the local one, as far as its size tells (text mode may change line ends).
    bool whole = true;
    if (sent && confirmed && m_nConnectType == 1) {
        const long after = ServerSize(serverPath, reply);
        whole = after < 0 || after == local;
    }
    return EndTransfer(sent && confirmed && whole);
}

int CFTPSocket::Put(const char* serverPath, const char* localPath, int overwrite) {
    return Put(serverPath, localPath, overwrite, -1);
}
