#pragma once

// The records of the client engine: the head of every completion record, the worker's record, posted messages and
// transactions, with the numbers that describe their kinds, states and errors.
//
// Records are reference counted by the model (CVoraCliModel::DbgAddRefVoraOvl, DbgReleaseVoraOvl). They hold locks'
// neighbours and an OVERLAPPED, so they keep their natural alignment.

#include "pavlet/foundation/list.h"
#include "pavlet/platform/sockets.h"
#include "pavlet/platform/system.h"
#include "pavlet/wire/frames.h"

class CVoraCliModel;
class CVoraPeer;

enum enumSKEPTRANSACTIONTYPE : DWORD {
    VORA_TRANSACTION_NULL = 0,  // wake-up signals and receive buffers
    VORA_TRANSACTION_MESSAGE = 1,
    VORA_TRANSACTION_CONNECT = 2,
    VORA_TRANSACTION_ACCEPT = 3,
    VORA_TRANSACTION_TALKING = 4,   // a request that expects an answer
    VORA_TRANSACTION_PUSH = 5,      // an answer that matched no request
    VORA_TRANSACTION_PEERLOST = 6,  // the end of an established connection
};

// Whom a finished transaction or a message goes to.
enum enumSKEPOBJT : DWORD {
    VORA_OBJT_NONE = 0,  // the peer's own handler
    VORA_OBJT_JOB = 1,
    VORA_OBJT_PEER = 2,
    VORA_OBJT_CLIENT = 3,
};

enum enumSKEPFUNCSTATE : DWORD {
    VORA_FUNCSTATE_OK = 0,
    VORA_FUNCSTATE_UNDELIVERED = 1,  // answered, but the connection ended before delivery
    VORA_FUNCSTATE_UNKNOWN = 2,      // sent, but the connection ended before the answer
    VORA_FUNCSTATE_FAILED = 3,
    VORA_FUNCSTATE_CANCELED = 4,
    VORA_FUNCSTATE_TIMEOUT = 5,
};

enum enumSKEPERRKIND : DWORD {
    VORA_ERRKIND_NONE = 0,
    VORA_ERRKIND_SYSTEM = 1,  // a Windows or sockets error number
    VORA_ERRKIND_VORA = 2,    // an engine code 0-21
    VORA_ERRKIND_USER = 3,    // the application's own code
};

enum enumSKEPPEERSTATE : DWORD {
    VORA_PEERSTATE_NOTCONNECTED = 0,
    VORA_PEERSTATE_REFUSED = 1,
    VORA_PEERSTATE_READY = 2,
    VORA_PEERSTATE_CLOSED = 3,
};

// Engine codes of kind VORA_ERRKIND_VORA.
enum : DWORD {
    VORA_ERR_SUCCESS = 0,
    VORA_ERR_INTERNAL = 1,
    VORA_ERR_CONNECTED = 2,
    VORA_ERR_PROXYTYPE = 3,
    VORA_ERR_PROXYAUTHREQUIRED = 4,
    VORA_ERR_SYSTEMCLOSED = 5,
    VORA_ERR_USERCLOSED = 6,
    VORA_ERR_HANDSHAKEDROPPED = 7,
    VORA_ERR_STATEUNKNOWN = 8,
    VORA_ERR_PROXYAUTH = 9,
    VORA_ERR_PROXYCONNECT = 10,
    VORA_ERR_PROXYMETHOD = 11,
    VORA_ERR_BADANSWER = 12,
    VORA_ERR_NOTREADY = 13,
    VORA_ERR_PACKING = 14,
    VORA_ERR_NOTLOGGEDIN = 15,
    VORA_ERR_USERDROPPED1 = 16,
    VORA_ERR_USERDROPPED2 = 17,
    VORA_ERR_APPLICATION = 18,
    VORA_ERR_CANCELED = 19,
    VORA_ERR_RECVTIMEOUT = 20,
    VORA_ERR_TIMEOUT = 21,
};

// The worker's record; every transaction handler gets it and may use its scratch for unpacking.
struct tagSKEPTHREADINFO {
    CVoraCliModel* m_pModel;
    ULONG m_nIndex;
    HANDLE m_hThread;
    ULONG m_nThreadId;
    BYTE m_abScratch[pavlet::wire::kScratchSize];
};

// The head of every completion record.
struct tagSKEPOVERLAPPED {
    OVERLAPPED m_ovl;
    enumSKEPTRANSACTIONTYPE m_eTransaction;
    ULONG m_nUserValue;
    LONGLONG m_tmAlloc;
    volatile LONG m_nRefCount;
    ULONG m_nEvent;                // the step the record is in; selects the handler of its packet
    volatile BOOL m_bCanceled;     // its pending packet is dropped; written under the owning peer's lock
    BOOL m_bSkip;                  // dequeued without reaching its target
    BOOL m_bAnsweredWhileSending;  // its answer came before its send completed
    POSITION m_posPending;         // in the model's pending list; guarded by the model lock
    CVoraPeer* m_pPeer;            // holds a peer reference while registered
    ULONG m_nPool;                 // the model's pool that the record returns to
};

struct tagSKEPMESSAGE : tagSKEPOVERLAPPED {
    BOOL m_bInqueued;
    enumSKEPOBJT m_eTargetType;
    void* m_pTarget;
    LONGLONG m_tmQueued;
    LONGLONG m_tmDispatch;
    UINT m_nMsg;
    UINT m_wParam;
    LONG m_lParam;
};

// A transaction: its fields, then its request buffer (ReqBufSize + 2 bytes) and answer buffer (AnsBufSize bytes) in
// the same block. Its queues are the owning peer's and change under that peer's lock.
struct tagSKEPTRANSACTION : tagSKEPOVERLAPPED {
    BOOL m_bInqueued;
    enumSKEPOBJT m_eTargetType;
    void* m_pTarget;
    CVoraPeer* m_pCallerPeer;
    LONGLONG m_tmQueued;
    LONGLONG m_tmProcess;
    ULONG m_nPeerID;
    ULONG m_nRequestID;
    WSABUF m_wsaSend;
    WSABUF m_wsaRecv;
    ULONG m_nReqLength;
    ULONG m_nAnsLength;
    WORD m_wReqBodyLength;
    LONGLONG m_tmSendStart;
    ULONG m_nBytesSent;
    LONGLONG m_tmAnswer;
    ULONG m_nBytesRecvd;
    enumSKEPFUNCSTATE m_eFinState;
    enumSKEPERRKIND m_eErrKind;
    ULONG m_nErrCode;
    BYTE* m_pReqBuf;
    BYTE* m_pAnsBuf;

    tagSKEPREQHEAD* ReqHead() { return reinterpret_cast<tagSKEPREQHEAD*>(m_pReqBuf); }
    tagSKEPANSHEAD* AnsHead() { return reinterpret_cast<tagSKEPANSHEAD*>(m_pAnsBuf); }
    // The answer's body after unpacking; its length is the head's m_wRawLen.
    BYTE* AnsBody() { return m_pAnsBuf + pavlet::wire::kAnswerHead; }
};
