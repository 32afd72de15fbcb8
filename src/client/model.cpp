// The client model's construction, settings, records and pending registry.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "client/internals.h"
#include "pavlet/foundation/block_pool.h"

using namespace pavlet::client;

CVoraCliModel::CVoraCliModel(ULONG reserved, ULONG nThreads, BYTE encType)
    : m_nReserved(reserved),
      m_nThreads(nThreads),
      m_cEncryptType(encType),
      m_pWaitSvc(std::make_unique<CEventWaitSvc>(kWaitFlags, 1024)) {
    for (ULONG i = 0; i < nThreads; ++i) {
        auto* thread = static_cast<tagSKEPTHREADINFO*>(std::calloc(1, sizeof(tagSKEPTHREADINFO)));
        thread->m_pModel = this;
        thread->m_nIndex = i;
        m_aThreads.Add(thread);
    }
}

CVoraCliModel::~CVoraCliModel() {
    Clearup();
    for (int i = 0; i < m_aThreads.GetSize(); ++i) std::free(m_aThreads[i]);
    m_aThreads.RemoveAll();
    delete m_pTransactionPool;
    delete m_pMessagePool;
    delete m_pSignalPool;
}

void CVoraCliModel::SetCoreBufSize(ULONG reqBufSize, ULONG ansBufSize) {
    // Every transaction gets a request head and a cleared answer head written into it, and a running model's blocks
    // were cut to the sizes of its Startup: buffers below a head, or more than those blocks hold, would write into
    // the next block.
    const ULONG request = std::max<ULONG>(reqBufSize, pavlet::wire::kRequestHead);
    const ULONG answer = std::max<ULONG>(ansBufSize, pavlet::wire::kAnswerHead);
    const bool fits = 0ull + request + answer <= 0ull + m_nReqBufSize + m_nAnsBufSize;
    if (!PAV_VERIFY(m_hSockIOCP == nullptr || fits, "m_hSockIOCP==NULL")) return;
    m_nReqBufSize = request;
    m_nAnsBufSize = answer;
}

CVoraCliModel* CVoraCliModel::DbgQueryCliModelInstance(const char*, int) {
    InterlockedIncrement(&m_nRefCount);
    return this;
}

LONG CVoraCliModel::DbgReleaseCliModel(const char*, int) {
    const LONG left = InterlockedDecrement(&m_nRefCount);
    if (left != 0) return left;
    if (!OnOwnWorker() && !OnOwnTimer()) {
        // The threads stop before the destructors run, so that no hook of a derived model is called on a model that
        // is partly destroyed, and the final clear-up still reaches the derived model's hooks.
        Clearup();
        delete this;
        return 0;
    }
    // The destructor waits for every thread of the model, this one among them: another thread deletes it, once this
    // one has left its handler and taken its quit packet.
    unsigned id = 0;
    const auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RoutineDelete, this, 0, &id));
    if (PAV_VERIFY(thread != nullptr, "hThread!=NULL")) CloseHandle(thread);
    return 0;
}

LONG CVoraCliModel::GetActivePeerCount() {
    const TAutoLock guard(&m_lock);
    return m_setPeers.GetCount();
}

tagSKEPTRANSACTION* CVoraCliModel::DbgAllocTransaction(ULONG peerId, enumSKEPTRANSACTIONTYPE type, ULONG userValue,
                                                       const char*, int) {
    void* block = m_pTransactionPool ? m_pTransactionPool->Alloc() : nullptr;
    if (!PAV_VERIFY(block != nullptr, "pTransaction!=NULL")) return nullptr;
    // The record and its request buffer are cleared once; of the answer buffer only the head, since clearing 64 KB
    // per request would cost more than the request, and nothing reads answer bytes that did not arrive.
    auto* t = static_cast<tagSKEPTRANSACTION*>(block);
    std::memset(t, 0, sizeof *t + m_nReqBufSize + 2);
    t->m_nPool = kTransactionPool;
    t->m_eTransaction = type;
    t->m_nUserValue = userValue;
    t->m_tmAlloc = GetNowMillis();
    t->m_nRefCount = 1;
    t->m_pReqBuf = reinterpret_cast<BYTE*>(t + 1);
    t->m_pAnsBuf = t->m_pReqBuf + m_nReqBufSize + 2;
    std::memset(t->m_pAnsBuf, 0, pavlet::wire::kAnswerHead);
    t->m_nPeerID = peerId;
    if (type != VORA_TRANSACTION_NULL) t->m_nRequestID = static_cast<ULONG>(NextId(&m_nRequestIdCounter));
    InterlockedIncrement(&m_nLiveRecords);
    return t;
}

