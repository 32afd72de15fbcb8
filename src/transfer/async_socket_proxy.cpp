// The proxy handshakes of the event-driven socket's connect. The messages and the reading of the replies are the
// wire module's; this file keeps the order of the steps and maps the verdicts to the socket's codes.

#include <cstring>

#include "pavlet/foundation/network_identity.h"
#include "pavlet/transfer/async_socket.h"
#include "pavlet/wire/proxy.h"

using pavlet::wire::ProxyReply;
using pavlet::wire::ProxyReplyKind;
using pavlet::wire::ProxyVerdict;

namespace {

constexpr BYTE kSocksConnectCommand = 1;
constexpr BYTE kSocks5AddressIpv4 = 1;
constexpr BYTE kSocks5AddressName = 3;

bool IsDottedAddress(const char* host) {
    return inet_addr(host) != INADDR_NONE || std::strcmp(host, "255.255.255.255") == 0;
}

}  // namespace

// Sends one handshake message as an owned copy, after marking the step; a message that could not be built ends the
// connect.
void TAsyncSocket::SendHandshake(DWORD id, DWORD subVerb, const char* message, int length) {
    if (length <= 0 || length >= pavlet::wire::kProxyMessageSize) return TransactionFinished(id, kErrHandshake);
    TransactionPending(id, subVerb);
    AsyncSend(message, static_cast<DWORD>(length), id, TRUE);
}

void TAsyncSocket::StartProxyHandshake(DWORD id) {
    char message[pavlet::wire::kProxyMessageSize];
    const int size = sizeof message;
    const char* userId = m_bProxyAuth ? m_szProxyUser : "";
    switch (m_nProxyType) {
        case kProxyHttp: {
            const int length =
                pavlet::wire::MakeHttpConnectRequest(message, size, m_szTargetHost, m_nTargetPort,
                                                     m_bProxyAuth ? m_szProxyUser : nullptr, m_szProxyPassword, "");
            SendHandshake(id, TRANSACTION_VERB_SUB_HTTPCONNECT, message, length);
            break;
        }
        case kProxySocks4: {
            TransactionPending(id, TRANSACTION_VERB_SUB_TARGETLOOKUP);
            const ULONG address = LookupHostIp(m_szTargetHost, 1);
            if (address == 0 || address == INADDR_NONE) return TransactionFinished(id, kErrLookup);
            const int length =
                MakeSock4ConnectRequest(message, size, kSocksConnectCommand, m_nTargetPort, address, userId);
            SendHandshake(id, TRANSACTION_VERB_SUB_SOCK4CONNECT, message, length);
            break;
        }
        case kProxySocks4a: {
            const int length =
                MakeSock4aConnectRequest(message, size, kSocksConnectCommand, m_nTargetPort, m_szTargetHost, userId);
            SendHandshake(id, TRANSACTION_VERB_SUB_SOCK4ACONNECT, message, length);
            break;
        }
        case kProxySocks5: {
            const BYTE methods[2] = {0, 2};
            const int length = MakeSock5ConfirmRequest(message, size, m_bProxyAuth ? 2 : 1, methods);
            SendHandshake(id, TRANSACTION_VERB_SUB_SOCK5CONFIRM, message, length);
            break;
        }
        default:
            return TransactionFinished(id, kErrProxyType);
    }
    // The reply may have come with the connection already.
    EnterCriticalSection(&m_csRecv);
    DispatchReceived(false);
    LeaveCriticalSection(&m_csRecv);
}

void TAsyncSocket::SendSocks5Password(DWORD id) {
    if (!m_bProxyAuth) return TransactionFinished(id, kErrNoCredentials);
    char message[pavlet::wire::kProxyMessageSize];
    const int length = MakeSock5AuthPasswdRequest(message, sizeof message, m_szProxyUser, m_szProxyPassword);
    SendHandshake(id, TRANSACTION_VERB_SUB_SOCK5AUTHPASSWD, message, length);
}

