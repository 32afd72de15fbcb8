// The proxy handshakes of a connect: one level after the other, each through its slot's proxy.

#include <algorithm>
#include <cstring>

#include "client/internals.h"
#include "pavlet/foundation/network_identity.h"
#include "pavlet/wire/proxy.h"

using namespace pavlet::client;
using namespace pavlet::wire;

namespace {

using Model = CVoraCliModel;

ProxyReplyKind ReplyOfStep(ULONG step, bool* known) {
    *known = true;
    switch (step) {
        case Model::VORA_OVLEVT_HTTP_RECV:
            return ProxyReplyKind::kHttpConnect;
        case Model::VORA_OVLEVT_SOCK4_RECV:
        case Model::VORA_OVLEVT_SOCK4A_RECV:
            return ProxyReplyKind::kSocks4;
        case Model::VORA_OVLEVT_SOCK5CONFIRM_RECV:
            return ProxyReplyKind::kSocks5Methods;
        case Model::VORA_OVLEVT_SOCK5AUTH_RECV:
            return ProxyReplyKind::kSocks5Auth;
        case Model::VORA_OVLEVT_SOCK5CONNECT_RECV:
            return ProxyReplyKind::kSocks5Connect;
        case Model::VORA_OVLEVT_RELAY_RECV:
            return ProxyReplyKind::kRelay;
        default:
            *known = false;
            return ProxyReplyKind::kHttpConnect;
    }
}

bool IsZero(const tagIPV4& address) {
    return !address.m_bytes[0] && !address.m_bytes[1] && !address.m_bytes[2] && !address.m_bytes[3];
}

}  // namespace

int CVoraPeer::NextProxySlot(int after) const {
    for (int slot = after + 1; slot < 2; ++slot) {
        if (m_aProxy[slot].type != VORA_PROXY_NONE) return slot;
    }
    return -1;
}

void CVoraPeer::ProxyHandler(int slot) {
    tagSKEPTRANSACTION* t = m_pConning;
    const ProxySlot& proxy = m_aProxy[slot];
    const ULONG level = slot ? kSecondLevel : 0;
    const int next = NextProxySlot(slot);
    const char* host = next >= 0 ? m_aProxy[next].host : m_szTargetHost;
    const USHORT port = next >= 0 ? m_aProxy[next].port : m_nTargetPort;
    const char* userId = proxy.credentials ? proxy.user : "";
    char message[kProxyMessageSize];
    int length = 0;
    ULONG send = 0;
    switch (proxy.type) {
        case VORA_PROXY_HTTP:
            OnTransactionStateChanged(t, Model::VORA_OVLEVT_HTTP_ENCODE + level);
            length = MakeHttpConnectRequest(message, kProxyTextSize, host, port,
                                            proxy.credentials ? proxy.user : nullptr, proxy.password, m_szProxyDomain);
            send = Model::VORA_OVLEVT_HTTP_SEND;
            break;
        case VORA_PROXY_SOCKS4: {
            OnTransactionStateChanged(t, Model::VORA_OVLEVT_RESOLVE);
            const ULONG address = LookupHostIp(host, 1);
            if (address == 0 || address == INADDR_NONE) {
                return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, WSAHOST_NOT_FOUND);
            }
            OnTransactionStateChanged(t, Model::VORA_OVLEVT_SOCK4_ENCODE + level);
            length = MakeSock4ConnectRequest(message, sizeof message, 1, port, address, userId);
            send = Model::VORA_OVLEVT_SOCK4_SEND;
            break;
        }
        case VORA_PROXY_SOCKS4A:
            OnTransactionStateChanged(t, Model::VORA_OVLEVT_SOCK4A_ENCODE + level);
            length = MakeSock4aConnectRequest(message, sizeof message, 1, port, host, userId);
            send = Model::VORA_OVLEVT_SOCK4A_SEND;
            break;
        case VORA_PROXY_SOCKS5: {
            OnTransactionStateChanged(t, Model::VORA_OVLEVT_SOCK5CONFIRM_ENCODE + level);
            const BYTE methods[2] = {0, 2};
            length = MakeSock5ConfirmRequest(message, sizeof message, proxy.credentials ? 2 : 1, methods);
            send = Model::VORA_OVLEVT_SOCK5CONFIRM_SEND;
            break;
        }
        case VORA_PROXY_RELAY:
            OnTransactionStateChanged(t, Model::VORA_OVLEVT_RELAY_ENCODE + level);
            length = MakeRelayConnectRequest(message, kProxyTextSize, host, port);
            send = Model::VORA_OVLEVT_RELAY_SEND;
            break;
        default:
            return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_PROXYTYPE);
    }
    if (length <= 0 || length >= kProxyMessageSize) return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_INTERNAL);
    if (const ULONG error = ProxySend(t, send + level, message, static_cast<ULONG>(length))) {
        ConnectFailedHandler(VORA_ERRKIND_SYSTEM, error);
    }
}

