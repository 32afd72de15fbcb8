// The log service: records built on the stack and handed to each output, then to the service itself.

#include "pavlet/platform/format.h"
#include "server/internals.h"

using namespace pavlet;

namespace {
// Builds a record for each kind of log call on the caller's stack and passes its address, with a
// type number, to Deliver. Deliver takes the time once, calls the bound outputs in list order and
// then the service's own OnLogRecord. These are plain calls on the logging thread, so a slow
// output holds that thread up. The record travels as an untyped pointer and the type number alone
// tells its layout, so the two have to be changed together.
template <class Record>
Record Zeroed() {
    Record record;
    // Clears padding as well as fields, so Record has to be a plain type without virtual functions
    // or members that own something.
    std::memset(&record, 0, sizeof record);
    return record;
}
}  // namespace

CLoggerSvc::~CLoggerSvc() = default;

// Appends the bare pointer, and nothing here deletes an output, so it has to stay alive for as
// long as records are delivered. An output bound twice receives each record twice. Deliver walks
// the list without taking a lock, so outputs belong in place before other threads start to log.
int CLoggerSvc::BindOutput(CLoggerOutputBase* output) {
    m_lstOutputs.AddTail(output);
    return 1;
}

void CLoggerSvc::Deliver(DWORD type, void* record) {
    const LONGLONG now = GetNowMillis();
    for (POSITION position = m_lstOutputs.GetHeadPosition(); position;) {
        // GetNext moves position on before OnLogRecord runs. The record lives on the stack of the
        // Add method that called, so an output that needs it later has to copy it.
        static_cast<CLoggerOutputBase*>(m_lstOutputs.GetNext(position))->OnLogRecord(type, now, record);
    }
    OnLogRecord(type, now, record);
}

void CLoggerSvc::AddTextLog(DWORD type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddTextLogV(type, format, args);
    va_end(args);
}

void CLoggerSvc::AddTextLogV(DWORD type, const char* format, va_list args) {
    char text[8192] = {};
    FormatInto(text, sizeof text, format, args);
    // The record here is the bare char buffer and not a struct, so the caller's type has to be one
    // that the outputs read as text.
    Deliver(type, text);
}

void CLoggerSvc::AddRawIpRejectLog(tagIPV4 ip, WORD port, const char* text) {
    auto record = Zeroed<tagLOGRAWIPREJECT>();
    record.m_ip = ip;
    record.m_wPort = port;
    CopyBounded(record.m_szText, text);
    Deliver(LOG_RAWIP_REJECT, &record);
}

void CLoggerSvc::AddConnectOpenLog(DWORD connectId, tagIPV4 ip) {
    auto record = Zeroed<tagLOGCONNECTOPEN>();
    record.m_dwConnectID = connectId;
    record.m_ip = ip;
    Deliver(LOG_CONNECT_OPEN, &record);
}

void CLoggerSvc::AddConnectForbidLog(DWORD connectId, tagIPV4 ip, const char* org, const char* uid, const char* text) {
    auto record = Zeroed<tagLOGCONNECTFORBID>();
    record.m_dwConnectID = connectId;
    record.m_ip = ip;
    CopyBounded(record.m_szUOrg, org);
    CopyBounded(record.m_szUID, uid);
    CopyBounded(record.m_szText, text);
    Deliver(LOG_CONNECT_FORBID, &record);
}

void CLoggerSvc::AddConnectCloseLog(DWORD connectId, tagIPV4 ip, const char* org, const char* uid, DWORD cause,
                                    DWORD error, const char* text) {
    auto record = Zeroed<tagLOGCONNECTCLOSE>();
    record.m_dwConnectID = connectId;
    record.m_ip = ip;
    CopyBounded(record.m_szUOrg, org);
    CopyBounded(record.m_szUID, uid);
    record.m_dwCause = cause;
    record.m_dwError = error;
    CopyBounded(record.m_szText, text);
    Deliver(LOG_CONNECT_CLOSE, &record);
}

