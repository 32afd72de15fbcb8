// Requests: allocation, packing, the send queue with its flow control, cancelling and the time-out sweep.

#include <algorithm>

#include "client/internals.h"

using namespace pavlet::client;
namespace wire = pavlet::wire;

namespace {

bool IsFinishedEarly(const tagSKEPTRANSACTION* t) {
    return t->m_eFinState == VORA_FUNCSTATE_CANCELED || t->m_eFinState == VORA_FUNCSTATE_TIMEOUT;
}

}  // namespace

tagSKEPTRANSACTION* CVoraPeer::DbgAllocAppTalking(ULONG userValue, BYTE version, USHORT funcId, BYTE extLen,
                                                  BYTE encrypt, const char* file, int line) {
    tagSKEPTRANSACTION* t = m_pModel->DbgAllocTransaction(m_nPeerID, VORA_TRANSACTION_TALKING, userValue, file, line);
    if (!t) return nullptr;
    tagSKEPREQHEAD* head = t->ReqHead();
    head->m_cFlags = static_cast<BYTE>((version & 15) | (encrypt << 5));
    head->m_dwReqID = t->m_nRequestID;
    head->m_cExtLen = extLen;
    head->m_wFuncID = funcId;
    return t;
}

tagSKEPTRANSACTION* CVoraPeer::DbgAllocRawTalking(ULONG userValue, const char* file, int line) {
    return m_pModel->DbgAllocTransaction(m_nPeerID, VORA_TRANSACTION_TALKING, userValue, file, line);
}

wire::BodyKeys CVoraPeer::MakeBodyKeys() {
    wire::BodyKeys keys;
    keys.blowfish = m_bBlowfishKey ? m_pBlowfish.get() : nullptr;
    // The DES object is used under the peer lock, which every caller holds.
    keys.des = m_bDesKey ? m_pDes.get() : nullptr;
    keys.session = m_cSessionKeyPresent ? m_pSessionCipher.get() : nullptr;
    keys.digest = m_pDigest.get();
    keys.digests = {m_cDigestOfPlain != 0, m_cDigestOfCipher != 0};
    return keys;
}

BOOL CVoraPeer::PackRequest(tagSKEPTRANSACTION* t, BYTE* scratch) {
    const TAutoLock guard(&m_lock);
    tagSKEPREQHEAD* head = t->ReqHead();
    const ULONG room = m_pModel->GetReqBufSize();
    const ULONG raw = t->m_wReqBodyLength;
    const ULONG start = wire::kRequestHead + head->m_cExtLen;
    if (raw == 0 || start + raw > room) return FALSE;
    const int code = wire::EncryptionCode(head->m_cFlags);
    const bool compress = wire::ShouldCompress(m_nCompressMode, m_nMinCompressSize, raw);
    head->m_wPackedLen = head->m_wRawLen = static_cast<WORD>(raw);
    head->m_cFlags = wire::MakeFlags(code, compress, m_cProtocolVersion);
    const long packed =
        wire::PackBody(t->m_pReqBuf + start, raw, room - start, compress, code, MakeBodyKeys(), scratch);
    if (packed < 0 || packed > static_cast<long>(wire::kMaxBody)) return FALSE;
    head->m_wPackedLen = static_cast<WORD>(packed);
    t->m_nReqLength = start + static_cast<ULONG>(packed);
    return TRUE;
}

void CVoraPeer::PackSendAndReleaseTalking(tagSKEPTRANSACTION* t, BYTE* scratch, enumSKEPOBJT type, void* target) {
    if (!PAV_VERIFY(t != nullptr, "pTransaction!=NULL")) return;
    PAV_VERIFY(!t->m_bInqueued, "!pTransaction->m_bInqueued");
    m_pModel->OnTransactionInqueue(t, this, type, target);
    if (!PackRequest(t, scratch)) {
        return SetTransactionFinAndSignal(t, VORA_FUNCSTATE_FAILED, VORA_ERRKIND_VORA, VORA_ERR_PACKING);
    }
    SendAndReleaseTalking(t, type, target);
}

void CVoraPeer::ThrowExceptionTalking(tagSKEPTRANSACTION* t, enumSKEPERRKIND kind, ULONG code, enumSKEPOBJT type,
                                      void* target) {
    if (!PAV_VERIFY(t != nullptr, "pTalking!=NULL")) return;
    PAV_VERIFY(!t->m_bInqueued, "!pTalking->m_bInqueued");
    m_pModel->OnTransactionInqueue(t, this, type, target);
    SetTransactionFinAndSignal(t, VORA_FUNCSTATE_FAILED, kind, code);
}

bool CVoraPeer::HasSentRoom() const {
    const LONG depth = m_pModel->GetMaxQueueDepth();
    return depth <= 0 || m_lstHasSent.GetCount() < depth;
}

void CVoraPeer::SendAndReleaseTalking(tagSKEPTRANSACTION* t, enumSKEPOBJT type, void* target) {
    if (!PAV_VERIFY(t != nullptr, "pTransaction!=NULL")) return;
    OnTransactionStateChanged(t, CVoraCliModel::VORA_OVLEVT_SEND);
    const TAutoLock guard(&m_lock);
    m_pModel->OnTransactionInqueue(t, this, type, target);
    if (m_eState != VORA_PEERSTATE_READY || m_hSocket == INVALID_SOCKET) {
        return SetTransactionFinAndSignal(t, VORA_FUNCSTATE_FAILED, VORA_ERRKIND_VORA, VORA_ERR_NOTREADY);
    }
    if (m_pSending || !HasSentRoom()) {
        m_lstSend.AddTail(t);
        return;
    }
    StartSend(t);
}

