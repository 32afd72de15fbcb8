#pragma once

// Range sets and credit books of the server's defence. Each object locks itself; any thread may call it.
//
// The server takes a book's lock inside its connection-table lock: an idle close cuts credit while the timer holds
// that lock. So between LockList and UnlockList a host calls the book's own members only, never the server's (a close
// or a connection lookup there can wait on the table lock while the timer waits on the book).
//
// A credit book gives every address (or MAC) a credit that starts at the default; cuts lower it; below the default the
// entry is in danger, at or below the crisis credit it is frozen. Credits return to the default a fixed time after
// the entry entered its state. Friendly ranges are never cut or refused, risky ones always refused.

#include <memory>

#include "pavlet/foundation/auto_lock.h"
#include "pavlet/foundation/list.h"
#include "pavlet/foundation/net_address.h"

#pragma pack(push, 1)
// An inclusive range of addresses in network byte order, compared first octet first.
struct tagIPRANGE {
    tagIPV4 m_ipFrom;
    tagIPV4 m_ipTo;
};
#pragma pack(pop)

class PAVLET_API CIpRangeSet {
public:
    CIpRangeSet() : m_lstRanges(128) {}
    virtual ~CIpRangeSet() = default;

    // Inserts each range at the head, in array order; the ranges already there stay.
    void SetRange(const tagIPRANGE* ranges, int count);
    // Below 0 at the head (0), within the list after that index (index + 1), else at the end (the old count).
    int InsertRange(int index, tagIPV4 from, tagIPV4 to);
    int RemoveRange(int index);
    int IsIpInRange(tagIPV4 ip);

private:
    TCriticalSection m_lock;
    TList<tagIPRANGE, const tagIPRANGE&> m_lstRanges;  // guarded by m_lock
};

namespace pavlet {
template <class Key, class Info>
class CreditBook;
struct Ranges;
}  // namespace pavlet

// The credit book of raw peer addresses, with connection counting, a same-address limit and a silence after refusals.
class PAVLET_API CIpDeferBook {
public:
#pragma pack(push, 1)
    struct tagIPDEFERINFO {
        DWORD m_dwState;  // 0 normal, 1 danger, 2 frozen
        DWORD m_dwTotalConnect;
        DWORD m_dwCurConnect;
        LONGLONG m_tmLastRefer;
        DWORD m_dwCredit;
        LONGLONG m_tmDanger;
        LONGLONG m_tmFrozen;
        char m_szUOrg[41];
        char m_szUID[41];
        LONGLONG m_tmLastPenalty;
        DWORD m_dwPenaltyCount;
    };
#pragma pack(pop)

    CIpDeferBook();
    virtual ~CIpDeferBook();

    void SetPolicy(int policyOn, int sameLimitOn, DWORD sameLimit, DWORD defaultCredit, DWORD crisisCredit,
                   DWORD attackSilence, DWORD dangerRestore, DWORD frozenRestore);
    void SetFriendlyIpAndRiskyIp(int friendlyOn, CIpRangeSet* friendly, int riskyOn, CIpRangeSet* risky);

    // 0 accept, 1 risky, 2 same-address limit, 3 credit at or below the crisis, 4 refused again within the silence.
    int ReferIP(tagIPV4 ip);
    int RemoveRefer(tagIPV4 ip);
    int ReduceCredit(tagIPV4 ip, DWORD amount, const char* org, const char* uid);
    int ChangeCredit(tagIPV4 ip, DWORD credit, const char* org, const char* uid);
    int RestoreCredit(tagIPV4 ip);
    int RestoreCredits(void (*callback)(void* context, tagIPV4 ip), void* context);
    int RemoveIdleRecord(LONGLONG idleMs);
    int IsFrozen(tagIPV4 ip);
    int FindIpDeferInfo(tagIPV4 ip, tagIPDEFERINFO* info);

    // A host iterates between LockList and UnlockList.
    void LockList();
    void UnlockList();
    POSITION GetFirstIpPosition();
    POSITION GetNextIp(POSITION position, tagIPV4* ip, tagIPDEFERINFO* info);

