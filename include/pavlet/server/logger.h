#pragma once

// The server's log service: typed records and texts, handed to every bound output and then to the service's own sink,
// on the logging thread, for the duration of the call. Any thread may log; outputs are bound before the server starts.
// Beside it, daily log files that writers append to under a lock of their own.

#include <cstdarg>

#include "pavlet/foundation/auto_lock.h"
#include "pavlet/foundation/list.h"
#include "pavlet/foundation/net_address.h"

class CIOCPSvrModel;
struct tagIOCPBUSINESS;

enum : DWORD {
    LOG_RAWIP_REJECT = 2,
    LOG_CONNECT_OPEN = 3,
    LOG_CONNECT_FORBID = 4,
    LOG_CONNECT_CLOSE = 5,
    LOG_REQUEST = 6,
    LOG_ANSWER = 7,
    LOG_RAWIP_FROZEN = 8,
    LOG_CLIENTIP_FROZEN = 9,
    LOG_CLIENTMAC_FROZEN = 10,
    LOG_RAWIP_RESTORE = 11,
    LOG_CLIENTIP_RESTORE = 12,
    LOG_CLIENTMAC_RESTORE = 13,
    LOG_RAW_CALL = 15,
    LOG_FATAL_EXCEPTION = 16,
};

#pragma pack(push, 1)
struct tagLOGRAWIPREJECT {
    tagIPV4 m_ip;
    WORD m_wPort;
    char m_szText[260];
};
struct tagLOGCONNECTOPEN {
    DWORD m_dwConnectID;
    tagIPV4 m_ip;
};
struct tagLOGCONNECTFORBID {
    DWORD m_dwConnectID;
    tagIPV4 m_ip;
    char m_szUOrg[41];
    char m_szUID[41];
    char m_szText[260];
};
struct tagLOGCONNECTCLOSE {
    DWORD m_dwConnectID;
    tagIPV4 m_ip;
    char m_szUOrg[41];
    char m_szUID[41];
    DWORD m_dwCause;
    DWORD m_dwError;
    char m_szText[260];
};
struct tagLOGBUSINESS {
    DWORD m_dwServerNo;
    CIOCPSvrModel* m_pModel;
    BYTE m_cMode;
    tagIOCPBUSINESS* m_pBusiness;
};
struct tagLOGRAWIPFROZEN {
    tagIPV4 m_ip;
    char m_szText1[41];
    char m_szText2[41];
    char m_szText3[260];
};
struct tagLOGIPCREDIT {
    tagIPV4 m_ip;
    char m_szText1[41];
    char m_szText2[41];
};
struct tagLOGMACCREDIT {
    tagMAC m_mac;
    char m_szText1[41];
    char m_szText2[41];
};
struct tagLOGRAWCALL {
    CIOCPSvrModel* m_pModel;
    LONG m_nValue;
    BYTE* m_pData;
    DWORD m_dwValue1;
    DWORD m_dwValue2;
};
struct tagLOGFATALEXCEPTION {
    DWORD m_dwCategory;
    DWORD m_dwKind;
    DWORD m_dwThreadType;
    DWORD m_dwModel;
};
#pragma pack(pop)

class PAVLET_API CLoggerOutputBase {
public:
    CLoggerOutputBase() = default;
    virtual ~CLoggerOutputBase() = default;
    virtual void OnLogRecord(DWORD type, LONGLONG timeMs, void* record) = 0;
};

class PAVLET_API CLoggerSvc {
public:
    CLoggerSvc() : m_lstOutputs(10) {}
    virtual ~CLoggerSvc();
    CLoggerSvc(const CLoggerSvc&) = delete;
    CLoggerSvc& operator=(const CLoggerSvc&) = delete;

    virtual void OnLogRecord(DWORD type, LONGLONG timeMs, void* record) = 0;

    // Appends an output (not owned); before the server starts. Returns 1.
    int BindOutput(CLoggerOutputBase* output);