ULONG CVoraPeer::ProxySend(tagSKEPTRANSACTION* t, ULONG event, const void* data, ULONG length) {
    OnTransactionStateChanged(t, event);
    const ULONG room = m_pModel->GetReqBufSize();
    std::memcpy(t->m_pReqBuf, data, std::min(length, room));
    t->m_nReqLength = std::min(length, room);
    t->m_tmSendStart = GetNowMillis();
    t->m_nBytesSent = 0;
    t->m_nBytesRecvd = 0;
    return PostSend(t);
}

ULONG CVoraPeer::ProxyRecv(tagSKEPTRANSACTION* t) {
    const ULONG room = m_pModel->GetAnsBufSize() - t->m_nBytesRecvd;
    t->m_wsaRecv.buf = reinterpret_cast<char*>(t->m_pAnsBuf + t->m_nBytesRecvd);
    t->m_wsaRecv.len = std::min(room, m_nRecvChunk);
    m_pModel->RegisterPendingOvl(this, t);
    DWORD flags = 0;
    DWORD received = 0;
    if (WSARecv(m_hSocket, &t->m_wsaRecv, 1, &received, &flags, &t->m_ovl, nullptr) == 0) return 0;
    const int error = WSAGetLastError();
    if (error == WSA_IO_PENDING) return 0;
    m_pModel->UnRegisterAbortPendingOvl(t);
    return static_cast<ULONG>(error);
}

void CVoraPeer::SocketProxySendHandler(BOOL ok, DWORD bytes) {
    tagSKEPTRANSACTION* t = m_pConning;
    if (!t) return;
    if (!ok) return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, GetLastError());
    if (bytes == 0) return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, WSAECONNRESET);
    t->m_nBytesSent += bytes;
    if (t->m_nBytesSent < t->m_nReqLength) {
        if (const ULONG error = PostSend(t)) ConnectFailedHandler(VORA_ERRKIND_SYSTEM, error);
        return;
    }
    OnTransactionStateChanged(t, t->m_nEvent + 1);
    if (t->m_nBytesRecvd > 0) return SocketProxyRecvHandler(FALSE, TRUE, 0);
    if (const ULONG error = ProxyRecv(t)) ConnectFailedHandler(VORA_ERRKIND_SYSTEM, error);
}

void CVoraPeer::SocketProxyRecvHandler(BOOL fromWorker, BOOL ok, DWORD bytes) {
    tagSKEPTRANSACTION* t = m_pConning;
    if (!t) return;
    if (fromWorker) {
        if (!ok) return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, GetLastError());
        if (bytes == 0) return ConnectFailedHandler(VORA_ERRKIND_SYSTEM, WSAECONNRESET);
        t->m_nBytesRecvd += bytes;
    }
    const ULONG offset = t->m_nEvent - Model::VORA_OVLEVT_PROXYRESOLVE;
    CheckProxyReply(static_cast<int>(offset / kSecondLevel), offset % kSecondLevel + Model::VORA_OVLEVT_PROXYRESOLVE);
}

