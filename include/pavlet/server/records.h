#pragma once

// The records of the server model: completion records (a receive buffer and one business record per request), the
// per-thread record, and their flags. Completion records begin with an OVERLAPPED, the kind and the connection id.

#include "pavlet/foundation/net_address.h"
#include "pavlet/platform/sockets.h"

class CIOCPSvrModel;

// Kinds of completion records.
inline constexpr DWORD IOCPKIND_ACCEPT = 1;
inline constexpr DWORD IOCPKIND_RECV = 2;
inline constexpr DWORD IOCPKIND_SEND = 3;
inline constexpr DWORD IOCPKIND_PROCESS = 4;
inline constexpr DWORD IOCPKIND_ASYNCSEND = 5;

// Answer size classes; 0 is the model's default class, and any other value counts as class 4.
enum enumANSBUFSIZE : DWORD {
    ANSBUFSIZE_DEFAULT = 0,
    ANSBUFSIZE_SMALL = 1,
    ANSBUFSIZE_MEDIUM = 2,
    ANSBUFSIZE_LARGE = 3,
    ANSBUFSIZE_HUGE = 4
};

// Processing modes, OR-ed into the low byte of a business's flags.
inline constexpr BYTE BPM_NORMAL = 1;
inline constexpr BYTE BPM_QUEUE_TIMEOUT = 2;
inline constexpr BYTE BPM_QUEUE_OVERFLOW = 4;

// Business flags.
inline constexpr DWORD IOCPBF_DISPATCH_MASK = 0xF0;
inline constexpr DWORD IOCPBF_INLINE = 0x10;
inline constexpr DWORD IOCPBF_CORE = 0x20;
inline constexpr DWORD IOCPBF_UNPACK = 0x100;
inline constexpr DWORD IOCPBF_PACK = 0x200;
inline constexpr DWORD IOCPBF_CAST_ALL = 0x400;
inline constexpr DWORD IOCPBF_CAST_NONE = 0x800;
inline constexpr DWORD IOCPBF_CAST_ONE = 0x1000;
inline constexpr DWORD IOCPBF_CAST_MASK = 0x1C00;
inline constexpr DWORD IOCPBF_COUNTED = 0x10000;
inline constexpr DWORD IOCPBF_UNPACKED = 0x20000;
inline constexpr DWORD IOCPBF_PLAIN_ANSWER = 0x80000;
inline constexpr DWORD IOCPBF_FAIL_MASK = 0x700000;
inline constexpr DWORD IOCPBF_FAIL_PREPARE = 0x100000;
inline constexpr DWORD IOCPBF_FAIL_UNPACK = 0x200000;
inline constexpr DWORD IOCPBF_FAIL_PROCESS = 0x300000;
inline constexpr DWORD IOCPBF_FAIL_PACK = 0x400000;
inline constexpr DWORD IOCPBF_FAIL_SEND = 0x500000;

// Results of the business handler; values <= 0 are business error codes.
inline constexpr long BPR_DONE = 1;
inline constexpr long BPR_PENDING = 2;
inline constexpr long BPR_BUSINESS_BASE_ERROR = 0;

inline constexpr int kUserTextSize = 41;

// One thread of the model: its kind, its port, its scratch for packing, and what it is doing, for hosts to show.
// Written by its own thread; hosts read it without a lock.
struct tagIOCPTHREADINFO {
    DWORD m_dwThreadType;  // 0 comm, 1 core, 2 work
    CIOCPSvrModel* m_pModel;
    DWORD m_dwIndex;
    HANDLE m_hIOCP;
    HANDLE m_hThread;
    volatile LONG m_bQuit;
    volatile LONGLONG m_tmIdle;  // ms of the start and of each wait that timed out
    DWORD m_dwThreadID;
    BYTE m_abScratch[131072];
    volatile LONG m_bBusy;
    volatile LONGLONG m_tmJob;  // ms at which the current or last packet was taken
    LONGLONG m_tmCurRecv;
    LONGLONG m_tmCurProc;
    WORD m_wCurValue;
    char m_szCurComment[64];
    DWORD m_dwCurWait;
    DWORD m_dwCurProcess;
    DWORD m_dwCurValue;
    volatile LONG m_nProcessed;
    char m_szComment[64];
    DWORD m_dwData;
};

// A connection's receive buffer: a head and ReqBufSize data bytes.
struct tagIOCPBUSINESS_IN {
    OVERLAPPED m_ovl;
    DWORD m_dwKind;
    DWORD m_dwConnectID;
    volatile LONG m_nRefCount;
    DWORD m_dwConnectIDCopy;
    WSABUF m_wsaBuf;
    DWORD m_dwRemain;
    BYTE* m_pData;
};

// One request and its answer: a head, the request buffer (ReqBufSize), 2 spare bytes and the answer buffer of the
// size class. The handler writes the answer body at m_pAnsBuf + 16 and sets m_wAnsCode and m_wAnsLength.
struct tagIOCPBUSINESS {
    OVERLAPPED m_ovl;
    DWORD m_dwKind;
    DWORD m_dwConnectID;
    DWORD m_dwAnsBufSize;  // the size class
    DWORD m_dwAnsCapacity;
    volatile LONG m_nRefCount;
    DWORD m_dwLookupID;
    WSABUF m_wsaSend;
    DWORD m_dwReqLen;
    DWORD m_dwAnsFrameLen;  // 16 + the wire length, once packed
    WORD m_wAnsCode;
    WORD m_wAnsLength;
    DWORD m_dwBusinessID;
    tagIPV4 m_ipRaw;
    char m_szUOrg[kUserTextSize];
    char m_szUID[kUserTextSize];
    LONGLONG m_tmRecv;
    LONGLONG m_tmProc;
    LONGLONG m_tmAns;
    DWORD m_dwThreadValue;
    WORD m_wThreadValue;
    char m_szComment[64];
    DWORD m_dwUser1;
    DWORD m_dwUser2;
    WORD m_wUser;
    char m_szUser1[kUserTextSize];
    char m_szUser2[kUserTextSize];
    char m_szFailure[128];
    HANDLE m_hProcIOCP;  // the port of the thread that began processing it
    DWORD m_dwFlags;
    tagIOCPBUSINESS* m_pNextSend;
    WORD m_wClientType;
    DWORD m_dwClientVer;
    BYTE* m_pReqBuf;
    BYTE* m_pAnsBuf;
};

#pragma pack(push, 1)
// A client type and version with the number of its registrations, ever and now.
struct tagIOCPCLIENTVERINFO {
    WORD m_wClientType;
    DWORD m_dwClientVer;
    DWORD m_dwTotal;
    DWORD m_dwCurrent;
};
#pragma pack(pop)
static_assert(sizeof(tagIOCPCLIENTVERINFO) == 14);
