// The model's queues: transactions queued for their targets, the job and message lists and the wake-up signals.

#include "client/internals.h"

using namespace pavlet::client;

namespace {

// Moves the count by one when it stays at 1 or above, and says whether it did. A count that would reach or leave 0
// is changed under the model lock instead, together with the active-peer set, so that a peer with transactions
// queued is always in the set.
bool StepAboveZero(volatile LONG* count, LONG step) {
    LONG seen = __atomic_load_n(count, __ATOMIC_SEQ_CST);
    while (seen + step >= 1 && seen >= 1) {
        if (__atomic_compare_exchange_n(count, &seen, seen + step, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
            return true;
        }
    }
    return false;
}

}  // namespace

pavlet::client::InlineDelivery& pavlet::client::ThreadInlineDelivery() {
    thread_local InlineDelivery delivery;
    return delivery;
}

void CVoraCliModel::AddTargetRef(enumSKEPOBJT type, void* target) {
    switch (type) {
        case VORA_OBJT_JOB:
            static_cast<CVoraJob*>(target)->DbgQueryJobInstance(PAV_HERE);
            break;
        case VORA_OBJT_PEER:
            static_cast<CVoraPeer*>(target)->DbgQueryPeerInstance(PAV_HERE);
            break;
        case VORA_OBJT_CLIENT:
            static_cast<CVoraClient*>(target)->DbgQueryClientInstance(PAV_HERE);
            break;
        default:
            break;
    }
}

void CVoraCliModel::ReleaseTargetRef(enumSKEPOBJT type, void* target) {
    switch (type) {
        case VORA_OBJT_JOB:
            static_cast<CVoraJob*>(target)->DbgReleaseJobInstance(PAV_HERE);
            break;
        case VORA_OBJT_PEER:
            static_cast<CVoraPeer*>(target)->DbgReleasePeerInstance(PAV_HERE);
            break;
        case VORA_OBJT_CLIENT:
            static_cast<CVoraClient*>(target)->DbgReleaseClientInstance(PAV_HERE);
            break;
        default:
            break;
    }
}

void CVoraCliModel::OnTransactionInqueue(tagSKEPTRANSACTION* t, CVoraPeer* peer, enumSKEPOBJT type, void* target) {
    if (!PAV_VERIFY(peer != nullptr, "pPeer!=NULL")) return;
    if (type == VORA_OBJT_NONE || !target || type > VORA_OBJT_CLIENT) {
        type = VORA_OBJT_NONE;
        target = nullptr;
    }
    if (t->m_bInqueued) return;
    t->m_bInqueued = TRUE;
    t->m_pCallerPeer = peer->DbgQueryPeerInstance(PAV_HERE);
    AddTargetRef(type, target);
    t->m_eTargetType = type;
    t->m_pTarget = target;
    t->m_tmQueued = GetNowMillis();
    // A connected peer always has its peer-lost notice queued, so most calls only count one more.
    if (StepAboveZero(&peer->m_nQueued, 1)) return;
    const TAutoLock guard(&m_lock);
    peer->QueueDepthIncrement();
    m_setPeers.Add(peer);
}

void CVoraCliModel::OnTransactionDequeue(tagSKEPTRANSACTION* t) {
    if (!t->m_bInqueued) return;
    CVoraPeer* peer = t->m_pCallerPeer;
    if (!PAV_VERIFY(peer != nullptr, "pTransaction->m_pCallerPeer!=NULL")) return;
    const enumSKEPOBJT type = t->m_eTargetType;
    void* target = t->m_pTarget;
    t->m_bInqueued = FALSE;
    t->m_eTargetType = VORA_OBJT_NONE;
    t->m_pTarget = nullptr;
    t->m_pCallerPeer = nullptr;
    DbgReleaseVoraOvl(t, PAV_HERE);
    ReleaseTargetRef(type, target);
    if (!StepAboveZero(&peer->m_nQueued, -1)) {
        const TAutoLock guard(&m_lock);
        if (m_setPeers.Lookup(peer) && peer->QueueDepthDecrement() <= 0) m_setPeers.RemoveKey(peer);
    }
    peer->DbgReleasePeerInstance(PAV_HERE);
}

void CVoraCliModel::PostSignal(CVoraPeer* peer, ULONG event) {
    tagSKEPSIGNAL* signal = DbgAllocVoraSignal(event, PAV_HERE);
    if (!signal) return;
    RegisterPendingOvl(peer, signal);
    // A signal that cannot be posted leaves its entries queued for the next signal or for Clearup.
    if (!PostQueuedCompletionStatus(m_hSockIOCP, 0, 0, &signal->m_ovl)) UnRegisterAbortPendingOvl(signal);
    DbgReleaseVoraOvl(signal, PAV_HERE);
}

void CVoraCliModel::SignalTransactionToProcess(CVoraPeer* peer) {
    const TAutoLock guard(peer->GetPeerLock());
    // The worker that drains this peer's queue one at a time takes the new entry too.
    if (peer->IsSingleThreadMode() && peer->ProcessDepth() > 0) return;
    InlineDelivery& delivery = ThreadInlineDelivery();
    if (delivery.peer == peer) {
        delivery.due = true;
        return;
    }
    PostSignal(peer, VORA_OVLEVT_TRANSACTIONS);
}

void CVoraCliModel::SignalJobToProcess(CVoraJob* job) {
    {
        const TAutoLock guard(&m_lock);
        m_lstJobs.AddTail(job->DbgQueryJobInstance(PAV_HERE));
    }
    PostSignal(nullptr, VORA_OVLEVT_JOBS);
}

void CVoraCliModel::SignalMessageToProcess() {
    PostSignal(nullptr, VORA_OVLEVT_MESSAGES);
}

void CVoraCliModel::OnMessageInqueue(tagSKEPMESSAGE* m, enumSKEPOBJT type, void* target) {
    if (type == VORA_OBJT_NONE || !target || type > VORA_OBJT_CLIENT) {
        type = VORA_OBJT_NONE;
        target = nullptr;
    }
    m->m_bInqueued = TRUE;
    AddTargetRef(type, target);
    m->m_eTargetType = type;
    m->m_pTarget = target;
    m->m_tmQueued = GetNowMillis();
}

void CVoraCliModel::OnMessageDequeue(tagSKEPMESSAGE* m) {
    if (!m->m_bInqueued) return;
    const enumSKEPOBJT type = m->m_eTargetType;
    void* target = m->m_pTarget;
    m->m_bInqueued = FALSE;
    m->m_eTargetType = VORA_OBJT_NONE;
    m->m_pTarget = nullptr;
    ReleaseTargetRef(type, target);
    DbgReleaseVoraOvl(m, PAV_HERE);
}

void CVoraCliModel::PostAndSignalMessageToProcess(enumSKEPOBJT type, void* target, UINT msg, UINT wParam, LONG lParam) {
    tagSKEPMESSAGE* m = DbgAllocVoraMessage(PAV_HERE);
    if (!m) return;
    m->m_nMsg = msg;
    m->m_wParam = wParam;
    m->m_lParam = lParam;
    OnMessageInqueue(m, type, target);
    {
        const TAutoLock guard(&m_lock);
        m_lstMessages.AddTail(m);
    }
    SignalMessageToProcess();
}

void CVoraCliModel::ClonePeerList(TListPtr& out) {
    DestroyPeerList(out);
    const TAutoLock guard(&m_lock);
    for (POSITION position = m_setPeers.GetStartPosition(); position;) {
        void* peer;
        m_setPeers.GetNextAssoc(position, peer);
        out.AddTail(static_cast<CVoraPeer*>(peer)->DbgQueryPeerInstance(PAV_HERE));
    }
}

void CVoraCliModel::DestroyPeerList(TListPtr& list) {
    while (!list.IsEmpty()) static_cast<CVoraPeer*>(list.RemoveHead())->DbgReleasePeerInstance(PAV_HERE);
}

void CVoraCliModel::OnHeartBeatTimer() {
    TListPtr peers;
    ClonePeerList(peers);
    for (POSITION position = peers.GetHeadPosition(); position;) {
        static_cast<CVoraPeer*>(peers.GetNext(position))->OnHeartBeatTimer();
    }
    DestroyPeerList(peers);
}

void CVoraCliModel::OnTransactionTimeoutTimer() {
    if (!m_bTimeoutSweep) return;
    const LONGLONG now = GetNowMillis();
    TListPtr peers;
    ClonePeerList(peers);
    for (POSITION position = peers.GetHeadPosition(); position;) {
        static_cast<CVoraPeer*>(peers.GetNext(position))->OnTransactionTimeoutTimer(now);
    }
    DestroyPeerList(peers);
}