void CVoraPeer::CheckProxyReply(int slot, ULONG step) {
    tagSKEPTRANSACTION* t = m_pConning;
    bool known;
    const ProxyReplyKind kind = ReplyOfStep(step, &known);
    if (!known) return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_STATEUNKNOWN);
    const ProxyReply reply = ReadProxyReply(kind, t->m_pAnsBuf, t->m_nBytesRecvd);
    if (reply.verdict == ProxyVerdict::kIncomplete) {
        // A reply that fills the whole buffer without being complete will never be.
        if (t->m_nBytesRecvd >= m_pModel->GetAnsBufSize()) {
            return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_BADANSWER);
        }
        if (const ULONG error = ProxyRecv(t)) ConnectFailedHandler(VORA_ERRKIND_SYSTEM, error);
        return;
    }
    const bool accepted = reply.verdict == ProxyVerdict::kAccepted;
    switch (step) {
        case Model::VORA_OVLEVT_SOCK5CONFIRM_RECV:
            if (accepted) return SendSocks5Connect(slot);
            if (reply.verdict != ProxyVerdict::kPasswordMethod) {
                return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_PROXYMETHOD);
            }
            if (!m_aProxy[slot].credentials) return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_PROXYAUTHREQUIRED);
            {
                const ULONG level = slot ? kSecondLevel : 0;
                OnTransactionStateChanged(t, Model::VORA_OVLEVT_SOCK5AUTH_ENCODE + level);
                char message[kProxyMessageSize];
                const int length =
                    MakeSock5AuthPasswdRequest(message, sizeof message, m_aProxy[slot].user, m_aProxy[slot].password);
                if (length <= 0) return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_INTERNAL);
                const ULONG error =
                    ProxySend(t, Model::VORA_OVLEVT_SOCK5AUTH_SEND + level, message, static_cast<ULONG>(length));
                if (error) ConnectFailedHandler(VORA_ERRKIND_SYSTEM, error);
            }
            return;
        case Model::VORA_OVLEVT_SOCK5AUTH_RECV:
            if (accepted) return SendSocks5Connect(slot);
            return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_PROXYAUTH);
        case Model::VORA_OVLEVT_SOCK5CONNECT_RECV:
            if (accepted) return ProxyReplyAccepted(slot, reply.length);
            if (reply.verdict == ProxyVerdict::kIpv6Address && reply.code == 0) {
                return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_PROXYMETHOD);
            }
            return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_PROXYCONNECT);
        case Model::VORA_OVLEVT_RELAY_RECV:
            if (accepted && IsZero(m_ipInternet)) m_ipInternet = reply.publicIp;
            [[fallthrough]];
        default:
            if (accepted) return ProxyReplyAccepted(slot, reply.length);
            return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_PROXYAUTH);
    }
}

void CVoraPeer::SendSocks5Connect(int slot) {
    tagSKEPTRANSACTION* t = m_pConning;
    const ULONG level = slot ? kSecondLevel : 0;
    const int next = NextProxySlot(slot);
    const char* host = next >= 0 ? m_aProxy[next].host : m_szTargetHost;
    const USHORT port = next >= 0 ? m_aProxy[next].port : m_nTargetPort;
    OnTransactionStateChanged(t, Model::VORA_OVLEVT_RESOLVE);
    // With proxy DNS on, only a dotted address goes as an address; a name goes for the proxy to resolve.
    const ULONG address = LookupHostIp(host, m_bProxyDns ? 0 : 1);
    OnTransactionStateChanged(t, Model::VORA_OVLEVT_SOCK5CONNECT_ENCODE + level);
    char message[kProxyMessageSize];
    const int length = address != INADDR_NONE ? MakeSock5ConnectRequest(message, sizeof message, 1, 1, &address, port)
                                              : MakeSock5ConnectRequest(message, sizeof message, 1, 3, host, port);
    if (length <= 0 || length >= kProxyMessageSize) return ConnectFailedHandler(VORA_ERRKIND_VORA, VORA_ERR_INTERNAL);
    if (const ULONG error =
            ProxySend(t, Model::VORA_OVLEVT_SOCK5CONNECT_SEND + level, message, static_cast<ULONG>(length))) {
        ConnectFailedHandler(VORA_ERRKIND_SYSTEM, error);
    }
}

void CVoraPeer::SocketProxyRemoveResp(tagSKEPTRANSACTION* t, ULONG length) {
    length = std::min(length, t->m_nBytesRecvd);
    std::memmove(t->m_pAnsBuf, t->m_pAnsBuf + length, t->m_nBytesRecvd - length);
    t->m_nBytesRecvd -= length;
}

void CVoraPeer::ProxyReplyAccepted(int slot, ULONG length) {
    SocketProxyRemoveResp(m_pConning, length);
    const int next = NextProxySlot(slot);
    if (next >= 0) return ProxyHandler(next);
    ConnectCompletedHandler();
}
