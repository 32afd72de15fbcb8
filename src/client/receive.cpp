// The receive path: the stream cut into answer frames, each matched to its request or delivered as a push.

#include <algorithm>
#include <cstring>

#include "client/internals.h"

using namespace pavlet::client;
namespace wire = pavlet::wire;

namespace {

bool IsFinishedEarly(const tagSKEPTRANSACTION* t) {
    return t->m_eFinState == VORA_FUNCSTATE_CANCELED || t->m_eFinState == VORA_FUNCSTATE_TIMEOUT;
}

}  // namespace

ULONG CVoraPeer::OnTransactionAnsSeparate(BYTE* data, ULONG length) {
    m_bOwnFraming = TRUE;
    return wire::AnswerFrameSize(data, length);
}

tagSKEPTRANSACTION* CVoraPeer::OnTransactionReqExtract(tagSKEPTRANSACTION* receiveBuffer) {
    const DWORD id = receiveBuffer->AnsHead()->m_dwReqID;
    if (m_pSending && m_pSending->m_nRequestID == id) {
        // A second answer to the same request is no answer of it: it goes on as a push.
        if (m_pSending->m_bAnsweredWhileSending) return nullptr;
        m_pSending->m_bAnsweredWhileSending = TRUE;
        m_pModel->DbgAddRefVoraOvl(m_pSending, PAV_HERE);
        return m_pSending;
    }
    for (POSITION position = m_lstHasSent.GetHeadPosition(); position;) {
        const POSITION at = position;
        auto* t = static_cast<tagSKEPTRANSACTION*>(m_lstHasSent.GetNext(position));
        if (t->m_nRequestID != id) continue;
        m_lstHasSent.RemoveAt(at);
        return t;
    }
    return nullptr;
}

void CVoraPeer::SocketRecvHandler(BOOL fromWorker, BOOL ok, DWORD bytes) {
    if (fromWorker) {
        if (!ok) return SocketExceptionHandler(VORA_ERRKIND_SYSTEM, GetLastError());
        if (bytes == 0) return SocketExceptionHandler(VORA_ERRKIND_SYSTEM, WSAECONNRESET);
        if (m_pRecving) m_pRecving->m_nBytesRecvd += bytes;
        m_tmLastNetAlive = GetNowMillis();
    }
    if (!TakeFrames()) return;
    if (!m_pRecving) {
        m_pRecving = m_pModel->DbgAllocTransaction(m_nPeerID, VORA_TRANSACTION_NULL, 0, PAV_HERE);
        if (!PAV_VERIFY(m_pRecving != nullptr, "m_pRecving!=NULL")) return;
    }
    if (m_nRecvWindow && static_cast<ULONG>(m_lstToProcess.GetCount()) >= m_nRecvWindow) {
        m_bRecvParked = TRUE;
    } else {
        PostReceive();
    }
    if (m_hSocket != INVALID_SOCKET && !m_pSending && m_pModel->GetMaxQueueDepth() > 0 && HasSentRoom()) {
        SocketSendHandler(TRUE, 0);
    }
}

bool CVoraPeer::TakeFrames() {
    tagSKEPTRANSACTION* buffer = m_pRecving;
    const ULONG capacity = m_pModel->GetAnsBufSize();
    while (buffer && buffer->m_nBytesRecvd > 0) {
        const ULONG frame = OnTransactionAnsSeparate(buffer->m_pAnsBuf, buffer->m_nBytesRecvd);
        if (frame == 0 || frame > capacity) {
            SocketExceptionHandler(VORA_ERRKIND_VORA, VORA_ERR_BADANSWER);
            return false;
        }
        if (buffer->m_nBytesRecvd < frame) break;
        tagSKEPTRANSACTION* t = OnTransactionReqExtract(buffer);
        if (t && IsFinishedEarly(t)) {
            // Delivered already; its late answer goes on as a push.
            m_pModel->DbgReleaseVoraOvl(t, PAV_HERE);
            continue;
        }
        if (!t) {
            t = m_pModel->DbgAllocTransaction(m_nPeerID, VORA_TRANSACTION_PUSH, 0, PAV_HERE);
            if (t) m_pModel->OnTransactionInqueue(t, this, VORA_OBJT_NONE, nullptr);
        }
        if (t) {
            std::memcpy(t->m_pAnsBuf, buffer->m_pAnsBuf, frame);
            t->m_nAnsLength = frame;
            t->m_tmAnswer = GetNowMillis();
        }
        buffer->m_nBytesRecvd -= frame;
        std::memmove(buffer->m_pAnsBuf, buffer->m_pAnsBuf + frame, buffer->m_nBytesRecvd);
        if (t) SetTransactionFinAndSignal(t, VORA_FUNCSTATE_OK, VORA_ERRKIND_NONE, 0);
    }
    return true;
}

