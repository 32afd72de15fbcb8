// The peer object: construction, settings, owner, references and delivery to targets.

#include <cstring>
#include <ctime>

#include "client/internals.h"
#include "pavlet/crypto/blowfish.h"
#include "pavlet/crypto/cipher_render.h"
#include "pavlet/crypto/des.h"
#include "pavlet/crypto/hash_render.h"

using namespace pavlet::client;

namespace {

void CopyText(char* field, size_t size, const char* text) {
    std::strncpy(field, text ? text : "", size - 1);
    field[size - 1] = '\0';
}

}  // namespace

CVoraPeer::CVoraPeer(CVoraCliModel* model, BYTE protocolVersion, UINT compressMode, UINT minCompressSize)
    : m_pModel(model->DbgQueryCliModelInstance(PAV_HERE)),
      m_cProtocolVersion(protocolVersion),
      m_nCompressMode(compressMode),
      m_nMinCompressSize(minCompressSize),
      m_tmAlivePackage(static_cast<LONG>(time(nullptr))),
      m_pClientRsa(std::make_unique<TRsa>(512, 0)),
      m_pBlowfish(std::make_unique<TBlowfish>()),
      m_pDes(std::make_unique<TDes>("", 3)),
      m_pServerRsa(std::make_unique<TRsa>(512, 0)),
      m_pSessionCipher(std::make_unique<TCipherRender>()) {
    m_pDigest = std::make_unique<THashRender>();
    m_pDigest->SetHashType(m_cHashId);
}

CVoraPeer::~CVoraPeer() {
    PAV_VERIFY(m_pOwnerClient == nullptr, "m_pOwnerClient==NULL");
    // Keys do not outlive the peer in memory.
    Wipe(&m_keyClientPrivate, sizeof m_keyClientPrivate);
    Wipe(m_abSessionKey, sizeof m_abSessionKey);
}

CVoraPeer* CVoraPeer::DbgQueryPeerInstance(const char*, int) {
    InterlockedIncrement(&m_nRefCount);
    return this;
}

LONG CVoraPeer::DbgReleasePeerInstance(const char*, int) {
    const LONG left = InterlockedDecrement(&m_nRefCount);
    if (left != 0) return left;
    CVoraCliModel* model = m_pModel;
    delete this;
    model->DbgReleaseCliModel(PAV_HERE);
    return 0;
}

void CVoraPeer::SetProxy(UINT type, const char* host, USHORT port, BOOL credentials, const char* user,
                         const char* password) {
    ProxySlot& slot = m_aProxy[0];
    slot.type = type;
    CopyText(slot.host, sizeof slot.host, host);
    slot.port = port;
    slot.credentials = credentials;
    CopyText(slot.user, sizeof slot.user, user);
    CopyText(slot.password, sizeof slot.password, password);
}

void CVoraPeer::SetVornProxy(UINT type, const char* host, USHORT port) {
    ProxySlot& slot = m_aProxy[1];
    slot = ProxySlot{};
    slot.type = type;
    CopyText(slot.host, sizeof slot.host, host);
    slot.port = port;
}

void CVoraPeer::SetProxyDomain(const char* domain) {
    CopyText(m_szProxyDomain, sizeof m_szProxyDomain, domain);
}

void CVoraPeer::SetProxyExclude(const char* list) {
    CopyText(m_szProxyExclude, sizeof m_szProxyExclude, list);
}

BOOL CVoraPeer::NeedReconnect(enumSKEPERRKIND kind, ULONG code) {
    return kind == VORA_ERRKIND_SYSTEM || (code != VORA_ERR_SYSTEMCLOSED && code != VORA_ERR_USERCLOSED);
}

void CVoraPeer::SetOwner(CVoraClient* owner) {
    const TAutoLock guard(&m_lock);
    if (owner) owner->DbgQueryClientInstance(PAV_HERE);
    if (m_pOwnerClient) m_pOwnerClient->DbgReleaseClientInstance(PAV_HERE);
    m_pOwnerClient = owner;
}

CVoraClient* CVoraPeer::QueryOwnerClient() {
    const TAutoLock guard(&m_lock);
    return m_pOwnerClient ? m_pOwnerClient->DbgQueryClientInstance(PAV_HERE) : nullptr;
}

void CVoraPeer::PostUserMessage(UINT msg, UINT wParam, LONG lParam) {
    m_pModel->PostAndSignalMessageToProcess(VORA_OBJT_PEER, this, msg, wParam, lParam);
}

ULONG CVoraPeer::GetPeerExState() {
    const TAutoLock guard(&m_lock);
    return m_nExState;
}

void CVoraPeer::ModifyPeerExState(ULONG remove, ULONG add) {
    const TAutoLock guard(&m_lock);
    m_nExState = (m_nExState & ~remove) | add;
}

void CVoraPeer::OnTransactionStateChanged(tagSKEPTRANSACTION* transaction, ULONG event) {
    transaction->m_nEvent = event;
}

void CVoraPeer::OnMessage(int, UINT, UINT, LONG) {}

void CVoraPeer::OnHeartBeatTimer() {
    CVoraClient* owner = QueryOwnerClient();
    if (!owner) return;
    owner->OnHeartBeatTimer();
    owner->DbgReleaseClientInstance(PAV_HERE);
}

void CVoraPeer::SetTransactionFinAndSignal(tagSKEPTRANSACTION* t, enumSKEPFUNCSTATE state, enumSKEPERRKIND kind,
                                           ULONG code) {
    t->m_eFinState = state;
    t->m_eErrKind = kind;
    t->m_nErrCode = code;
    const TAutoLock guard(&m_lock);
    m_lstToProcess.AddTail(t);
    m_pModel->SignalTransactionToProcess(this);
}

void CVoraPeer::TransactionProcessHandler(tagSKEPTHREADINFO* thread, tagSKEPTRANSACTION* t) {
    switch (t->m_eTargetType) {
        case VORA_OBJT_JOB:
            static_cast<CVoraJob*>(t->m_pTarget)->OnTransactionProcess(this, thread, t);
            break;
        case VORA_OBJT_CLIENT:
            static_cast<CVoraClient*>(t->m_pTarget)->OnTransactionProcess(this, thread, t);
            break;
        case VORA_OBJT_PEER:
            static_cast<CVoraPeer*>(t->m_pTarget)->OnTransactionProcess(thread, t);
            break;
        default:
            OnTransactionProcess(thread, t);
            break;
    }
}