    // There is no file format: both only report success.
    int Import(const char* path);
    int Export(const char* path);

protected:
    // With the book's lock held: a copy of the record (created when asked), its write-back, and its removal.
    int GetIpDeferInfo(tagIPV4 ip, tagIPDEFERINFO* info, int create);
    void SetIpDeferInfo(tagIPV4 ip, const tagIPDEFERINFO& info);
    void RemoveIpDeferInfo(tagIPV4 ip);

private:
    std::unique_ptr<pavlet::CreditBook<tagIPV4, tagIPDEFERINFO>> m_book;
    std::shared_ptr<pavlet::Ranges> m_ranges;  // set before the server starts
    int m_bSameLimitOn = 0;
    DWORD m_dwSameLimit = 0;
    DWORD m_dwAttackSilence = 60;
};

// The credit book of client-reported addresses.
class PAVLET_API CIpAddrBook {
public:
#pragma pack(push, 1)
    struct tagIPINFO {
        DWORD m_dwState;
        LONGLONG m_tmLastRegister;
        DWORD m_dwCredit;
        LONGLONG m_tmDanger;
        LONGLONG m_tmFrozen;
        char m_szUOrg[41];
        char m_szUID[41];
        LONGLONG m_tmLastPenalty;
        DWORD m_dwPenaltyCount;
    };
#pragma pack(pop)

    CIpAddrBook();
    virtual ~CIpAddrBook();

    void SetPolicy(int policyOn, DWORD defaultCredit, DWORD crisisCredit, DWORD dangerRestore, DWORD frozenRestore);
    void SetFriendlyIpAndRiskyIp(int friendlyOn, CIpRangeSet* friendly, int riskyOn, CIpRangeSet* risky);
    int RegisterIp(tagIPV4 ip);
    int ReduceCredit(tagIPV4 ip, DWORD amount, const char* org, const char* uid);
    int ChangeCredit(tagIPV4 ip, DWORD credit, const char* org, const char* uid);
    int RestoreCredit(tagIPV4 ip);
    int RestoreCredits(void (*callback)(void* context, tagIPV4 ip), void* context);
    int RemoveIdleRecord(LONGLONG idleMs);
    int IsFrozen(tagIPV4 ip);
    int FindIpInfo(tagIPV4 ip, tagIPINFO* info);
    void LockList();
    void UnlockList();
    POSITION GetFirstIpPosition();
    POSITION GetNextIp(POSITION position, tagIPV4* ip, tagIPINFO* info);

protected:
    int GetIpInfo(tagIPV4 ip, tagIPINFO* info, int create);
    void SetIpInfo(tagIPV4 ip, const tagIPINFO& info);
    void RemoveIpInfo(tagIPV4 ip);

private:
    std::unique_ptr<pavlet::CreditBook<tagIPV4, tagIPINFO>> m_book;
    std::shared_ptr<pavlet::Ranges> m_ranges;  // set before the server starts
};

// The credit book of client-reported MAC addresses; it has no ranges.
class PAVLET_API CMacAddrBook {
public:
    using tagMACINFO = CIpAddrBook::tagIPINFO;

    CMacAddrBook();
    virtual ~CMacAddrBook();

    void SetPolicy(int policyOn, DWORD defaultCredit, DWORD crisisCredit, DWORD dangerRestore, DWORD frozenRestore);
    int RegisterMac(tagMAC mac);
    int ReduceCredit(tagMAC mac, DWORD amount, const char* org, const char* uid);
    int ChangeCredit(tagMAC mac, DWORD credit, const char* org, const char* uid);
    int RestoreCredit(tagMAC mac);
    int RestoreCredits(void (*callback)(void* context, tagMAC mac), void* context);
    int RemoveIdleRecord(LONGLONG idleMs);
    int IsFrozen(tagMAC mac);
    int FindMacInfo(tagMAC mac, tagMACINFO* info);
    void LockList();
    void UnlockList();
    POSITION GetFirstMacPosition();
    POSITION GetNextMac(POSITION position, tagMAC* mac, tagMACINFO* info);

protected:
    int GetMacInfo(tagMAC mac, tagMACINFO* info, int create);
    void SetMacInfo(tagMAC mac, const tagMACINFO& info);
    void RemoveMacInfo(tagMAC mac);

private:
    std::unique_ptr<pavlet::CreditBook<tagMAC, tagMACINFO>> m_book;
};
