// The raw-address book and the two client-address books over the shared credit ledger.

#include "server/credit_book.h"

using namespace pavlet;

namespace pavlet {

struct Ranges {
    int friendlyOn = 0;
    CIpRangeSet* friendly = nullptr;
    int riskyOn = 0;
    CIpRangeSet* risky = nullptr;

    bool IsFriendly(tagIPV4 ip) const { return friendlyOn && friendly && friendly->IsIpInRange(ip); }
    bool IsRisky(tagIPV4 ip) const { return riskyOn && risky && risky->IsIpInRange(ip); }
};

}  // namespace pavlet

CIpDeferBook::CIpDeferBook() : m_book(std::make_unique<CreditBook<tagIPV4, tagIPDEFERINFO>>()) {}
CIpDeferBook::~CIpDeferBook() = default;

void CIpDeferBook::SetPolicy(int policyOn, int sameLimitOn, DWORD sameLimit, DWORD defaultCredit, DWORD crisisCredit,
                             DWORD attackSilence, DWORD dangerRestore, DWORD frozenRestore) {
    const TAutoLock guard(&m_book->lock);
    m_book->policyOn = policyOn;
    m_bSameLimitOn = sameLimitOn;
    m_dwSameLimit = sameLimit;
    m_book->defaultCredit = defaultCredit;
    m_book->crisisCredit = crisisCredit;
    m_dwAttackSilence = attackSilence;
    m_book->dangerRestore = dangerRestore;
    m_book->frozenRestore = frozenRestore;
}

void CIpDeferBook::SetFriendlyIpAndRiskyIp(int friendlyOn, CIpRangeSet* friendly, int riskyOn, CIpRangeSet* risky) {
    m_ranges = std::make_shared<Ranges>(Ranges{friendlyOn, friendly, riskyOn, risky});
}

int CIpDeferBook::ReferIP(tagIPV4 ip) {
    const Ranges ranges = m_ranges ? *m_ranges : Ranges{};
    const TAutoLock guard(&m_book->lock);
    tagIPDEFERINFO& info = m_book->FindOrCreate(ip);
    const LONGLONG now = GetNowMillis();
    if (m_book->policyOn && !ranges.IsFriendly(ip)) {
        if (ranges.IsRisky(ip)) return 1;
        int verdict = 0;
        if (m_bSameLimitOn && info.m_dwCurConnect >= m_dwSameLimit)
            verdict = 2;
        else if (info.m_dwCredit <= m_book->crisisCredit)
            verdict = 3;
        if (verdict) {
            const LONGLONG previous = info.m_tmLastPenalty;
            ++info.m_dwPenaltyCount;
            info.m_tmLastRefer = info.m_tmLastPenalty = now;
            return now < previous + LONGLONG{m_dwAttackSilence} * 1000 ? 4 : verdict;
        }
    }
    ++info.m_dwTotalConnect;
    ++info.m_dwCurConnect;
    info.m_tmLastRefer = now;
    return 0;
}

int CIpDeferBook::RemoveRefer(tagIPV4 ip) {
    const TAutoLock guard(&m_book->lock);
    tagIPDEFERINFO* info = m_book->Find(ip);
    if (!info) return 0;
    if (info->m_dwCurConnect > 0) --info->m_dwCurConnect;
    return 1;
}

int CIpDeferBook::ReduceCredit(tagIPV4 ip, DWORD amount, const char* org, const char* uid) {
    const Ranges ranges = m_ranges ? *m_ranges : Ranges{};
    if (m_book->policyOn && ranges.IsFriendly(ip)) return 1;
    if (m_book->policyOn && ranges.IsRisky(ip)) return 0;
    if (amount == 0) return 1;
    const TAutoLock guard(&m_book->lock);
    tagIPDEFERINFO* info = m_book->Find(ip);
    return info ? m_book->Cut(ip, *info, amount, org, uid) : 0;
}