void CLoggerSvc::AddRequestLog(DWORD serverNo, CIOCPSvrModel* model, BYTE mode, tagIOCPBUSINESS* business) {
    // Holds pointers to the live model and business, not copies. Request and answer records share
    // this layout and differ by the type number alone.
    tagLOGBUSINESS record{serverNo, model, mode, business};
    Deliver(LOG_REQUEST, &record);
}

void CLoggerSvc::AddAnswerLog(DWORD serverNo, CIOCPSvrModel* model, BYTE mode, tagIOCPBUSINESS* business) {
    tagLOGBUSINESS record{serverNo, model, mode, business};
    Deliver(LOG_ANSWER, &record);
}

void CLoggerSvc::AddRawIpFrozenLog(tagIPV4 ip, const char* text1, const char* text2, const char* text3) {
    auto record = Zeroed<tagLOGRAWIPFROZEN>();
    record.m_ip = ip;
    CopyBounded(record.m_szText1, text1);
    CopyBounded(record.m_szText2, text2);
    CopyBounded(record.m_szText3, text3);
    Deliver(LOG_RAWIP_FROZEN, &record);
}

namespace {
template <class Key, class Record>
Record CreditRecord(const Key& key, const char* text1, const char* text2) {
    auto record = Zeroed<Record>();
    std::memcpy(&record, &key, sizeof key);
    // Relies on Record being the key followed at once by two 41-byte texts, without padding. With
    // a 4-byte key the texts start at offsets 4 and 45. The bound is passed by hand because a
    // computed address carries no array size.
    CopyBounded(reinterpret_cast<char*>(&record) + sizeof key, 41, text1);
    CopyBounded(reinterpret_cast<char*>(&record) + sizeof key + 41, 41, text2);
    return record;
}
}  // namespace

void CLoggerSvc::AddClientIpFrozenLog(tagIPV4 ip, const char* text1, const char* text2) {
    auto record = CreditRecord<tagIPV4, tagLOGIPCREDIT>(ip, text1, text2);
    Deliver(LOG_CLIENTIP_FROZEN, &record);
}

void CLoggerSvc::AddClientMacFrozenLog(tagMAC mac, const char* text1, const char* text2) {
    auto record = CreditRecord<tagMAC, tagLOGMACCREDIT>(mac, text1, text2);
    Deliver(LOG_CLIENTMAC_FROZEN, &record);
}

void CLoggerSvc::AddRawIpRestoreLog(tagIPV4 ip, const char* text1, const char* text2) {
    auto record = CreditRecord<tagIPV4, tagLOGIPCREDIT>(ip, text1, text2);
    Deliver(LOG_RAWIP_RESTORE, &record);
}

void CLoggerSvc::AddClientIpRestoreLog(tagIPV4 ip, const char* text1, const char* text2) {
    auto record = CreditRecord<tagIPV4, tagLOGIPCREDIT>(ip, text1, text2);
    Deliver(LOG_CLIENTIP_RESTORE, &record);
}

void CLoggerSvc::AddClientMacRestoreLog(tagMAC mac, const char* text1, const char* text2) {
    auto record = CreditRecord<tagMAC, tagLOGMACCREDIT>(mac, text1, text2);
    Deliver(LOG_CLIENTMAC_RESTORE, &record);
}

void CLoggerSvc::AddRawCallLog(CIOCPSvrModel* model, int value, BYTE* data, DWORD value1, DWORD value2) {
    tagLOGRAWCALL record{model, value, data, value1, value2};
    Deliver(LOG_RAW_CALL, &record);
}

void CLoggerSvc::AddFatalExceptionLog(DWORD category, DWORD kind, DWORD threadType, DWORD model) {
    // The four DWORDs are filled by position, so two swapped arguments would still compile and be
    // logged under each other's field.
    tagLOGFATALEXCEPTION record{category, kind, threadType, model};
    Deliver(LOG_FATAL_EXCEPTION, &record);
}