tagSKEPMESSAGE* CVoraCliModel::DbgAllocVoraMessage(const char*, int) {
    void* block = m_pMessagePool ? m_pMessagePool->Alloc() : nullptr;
    if (!PAV_VERIFY(block != nullptr, "pVoraMessage!=NULL")) return nullptr;
    auto* m = static_cast<tagSKEPMESSAGE*>(std::memset(block, 0, sizeof(tagSKEPMESSAGE)));
    m->m_eTransaction = VORA_TRANSACTION_MESSAGE;
    m->m_nPool = kMessagePool;
    m->m_nRefCount = 1;
    m->m_tmAlloc = GetNowMillis();
    InterlockedIncrement(&m_nLiveRecords);
    return m;
}

CVoraCliModel::tagSKEPSIGNAL* CVoraCliModel::DbgAllocVoraSignal(ULONG event, const char*, int) {
    void* block = m_pSignalPool ? m_pSignalPool->Alloc() : nullptr;
    if (!PAV_VERIFY(block != nullptr, "pVoraSignal!=NULL")) return nullptr;
    auto* s = static_cast<tagSKEPSIGNAL*>(std::memset(block, 0, sizeof(tagSKEPSIGNAL)));
    s->m_eTransaction = VORA_TRANSACTION_NULL;
    s->m_nPool = kSignalPool;
    s->m_nEvent = event;
    s->m_nRefCount = 1;
    s->m_tmAlloc = GetNowMillis();
    InterlockedIncrement(&m_nLiveRecords);
    return s;
}

void CVoraCliModel::DbgAddRefVoraOvl(tagSKEPOVERLAPPED* record, const char*, int) {
    if (record) InterlockedIncrement(&record->m_nRefCount);
}

void CVoraCliModel::DbgReleaseVoraOvl(tagSKEPOVERLAPPED* record, const char*, int) {
    if (!record || InterlockedDecrement(&record->m_nRefCount) != 0) return;
    InterlockedDecrement(&m_nLiveRecords);
    if (record->m_nPool == kSignalPool) {
        m_pSignalPool->Free(record);
    } else if (record->m_nPool == kMessagePool) {
        m_pMessagePool->Free(record);
    } else {
        m_pTransactionPool->Free(record);
    }
}

void CVoraCliModel::RegisterPendingOvl(CVoraPeer* peer, tagSKEPOVERLAPPED* record) {
    PAV_VERIFY(peer != nullptr || record->m_eTransaction == VORA_TRANSACTION_NULL,
               "pPeer!=NULL||pOvl->m_eTransaction==VORA_TRANSACTION_NULL");
    {
        const TAutoLock guard(&m_lockPending);
        // One registration for each packet. A record that is still pending keeps the one it has, and its status
        // word, which its running operation writes.
        if (!PAV_VERIFY(record->m_posPending == nullptr, "pOvl->m_posPending==NULL")) return;
        std::memset(&record->m_ovl, 0, sizeof record->m_ovl);
        record->m_bCanceled = FALSE;
        InterlockedIncrement(&record->m_nRefCount);
        record->m_posPending = m_lstPending.AddTail(record);
    }
    record->m_pPeer = peer ? peer->DbgQueryPeerInstance(PAV_HERE) : nullptr;
}

void CVoraCliModel::UnRegisterPendingOvl(tagSKEPOVERLAPPED* record, CVoraPeer* peer, POSITION position) {
    if (position) {
        const TAutoLock guard(&m_lockPending);
        m_lstPending.RemoveAt(position);
    }
    DbgReleaseVoraOvl(record, PAV_HERE);
    if (peer) peer->DbgReleasePeerInstance(PAV_HERE);
}

void CVoraCliModel::UnRegisterAbortPendingOvl(tagSKEPOVERLAPPED* record) {
    POSITION position;
    {
        const TAutoLock guard(&m_lockPending);
        position = record->m_posPending;
        record->m_posPending = nullptr;
    }
    CVoraPeer* peer = record->m_pPeer;
    record->m_pPeer = nullptr;
    UnRegisterPendingOvl(record, peer, position);
}

BOOL CVoraCliModel::RegisterConnEvent(HANDLE event, UINT timeoutMs, tagSKEPOVERLAPPED* record) {
    return m_pWaitSvc->RegisterWaitEvent(event, timeoutMs, m_hSockIOCP, 0, &record->m_ovl, 0);
}

void CVoraCliModel::CancelConnEvent(HANDLE event) {
    m_pWaitSvc->DiscardWaitEvent(event);
}

BOOL CVoraCliModel::CancelAndCloseConnEvent(HANDLE event) {
    return m_pWaitSvc->DiscardAndCloseWaitEvent(event) > 0;
}

BOOL CVoraCliModel::BindPeerSocket(SOCKET socket) {
    return CreateIoCompletionPort(reinterpret_cast<HANDLE>(socket), m_hSockIOCP, 0, m_nThreads) != nullptr;
}

ULONG CVoraCliModel::GeneratePeerID() {
    return static_cast<ULONG>(NextId(&m_nPeerIdCounter));
}