int CIpDeferBook::ChangeCredit(tagIPV4 ip, DWORD credit, const char* org, const char* uid) {
    const TAutoLock guard(&m_book->lock);
    tagIPDEFERINFO& info = m_book->FindOrCreate(ip);
    if (!m_book->Change(ip, info, credit, org, uid)) return 0;
    if (info.m_dwCurConnect == 0 && credit == m_book->defaultCredit) m_book->Remove(ip);
    return 1;
}

int CIpDeferBook::RestoreCredit(tagIPV4 ip) {
    const TAutoLock guard(&m_book->lock);
    tagIPDEFERINFO* info = m_book->Find(ip);
    if (!info || info->m_dwCredit == m_book->defaultCredit) return 0;
    m_book->Restore(ip, *info);
    if (info->m_dwCurConnect == 0) m_book->Remove(ip);
    return 1;
}

int CIpDeferBook::RestoreCredits(void (*callback)(void*, tagIPV4), void* context) {
    const TAutoLock guard(&m_book->lock);
    m_book->RestoreDue(callback, context, [](const tagIPDEFERINFO& info) { return info.m_dwCurConnect != 0; });
    return 1;
}

int CIpDeferBook::RemoveIdleRecord(LONGLONG idleMs) {
    const TAutoLock guard(&m_book->lock);
    const LONGLONG limit = GetNowMillis() - idleMs;
    const DWORD credit = m_book->defaultCredit;
    m_book->RemoveIf([&](const tagIPDEFERINFO& info) {
        return info.m_dwCurConnect == 0 && info.m_tmLastRefer < limit && info.m_dwCredit == credit;
    });
    return 1;
}

int CIpDeferBook::IsFrozen(tagIPV4 ip) {
    const Ranges ranges = m_ranges ? *m_ranges : Ranges{};
    if (!m_book->policyOn || ranges.IsFriendly(ip)) return 0;
    if (ranges.IsRisky(ip)) return 1;
    const TAutoLock guard(&m_book->lock);
    return m_book->IsFrozenKey(ip) ? 1 : 0;
}

int CIpDeferBook::FindIpDeferInfo(tagIPV4 ip, tagIPDEFERINFO* info) {
    const TAutoLock guard(&m_book->lock);
    const tagIPDEFERINFO* found = m_book->Find(ip);
    *info = found ? *found : tagIPDEFERINFO{};
    return found ? 1 : 0;
}

void CIpDeferBook::LockList() {
    EnterCriticalSection(&m_book->lock);
}
void CIpDeferBook::UnlockList() {
    LeaveCriticalSection(&m_book->lock);
}
POSITION CIpDeferBook::GetFirstIpPosition() {
    return m_book->First();
}
POSITION CIpDeferBook::GetNextIp(POSITION position, tagIPV4* ip, tagIPDEFERINFO* info) {
    return m_book->Next(position, ip, info);
}
int CIpDeferBook::Import(const char*) {
    return 1;
}
int CIpDeferBook::Export(const char*) {
    return 1;
}

// The client-address books share everything but their key and the ranges.
namespace {

template <class Book, class Key, class Info>
int Reduce(Book& book, const Key& key, DWORD amount, const char* org, const char* uid) {
    if (amount == 0) return 1;
    const TAutoLock guard(&book.lock);
    return book.Cut(key, book.FindOrCreate(key), amount, org, uid);
}

template <class Book, class Key>
int Restore(Book& book, const Key& key) {
    const TAutoLock guard(&book.lock);
    auto* info = book.Find(key);
    if (!info || info->m_dwCredit == book.defaultCredit) return 0;
    book.Restore(key, *info);
    return 1;
}

template <class Book>
void Sweep(Book& book, LONGLONG idleMs) {
    const TAutoLock guard(&book.lock);
    const LONGLONG limit = GetNowMillis() - idleMs;
    const DWORD credit = book.defaultCredit;
    book.RemoveIf([&](const auto& info) { return info.m_tmLastRegister < limit && info.m_dwCredit == credit; });
}

template <class Book, class Key>
void Register(Book& book, const Key& key) {
    const TAutoLock guard(&book.lock);
    book.FindOrCreate(key).m_tmLastRegister = GetNowMillis();
}

template <class Book, class Key, class Info>
int FindInfo(Book& book, const Key& key, Info* info) {
    const TAutoLock guard(&book.lock);
    const Info* found = book.Find(key);
    *info = found ? *found : Info{};
    return found ? 1 : 0;
}

template <class Book>
void SetBookPolicy(Book& book, int policyOn, DWORD defaultCredit, DWORD crisisCredit, DWORD dangerRestore,
                   DWORD frozenRestore) {
    const TAutoLock guard(&book.lock);
    book.policyOn = policyOn;
    book.defaultCredit = defaultCredit;
    book.crisisCredit = crisisCredit;
    book.dangerRestore = dangerRestore;
    book.frozenRestore = frozenRestore;
}

}  // namespace