    // A text record of the given type, at most 8,191 characters.
    void AddTextLog(DWORD type, const char* format, ...);
    void AddTextLogV(DWORD type, const char* format, va_list args);
    void AddRawIpRejectLog(tagIPV4 ip, WORD port, const char* text);
    void AddConnectOpenLog(DWORD connectId, tagIPV4 ip);
    void AddConnectForbidLog(DWORD connectId, tagIPV4 ip, const char* org, const char* uid, const char* text);
    void AddConnectCloseLog(DWORD connectId, tagIPV4 ip, const char* org, const char* uid, DWORD cause, DWORD error,
                            const char* text);
    void AddRequestLog(DWORD serverNo, CIOCPSvrModel* model, BYTE mode, tagIOCPBUSINESS* business);
    void AddAnswerLog(DWORD serverNo, CIOCPSvrModel* model, BYTE mode, tagIOCPBUSINESS* business);
    void AddRawIpFrozenLog(tagIPV4 ip, const char* text1, const char* text2, const char* text3);
    void AddClientIpFrozenLog(tagIPV4 ip, const char* text1, const char* text2);
    void AddClientMacFrozenLog(tagMAC mac, const char* text1, const char* text2);
    void AddRawIpRestoreLog(tagIPV4 ip, const char* text1, const char* text2);
    void AddClientIpRestoreLog(tagIPV4 ip, const char* text1, const char* text2);
    void AddClientMacRestoreLog(tagMAC mac, const char* text1, const char* text2);
    void AddRawCallLog(CIOCPSvrModel* model, int value, BYTE* data, DWORD value1, DWORD value2);
    void AddFatalExceptionLog(DWORD category, DWORD kind, DWORD threadType, DWORD model);

private:
    void Deliver(DWORD type, void* record);

    TListPtr m_lstOutputs;  // of CLoggerOutputBase*; changed only by BindOutput
};

// The writer's lock: a recursive critical section.
using CLock = TCriticalSection;

// A writer of daily log files; WriteBlock, FlushAllBlock and FlushAndCloseLog run under its lock.
class PAVLET_API CLoggerWrite {
public:
    CLoggerWrite() = default;
    virtual ~CLoggerWrite() = default;
    CLoggerWrite(const CLoggerWrite&) = delete;
    CLoggerWrite& operator=(const CLoggerWrite&) = delete;

    virtual void WriteBlock(BYTE* data, DWORD length) = 0;
    virtual void FlushAllBlock() = 0;
    virtual void FlushAndCloseLog() = 0;

    CLock* GetLock() { return &m_lock; }
    // Formats at most 8,191 characters and writes them.
    void WriteString(const char* format, ...);

protected:
    CLock m_lock;
};

// Files named prefix + YYYYMMDD + "." + extension, one a day. With buffering, blocks collect in a buffer of at least
// 64 KiB until it would overflow or is flushed.
class PAVLET_API CLoggerStdTxtWrite : public CLoggerWrite {
public:
    CLoggerStdTxtWrite(const char* prefix, const char* extension, BOOL buffered, DWORD bufferKB);
    ~CLoggerStdTxtWrite() override;

    void WriteBlock(BYTE* data, DWORD length) override;
    void FlushAllBlock() override;
    void FlushAndCloseLog() override;

protected:
    virtual bool OpenFile(const char* path);
    virtual void WriteFile(const BYTE* data, DWORD length);
    virtual void CloseFile();
    bool IsOpen() const { return m_pFile != nullptr || m_hFile != INVALID_HANDLE_VALUE; }

    char m_szPrefix[260];
    char m_szExtension[260];
    DWORD m_dwDate = 0;
    void* m_pFile = nullptr;                // the standard writer's stream
    HANDLE m_hFile = INVALID_HANDLE_VALUE;  // the API writer's file
    BOOL m_bBuffered;
    DWORD m_dwBufferSize;
    BYTE* m_pBuffer;
    DWORD m_dwBuffered = 0;
};

// The same over the system's file calls.
class PAVLET_API CLoggerApiTxtWrite : public CLoggerStdTxtWrite {
public:
    CLoggerApiTxtWrite(const char* prefix, const char* extension, BOOL buffered, DWORD bufferKB);
    ~CLoggerApiTxtWrite() override;

protected:
    bool OpenFile(const char* path) override;
    void WriteFile(const BYTE* data, DWORD length) override;
    void CloseFile() override;
};

// Forwards to an API writer (useApi nonzero) or a standard writer that it owns.
class PAVLET_API CLoggerTxtWrite : public CLoggerWrite {
public:
    CLoggerTxtWrite(BOOL useApi, const char* prefix, const char* extension, BOOL buffered, DWORD bufferKB);
    ~CLoggerTxtWrite() override;

    void WriteBlock(BYTE* data, DWORD length) override;
    void FlushAllBlock() override;
    void FlushAndCloseLog() override;

private:
    CLoggerApiTxtWrite* m_pApi = nullptr;
    CLoggerStdTxtWrite* m_pStd = nullptr;
};
