// The defence settings and the glue between connections and the credit books.

#include "server/internals.h"

using namespace pavlet;

namespace {
// Tells an unset address from a real one for the frozen checks below, whatever the length of the
// address type.
bool IsZero(const void* bytes, size_t size) {
    const auto* data = static_cast<const BYTE*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        if (data[i]) return false;
    }
    return true;
}
}  // namespace

void CIOCPSvrModel::SetSameIpLimit(int on, DWORD limit) {
    m_bSameIpLimit = on;
    m_dwSameIpLimit = limit;
}

// A null list or a count of 0 or less changes just the switch and leaves the stored ranges as they
// are, so a host can turn the check on or off without passing them again.
void CIOCPSvrModel::SetFriendlyIps(int on, const tagIPRANGE* ranges, long count) {
    m_bFriendlyOn = on;
    if (ranges && count > 0) m_setFriendly.SetRange(ranges, static_cast<int>(count));
}

void CIOCPSvrModel::SetRiskyIps(int on, const tagIPRANGE* ranges, long count) {
    m_bRiskyOn = on;
    if (ranges && count > 0) m_setRisky.SetRange(ranges, static_cast<int>(count));
}

// Returns 0 when the cut left the address frozen, and 1 when it did not or when nothing was cut.
// CutCredit calls this while a connection closes, after the socket is shut but before its
// reference is dropped, so the address and user texts can still be read.
int CIOCPSvrModel::ReduceCreditOfConnection(CIOCPConnect* connect, DWORD cause, DWORD error, DWORD amount) {
    // A slot whose last reference went has no address left to cut: its book entry went with the connection.
    if (!m_bRawIpPolicy || !(connect->GetConnFlag() & IOCPCF_INUSE)) return 1;
    const tagIPV4 ip = connect->GetRawIp();
    if (m_bookRaw.ReduceCredit(ip, amount, connect->GetOpUOrg(), connect->GetOpUID())) return 1;
    // The flag is set atomically because other threads change other bits of the same word.
    // CloseById reads it to report kCauseDropped in place of the cause it was given.
    __atomic_or_fetch(&connect->m_dwFlags, IOCPCF_DROPPED, __ATOMIC_SEQ_CST);
    char text[260];
    FormatCloseCause(cause, error, text, sizeof text);
    if (m_pLogger) {
        m_pLogger->AddRawIpFrozenLog(ip, connect->GetOpUOrg(), connect->GetOpUID(), text);
        m_pLogger->AddConnectForbidLog(connect->GetConnectID(), ip, connect->GetOpUOrg(), connect->GetOpUID(), text);
    }
    // This does not cascade: the others close with kCauseSameAddress, for which CutCredit has no
    // amount, so their closing cuts no further credit.
    if (m_bSameAddrOnCrisis) DropSameAddrConnection(connect);
    return 0;
}

int CIOCPSvrModel::ReduceCreditOfClientIp(tagIPV4 ip, DWORD amount, const char* org, const char* uid) {
    // With the policy off the book is not touched and the caller gets 1, the same answer as for an
    // address that keeps enough credit.
    if (!m_bClientIpPolicy || m_bookIp.ReduceCredit(ip, amount, org, uid)) return 1;
    if (m_pLogger) m_pLogger->AddClientIpFrozenLog(ip, org, uid);
    return 0;
}

int CIOCPSvrModel::ReduceCreditOfClientMac(tagMAC mac, DWORD amount, const char* org, const char* uid) {
    if (!m_bClientMacPolicy || m_bookMac.ReduceCredit(mac, amount, org, uid)) return 1;
    if (m_pLogger) m_pLogger->AddClientMacFrozenLog(mac, org, uid);
    return 0;
}

void CIOCPSvrModel::RestoreCreditOfConnection(tagIPV4 ip, const char* org, const char* uid) {
    // The order of the tests matters: the book is restored even without a logger, and a log line
    // is written just when the book reports a restore.
    if (m_bRawIpPolicy && m_bookRaw.RestoreCredit(ip) && m_pLogger) m_pLogger->AddRawIpRestoreLog(ip, org, uid);
}

void CIOCPSvrModel::RestoreCreditOfClientIp(tagIPV4 ip, const char* org, const char* uid) {
    if (m_bClientIpPolicy && m_bookIp.RestoreCredit(ip) && m_pLogger) m_pLogger->AddClientIpRestoreLog(ip, org, uid);
}