CIpAddrBook::CIpAddrBook() : m_book(std::make_unique<CreditBook<tagIPV4, tagIPINFO>>()) {}
CIpAddrBook::~CIpAddrBook() = default;

void CIpAddrBook::SetPolicy(int policyOn, DWORD defaultCredit, DWORD crisisCredit, DWORD dangerRestore,
                            DWORD frozenRestore) {
    SetBookPolicy(*m_book, policyOn, defaultCredit, crisisCredit, dangerRestore, frozenRestore);
}
void CIpAddrBook::SetFriendlyIpAndRiskyIp(int friendlyOn, CIpRangeSet* friendly, int riskyOn, CIpRangeSet* risky) {
    m_ranges = std::make_shared<Ranges>(Ranges{friendlyOn, friendly, riskyOn, risky});
}
int CIpAddrBook::RegisterIp(tagIPV4 ip) {
    Register(*m_book, ip);
    return 1;
}
int CIpAddrBook::ReduceCredit(tagIPV4 ip, DWORD amount, const char* org, const char* uid) {
    const Ranges ranges = m_ranges ? *m_ranges : Ranges{};
    if (m_book->policyOn && ranges.IsFriendly(ip)) return 1;
    if (m_book->policyOn && ranges.IsRisky(ip)) return 0;
    return Reduce<CreditBook<tagIPV4, tagIPINFO>, tagIPV4, tagIPINFO>(*m_book, ip, amount, org, uid);
}
int CIpAddrBook::ChangeCredit(tagIPV4 ip, DWORD credit, const char* org, const char* uid) {
    const TAutoLock guard(&m_book->lock);
    return m_book->Change(ip, m_book->FindOrCreate(ip), credit, org, uid);
}
int CIpAddrBook::RestoreCredit(tagIPV4 ip) {
    return Restore(*m_book, ip);
}
int CIpAddrBook::RestoreCredits(void (*callback)(void*, tagIPV4), void* context) {
    const TAutoLock guard(&m_book->lock);
    m_book->RestoreDue(callback, context, [](const tagIPINFO&) { return true; });
    return 1;
}
int CIpAddrBook::RemoveIdleRecord(LONGLONG idleMs) {
    Sweep(*m_book, idleMs);
    return 1;
}
int CIpAddrBook::IsFrozen(tagIPV4 ip) {
    const Ranges ranges = m_ranges ? *m_ranges : Ranges{};
    if (!m_book->policyOn || ranges.IsFriendly(ip)) return 0;
    if (ranges.IsRisky(ip)) return 1;
    const TAutoLock guard(&m_book->lock);
    return m_book->IsFrozenKey(ip) ? 1 : 0;
}
int CIpAddrBook::FindIpInfo(tagIPV4 ip, tagIPINFO* info) {
    return FindInfo(*m_book, ip, info);
}
void CIpAddrBook::LockList() {
    EnterCriticalSection(&m_book->lock);
}
void CIpAddrBook::UnlockList() {
    LeaveCriticalSection(&m_book->lock);
}
POSITION CIpAddrBook::GetFirstIpPosition() {
    return m_book->First();
}
POSITION CIpAddrBook::GetNextIp(POSITION position, tagIPV4* ip, tagIPINFO* info) {
    return m_book->Next(position, ip, info);
}

CMacAddrBook::CMacAddrBook() : m_book(std::make_unique<CreditBook<tagMAC, tagMACINFO>>()) {}
CMacAddrBook::~CMacAddrBook() = default;