void TAsyncSocket::SendSocks5Connect(DWORD id) {
    TransactionPending(id, TRANSACTION_VERB_SUB_TARGETLOOKUP);
    char message[pavlet::wire::kProxyMessageSize];
    int length;
    if (IsDottedAddress(m_szTargetHost)) {
        const ULONG address = inet_addr(m_szTargetHost);
        length = MakeSock5ConnectRequest(message, sizeof message, kSocksConnectCommand, kSocks5AddressIpv4, &address,
                                         m_nTargetPort);
    } else {
        length = MakeSock5ConnectRequest(message, sizeof message, kSocksConnectCommand, kSocks5AddressName,
                                         m_szTargetHost, m_nTargetPort);
    }
    SendHandshake(id, TRANSACTION_VERB_SUB_SOCK5CONNECT, message, length);
}

// The receive lock is held.
void TAsyncSocket::CheckProxyReply(DWORD id) {
    tagTRANSACTIONINF record{};
    if (!GetTransactionInf(id, &record) || record.m_bDone) return;
    ProxyReplyKind kind;
    switch (record.m_dwSubVerb) {
        case TRANSACTION_VERB_SUB_HTTPCONNECT:
            kind = ProxyReplyKind::kHttpConnect;
            break;
        case TRANSACTION_VERB_SUB_SOCK4CONNECT:
        case TRANSACTION_VERB_SUB_SOCK4ACONNECT:
            kind = ProxyReplyKind::kSocks4;
            break;
        case TRANSACTION_VERB_SUB_SOCK5CONFIRM:
            kind = ProxyReplyKind::kSocks5Methods;
            break;
        case TRANSACTION_VERB_SUB_SOCK5AUTHPASSWD:
            kind = ProxyReplyKind::kSocks5Auth;
            break;
        case TRANSACTION_VERB_SUB_SOCK5CONNECT:
            kind = ProxyReplyKind::kSocks5Connect;
            break;
        default:
            return TransactionFinished(id, kErrHandshake);
    }
    const DWORD held = static_cast<DWORD>(m_nRecvEnd - m_nRecvRead);
    const ProxyReply reply = pavlet::wire::ReadProxyReply(kind, m_pRecvBuf + m_nRecvRead, held);
    // An IPv6 reply is reported before all of it is here; it is taken whole or not at all.
    const bool whole = reply.verdict != ProxyVerdict::kIncomplete && reply.length <= held;
    if (!whole) {
        // A proxy that talks on without ever completing its reply is not waited for without end.
        if (held >= static_cast<DWORD>(pavlet::wire::kProxyMessageSize)) TransactionFinished(id, kErrHandshake);
        return;
    }
    ConsumeReceived(static_cast<long>(reply.length));
    TakeProxyVerdict(id, kind, reply);
}

void TAsyncSocket::TakeProxyVerdict(DWORD id, ProxyReplyKind kind, const ProxyReply& reply) {
    const bool accepted = reply.verdict == ProxyVerdict::kAccepted;
    switch (kind) {
        case ProxyReplyKind::kHttpConnect:
            return TransactionFinished(id, accepted ? kSucceeded : kErrProxyRefused);
        case ProxyReplyKind::kSocks4:
            TransactionFinished(id, kStepDone);
            return TransactionFinished(id, accepted ? kSucceeded : kErrProxyRefused);
        case ProxyReplyKind::kSocks5Methods:
            TransactionFinished(id, kStepDone);
            if (accepted) return SendSocks5Connect(id);
            if (reply.verdict == ProxyVerdict::kPasswordMethod) return SendSocks5Password(id);
            return TransactionFinished(id, kErrNoMethod);
        case ProxyReplyKind::kSocks5Auth:
            if (!accepted) return TransactionFinished(id, kErrProxyRefused);
            TransactionFinished(id, kStepDone);
            return SendSocks5Connect(id);
        case ProxyReplyKind::kSocks5Connect: {
            const bool connected = accepted || (reply.verdict == ProxyVerdict::kIpv6Address && reply.code == 0);
            return TransactionFinished(id, connected ? kSucceeded : kErrSocks5Connect);
        }
        default:
            return TransactionFinished(id, kErrHandshake);
    }
}