void CIOCPSvrModel::RestoreCreditOfClientMac(tagMAC mac, const char* org, const char* uid) {
    if (m_bClientMacPolicy && m_bookMac.RestoreCredit(mac) && m_pLogger) {
        m_pLogger->AddClientMacRestoreLog(mac, org, uid);
    }
}

int CIOCPSvrModel::IsConnectionFrozen(tagIPV4 ip) {
    if (!m_bRawIpPolicy) return 0;
    // With the policy on, an all-zero address counts as frozen without asking the book; with it
    // off, the line above has already answered 0 for the same address.
    return IsZero(&ip, sizeof ip) ? 1 : m_bookRaw.IsFrozen(ip);
}

int CIOCPSvrModel::IsClientIpFrozen(tagIPV4 ip) {
    if (!m_bClientIpPolicy) return 0;
    return IsZero(&ip, sizeof ip) ? 1 : m_bookIp.IsFrozen(ip);
}

int CIOCPSvrModel::IsClientMacFrozen(tagMAC mac) {
    if (!m_bClientMacPolicy) return 0;
    return IsZero(&mac, sizeof mac) ? 1 : m_bookMac.IsFrozen(mac);
}

// Both books are told whether or not their policies are on.
void CIOCPSvrModel::RegisterClientIpMac(tagIPV4 ip, tagMAC mac) {
    m_bookIp.RegisterIp(ip);
    m_bookMac.RegisterMac(mac);
}

// Holds the table lock for the whole walk, so no slot can go through its final release meanwhile.
// CloseConnection takes the same lock again on this thread, which therefore has to be re-entrant.
void CIOCPSvrModel::DropSameAddrConnection(CIOCPConnect* connect) {
    const TAutoLock guard(&m_lockTable);
    if (!(connect->GetConnFlag() & IOCPCF_INUSE) || !m_bRawIpPolicy) return;
    const tagIPV4 ip = connect->GetRawIp();
    for (int i = 0; i < m_aConnects.GetSize(); ++i) {
        CIOCPConnect* other = m_aConnects[i];
        // The connection that set this off is skipped, because its own caller is already closing
        // it or still using it.
        if (!other || other == connect || !(other->GetConnFlag() & IOCPCF_INUSE)) continue;
        if (std::memcmp(&other->m_ipRaw, &ip, sizeof ip) != 0) continue;
        // By id, as the idle sweep does: a closed connection is left to its holders.
        CIOCPConnect* held = DbgQueryConnection(other->GetConnectID(), __FILE__, __LINE__);
        if (!held) continue;
        CloseConnection(held, kCauseSameAddress, 0);
        // Gives back just the reference taken by the query. With no other holder the count goes
        // from 1 to 2 at the query, to 1 in CloseConnection and to 0 here, which frees the slot.
        DbgReleaseConnection(held, __FILE__, __LINE__);
    }
}

void CIOCPSvrModel::OnConnectionRejecting(tagIPV4 ip, WORD port, DWORD cause) {
    // A silent refusal leaves no record.
    if (cause != 5 && m_pLogger) {
        char text[260];
        FormatRejectCause(cause, text, sizeof text);
        m_pLogger->AddRawIpRejectLog(ip, port, text);
    }
    // The host is told of silent refusals too; cause 5 skips the log alone.
    OnConnectionRejected(ip, port, cause);
}

// Has the shape of the callback that CreditBook::RestoreDue takes, which runs under the book's
// lock. The context must be the model's own pointer, as it is cast back unchecked. No user stands
// behind a timed restore, so fixed names fill the org and uid fields of the log.
void CIOCPSvrModel::OnRawIpRestoreAuto(void* context, tagIPV4 ip) {
    auto* model = static_cast<CIOCPSvrModel*>(context);
    if (model->m_pLogger) model->m_pLogger->AddRawIpRestoreLog(ip, "SYSTEMS", "SYSTEM");
}

void CIOCPSvrModel::OnClientIpRestoreAuto(void* context, tagIPV4 ip) {
    auto* model = static_cast<CIOCPSvrModel*>(context);
    if (model->m_pLogger) model->m_pLogger->AddClientIpRestoreLog(ip, "SYSTEMS", "SYSTEM");
}

void CIOCPSvrModel::OnClientMacRestoreAuto(void* context, tagMAC mac) {
    auto* model = static_cast<CIOCPSvrModel*>(context);
    if (model->m_pLogger) model->m_pLogger->AddClientMacRestoreLog(mac, "SYSTEMS", "SYSTEM");
}