void CMacAddrBook::SetPolicy(int policyOn, DWORD defaultCredit, DWORD crisisCredit, DWORD dangerRestore,
                             DWORD frozenRestore) {
    SetBookPolicy(*m_book, policyOn, defaultCredit, crisisCredit, dangerRestore, frozenRestore);
}
int CMacAddrBook::RegisterMac(tagMAC mac) {
    Register(*m_book, mac);
    return 1;
}
int CMacAddrBook::ReduceCredit(tagMAC mac, DWORD amount, const char* org, const char* uid) {
    return Reduce<CreditBook<tagMAC, tagMACINFO>, tagMAC, tagMACINFO>(*m_book, mac, amount, org, uid);
}
int CMacAddrBook::ChangeCredit(tagMAC mac, DWORD credit, const char* org, const char* uid) {
    const TAutoLock guard(&m_book->lock);
    return m_book->Change(mac, m_book->FindOrCreate(mac), credit, org, uid);
}
int CMacAddrBook::RestoreCredit(tagMAC mac) {
    return Restore(*m_book, mac);
}
int CMacAddrBook::RestoreCredits(void (*callback)(void*, tagMAC), void* context) {
    const TAutoLock guard(&m_book->lock);
    m_book->RestoreDue(callback, context, [](const tagMACINFO&) { return true; });
    return 1;
}
int CMacAddrBook::RemoveIdleRecord(LONGLONG idleMs) {
    Sweep(*m_book, idleMs);
    return 1;
}
int CMacAddrBook::IsFrozen(tagMAC mac) {
    const TAutoLock guard(&m_book->lock);
    return m_book->IsFrozenKey(mac) ? 1 : 0;
}
int CMacAddrBook::FindMacInfo(tagMAC mac, tagMACINFO* info) {
    return FindInfo(*m_book, mac, info);
}
void CMacAddrBook::LockList() {
    EnterCriticalSection(&m_book->lock);
}
void CMacAddrBook::UnlockList() {
    LeaveCriticalSection(&m_book->lock);
}
POSITION CMacAddrBook::GetFirstMacPosition() {
    return m_book->First();
}
POSITION CMacAddrBook::GetNextMac(POSITION position, tagMAC* mac, tagMACINFO* info) {
    return m_book->Next(position, mac, info);
}

namespace {
template <class Book, class Key, class Info>
int GetRecord(Book& book, const Key& key, Info* info, int create) {
    const Info* found = create ? &book.FindOrCreate(key) : book.Find(key);
    if (found && info) *info = *found;
    return found ? 1 : 0;
}
template <class Book, class Key, class Info>
void SetRecord(Book& book, const Key& key, const Info& info) {
    book.FindOrCreate(key) = info;
}
}  // namespace

int CIpDeferBook::GetIpDeferInfo(tagIPV4 ip, tagIPDEFERINFO* info, int create) {
    return GetRecord(*m_book, ip, info, create);
}
void CIpDeferBook::SetIpDeferInfo(tagIPV4 ip, const tagIPDEFERINFO& info) {
    SetRecord(*m_book, ip, info);
}
void CIpDeferBook::RemoveIpDeferInfo(tagIPV4 ip) {
    m_book->Remove(ip);
}
int CIpAddrBook::GetIpInfo(tagIPV4 ip, tagIPINFO* info, int create) {
    return GetRecord(*m_book, ip, info, create);
}
void CIpAddrBook::SetIpInfo(tagIPV4 ip, const tagIPINFO& info) {
    SetRecord(*m_book, ip, info);
}
void CIpAddrBook::RemoveIpInfo(tagIPV4 ip) {
    m_book->Remove(ip);
}
int CMacAddrBook::GetMacInfo(tagMAC mac, tagMACINFO* info, int create) {
    return GetRecord(*m_book, mac, info, create);
}
void CMacAddrBook::SetMacInfo(tagMAC mac, const tagMACINFO& info) {
    SetRecord(*m_book, mac, info);
}
void CMacAddrBook::RemoveMacInfo(tagMAC mac) {
    m_book->Remove(mac);
}