void CVoraPeer::ResumeReceive() {
    if (!m_bRecvParked || static_cast<ULONG>(m_lstToProcess.GetCount()) >= m_nRecvWindow) return;
    m_bRecvParked = FALSE;
    if (m_hSocket != INVALID_SOCKET && m_pRecving) PostReceive();
}

void CVoraPeer::PostReceive() {
    tagSKEPTRANSACTION* buffer = m_pRecving;
    const ULONG frame = OnTransactionAnsSeparate(buffer->m_pAnsBuf, buffer->m_nBytesRecvd);
    if (frame == 0 || frame > m_pModel->GetAnsBufSize() || frame <= buffer->m_nBytesRecvd) {
        return SocketExceptionHandler(VORA_ERRKIND_VORA, VORA_ERR_BADANSWER);
    }
    // A peer with a framing of its own gets exactly what its frame still lacks. With the answer frames of this
    // protocol, whose heads tell every length, one receive takes whatever has come: head, body and what follows,
    // which saves a completion for each head.
    const ULONG room = m_bOwnFraming ? m_pModel->GetAnsBufSize() : frame;
    buffer->m_wsaRecv.buf = reinterpret_cast<char*>(buffer->m_pAnsBuf + buffer->m_nBytesRecvd);
    buffer->m_wsaRecv.len = std::min(room - buffer->m_nBytesRecvd, m_nRecvChunk);
    OnTransactionStateChanged(buffer, CVoraCliModel::VORA_OVLEVT_RECV);
    m_pModel->RegisterPendingOvl(this, buffer);
    DWORD flags = 0;
    DWORD received = 0;
    if (WSARecv(m_hSocket, &buffer->m_wsaRecv, 1, &received, &flags, &buffer->m_ovl, nullptr) == 0) return;
    const int error = WSAGetLastError();
    if (error == WSA_IO_PENDING) return;
    m_pModel->UnRegisterAbortPendingOvl(buffer);
    SocketExceptionHandler(VORA_ERRKIND_SYSTEM, static_cast<ULONG>(error));
}

BOOL CVoraPeer::UnpackAnswerGeneral(tagSKEPTRANSACTION* t, BYTE* scratch) {
    const TAutoLock guard(&m_lock);
    tagSKEPANSHEAD* head = t->AnsHead();
    const ULONG capacity = m_pModel->GetAnsBufSize();
    if (wire::kAnswerHead + head->m_wRawLen > capacity) return FALSE;
    if (t->m_nAnsLength < wire::kAnswerHead + head->m_wPackedLen) return FALSE;
    const long plain = wire::UnpackBody(t->AnsBody(), head->m_wPackedLen, capacity - wire::kAnswerHead,
                                        wire::IsCompressed(head->m_cFlags), wire::EncryptionCode(head->m_cFlags),
                                        MakeBodyKeys(), scratch);
    // A plain length beyond what unpacking gave would send the reader past the body.
    if (plain < 0 || plain < head->m_wRawLen) return FALSE;
    head->m_wPackedLen = static_cast<WORD>(plain);
    return TRUE;
}