void CVoraPeer::StartSend(tagSKEPTRANSACTION* t) {
    m_pSending = t;
    t->m_tmSendStart = GetNowMillis();
    t->m_nBytesSent = 0;
    OnTransactionStateChanged(t, CVoraCliModel::VORA_OVLEVT_SEND);
    if (const ULONG error = PostSend(t)) SocketExceptionHandler(VORA_ERRKIND_SYSTEM, error);
}

ULONG CVoraPeer::PostSend(tagSKEPTRANSACTION* t) {
    t->m_wsaSend.buf = reinterpret_cast<char*>(t->m_pReqBuf + t->m_nBytesSent);
    t->m_wsaSend.len = std::min(t->m_nReqLength - t->m_nBytesSent, m_nSendChunk);
    m_pModel->RegisterPendingOvl(this, t);
    DWORD sent = 0;
    if (WSASend(m_hSocket, &t->m_wsaSend, 1, &sent, 0, &t->m_ovl, nullptr) == 0) return 0;
    const int error = WSAGetLastError();
    if (error == WSA_IO_PENDING) return 0;
    m_pModel->UnRegisterAbortPendingOvl(t);
    return static_cast<ULONG>(error);
}

void CVoraPeer::SocketSendHandler(BOOL ok, DWORD bytes) {
    if (!ok) return SocketExceptionHandler(VORA_ERRKIND_SYSTEM, GetLastError());
    if (tagSKEPTRANSACTION* t = m_pSending) {
        t->m_nBytesSent += bytes;
        if (bytes > 0) m_tmLastNetAlive = GetNowMillis();
        if (t->m_nBytesSent < t->m_nReqLength) {
            if (const ULONG error = PostSend(t)) SocketExceptionHandler(VORA_ERRKIND_SYSTEM, error);
            return;
        }
        m_pSending = nullptr;
        // An answer that came during the send has taken the request to delivery already.
        if (t->m_bAnsweredWhileSending) {
            m_pModel->DbgReleaseVoraOvl(t, PAV_HERE);
        } else {
            m_lstHasSent.AddTail(t);
        }
    }
    if (!m_pSending && HasSentRoom() && !m_lstSend.IsEmpty() && m_hSocket != INVALID_SOCKET) {
        StartSend(static_cast<tagSKEPTRANSACTION*>(m_lstSend.RemoveHead()));
    }
}

BOOL CVoraPeer::CancelPendingTalking(ULONG requestId) {
    const TAutoLock guard(&m_lock);
    for (POSITION position = m_lstSend.GetHeadPosition(); position;) {
        const POSITION at = position;
        auto* t = static_cast<tagSKEPTRANSACTION*>(m_lstSend.GetNext(position));
        if (t->m_nRequestID != requestId || IsFinishedEarly(t)) continue;
        m_lstSend.RemoveAt(at);
        SetTransactionFinAndSignal(t, VORA_FUNCSTATE_CANCELED, VORA_ERRKIND_VORA, VORA_ERR_CANCELED);
        return TRUE;
    }
    for (POSITION position = m_lstHasSent.GetHeadPosition(); position;) {
        auto* t = static_cast<tagSKEPTRANSACTION*>(m_lstHasSent.GetNext(position));
        if (t->m_nRequestID != requestId || IsFinishedEarly(t)) continue;
        // It stays in the list until its answer comes, so that the answer is not taken for a push of the next.
        m_pModel->DbgAddRefVoraOvl(t, PAV_HERE);
        SetTransactionFinAndSignal(t, VORA_FUNCSTATE_CANCELED, VORA_ERRKIND_VORA, VORA_ERR_CANCELED);
        return TRUE;
    }
    return FALSE;
}

void CVoraPeer::OnTransactionTimeoutTimer(LONGLONG now) {
    if (m_nTransactionTimeout == 0) return;
    const TAutoLock guard(&m_lock);
    const auto expired = [this, now](const tagSKEPTRANSACTION* t) {
        return !IsFinishedEarly(t) && now - t->m_tmQueued > static_cast<LONGLONG>(m_nTransactionTimeout);
    };
    for (POSITION position = m_lstSend.GetHeadPosition(); position;) {
        const POSITION at = position;
        auto* t = static_cast<tagSKEPTRANSACTION*>(m_lstSend.GetNext(position));
        if (!expired(t)) continue;
        m_lstSend.RemoveAt(at);
        SetTransactionFinAndSignal(t, VORA_FUNCSTATE_TIMEOUT, VORA_ERRKIND_VORA, VORA_ERR_RECVTIMEOUT);
    }
    for (POSITION position = m_lstHasSent.GetHeadPosition(); position;) {
        auto* t = static_cast<tagSKEPTRANSACTION*>(m_lstHasSent.GetNext(position));
        if (!expired(t)) continue;
        m_pModel->DbgAddRefVoraOvl(t, PAV_HERE);
        SetTransactionFinAndSignal(t, VORA_FUNCSTATE_TIMEOUT, VORA_ERRKIND_VORA, VORA_ERR_RECVTIMEOUT);
    }
}
