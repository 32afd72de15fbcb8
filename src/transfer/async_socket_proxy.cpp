// The proxy handshakes of the event-driven socket's connect.

#include "pavlet/transfer/async_socket.h"

void TAsyncSocket::StartProxyHandshake(DWORD id) {
    TransactionFinished(id, kErrProxyType);
}

void TAsyncSocket::CheckProxyReply(DWORD) {}
