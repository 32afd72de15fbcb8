// Sending and receiving on a blocking socket: the caller's wait and the workers' completions.

#include "pavlet/transfer/plex_sock.h"

namespace {
constexpr DWORD kDoneWaitStepMilliseconds = 200;
}  // namespace

bool CPlexSock::HasWorkers() const {
    return m_pModel && m_pModel->GetIocp() && m_pModel->GetRunningCount() > 0;
}

long CPlexSock::PlexSend(const void* data, long length) {
    if (m_hSocket == INVALID_SOCKET) return -WSAENOTSOCK;
    if (length <= 0) return 0;
    if (!HasWorkers()) return -WSAENETDOWN;
    m_wsaBuf.buf = static_cast<char*>(const_cast<void*>(data));
    m_wsaBuf.len = static_cast<ULONG>(length);
    m_nOper = kOperSend;
    m_nRequested = length;
    m_nResult = 0;
    if (!PostOperation()) return m_nResult;
    return WaitOperation(m_nSendTimeout);
}

long CPlexSock::PlexRecv(void* buffer, long minimum, long size) {
    if (m_hSocket == INVALID_SOCKET) return -WSAENOTSOCK;
    if (size <= 0) return 0;
    if (!HasWorkers()) return -WSAENETDOWN;
    m_wsaBuf.buf = static_cast<char*>(buffer);
    m_wsaBuf.len = static_cast<ULONG>(size);
    m_nOper = kOperRecv;
    m_nMinimum = minimum;
    m_nRequested = size;
    m_nResult = 0;
    if (!PostOperation()) return m_nResult;
    return WaitOperation(m_nRecvTimeout);
}

bool CPlexSock::PostOperation() {
    m_ov = OVERLAPPED{};
    DWORD bytes = 0;
    DWORD flags = 0;
    const int posted = m_nOper == kOperSend ? WSASend(m_hSocket, &m_wsaBuf, 1, &bytes, 0, &m_ov, nullptr)
                                            : WSARecv(m_hSocket, &m_wsaBuf, 1, &bytes, &flags, &m_ov, nullptr);
    if (posted == 0) return true;  // its packet is queued all the same
    const int error = WSAGetLastError();
    if (error == WSA_IO_PENDING) return true;
    m_nResult = -error;
    return false;
}

// A time-out or an abort closes the socket, which makes the pending operation complete; its packet must have been
// handled before the buffer and this object may be left to the caller again. Only a running worker can handle it:
// once the model has none (it was cleared up meanwhile), the port that held the packet is gone and nothing is left
// to wait for.
long CPlexSock::WaitOperation(unsigned long seconds) {
    const HANDLE events[2] = {m_hAbortEvent, m_hDoneEvent};
    const DWORD waited = WaitForMultipleObjects(2, events, FALSE, seconds * 1000);
    if (waited == WAIT_OBJECT_0 + 1) {
        ResetEvent(m_hDoneEvent);
        return m_nResult;
    }
    if (waited != WAIT_TIMEOUT && waited != WAIT_OBJECT_0) return -static_cast<long>(GetLastError());
    closesocket(m_hSocket);
    while (WaitForSingleObject(m_hDoneEvent, kDoneWaitStepMilliseconds) == WAIT_TIMEOUT && HasWorkers()) {
    }
    ResetEvent(m_hDoneEvent);
    m_hSocket = INVALID_SOCKET;
    return waited == WAIT_TIMEOUT ? -WSAETIMEDOUT : -WSAECONNABORTED;
}

void CPlexSock::FinishOperation(long result) {
    m_nResult = result;
    SetEvent(m_hDoneEvent);
}

void CPlexSock::HandleIocp(BOOL ok, DWORD bytes, OVERLAPPED*) {
    if (!ok) return FinishOperation(-static_cast<long>(GetLastError()));
    if (m_nOper == kOperSend) {
        if (bytes == 0) return FinishOperation(-WSAECONNRESET);
        if (bytes >= m_wsaBuf.len) return FinishOperation(m_nRequested);
    } else {
        const long total = m_nRequested - static_cast<long>(m_wsaBuf.len) + static_cast<long>(bytes);
        if (bytes == 0 || bytes >= m_wsaBuf.len || total >= m_nMinimum) return FinishOperation(total);
    }
    m_wsaBuf.buf += bytes;
    m_wsaBuf.len -= bytes;
    if (!PostOperation()) SetEvent(m_hDoneEvent);
}
