#pragma once

// The credit ledger behind the three books: records in a list that hosts walk, found through an index, with the
// danger and frozen sets. The book's own lock guards all of it; callbacks run under it.

#include <unordered_map>
#include <unordered_set>

#include "server/internals.h"

namespace pavlet {

enum : DWORD { kStateNormal = 0, kStateDanger = 1, kStateFrozen = 2 };

template <class Key, class Info>
class CreditBook {
public:
    struct Entry {
        Key key;
        Info info;
    };

    CreditBook() : m_records(128) {}

    // Policy values.
    int policyOn = 0;
    DWORD defaultCredit = 0;
    DWORD crisisCredit = 0;
    DWORD dangerRestore = 300;
    DWORD frozenRestore = 600;

    TCriticalSection lock;

    Info* Find(const Key& key) {
        const auto found = m_index.find(Code(key));
        return found == m_index.end() ? nullptr : &m_records.GetAt(found->second).info;
    }

    Info& FindOrCreate(const Key& key) {
        if (Info* info = Find(key)) return *info;
        Entry entry{};
        entry.key = key;
        entry.info.m_dwCredit = defaultCredit;
        const POSITION position = m_records.AddTail(entry);
        m_index[Code(key)] = position;
        return m_records.GetAt(position).info;
    }

    // The key is taken by value: it may be the record's own, and the record goes (with the list's memory, when it was
    // the last one) before the sets are told.
    void Remove(const Key key) {
        const ULONGLONG code = Code(key);
        const auto found = m_index.find(code);
        if (found == m_index.end()) return;
        m_records.RemoveAt(found->second);
        m_index.erase(found);
        m_danger.erase(code);
        m_frozen.erase(code);
    }

    // Lowers the credit; 1 while it stays above the crisis credit (danger), 0 once frozen.
    int Cut(const Key& key, Info& info, DWORD amount, const char* org, const char* uid) {
        const LONGLONG now = GetNowMillis();
        info.m_dwCredit = info.m_dwCredit > amount ? info.m_dwCredit - amount : 0;
        if (info.m_dwCredit > crisisCredit) {
            Enter(info, kStateDanger, now, org, uid);
        } else {
            Enter(info, kStateFrozen, now, org, uid);
            info.m_tmLastPenalty = now;
            ++info.m_dwPenaltyCount;
        }
        Place(key, info.m_dwState);
        return info.m_dwState == kStateDanger ? 1 : 0;
    }

    // Sets the credit and the state it means; 1 when it is above the crisis credit.
    int Change(const Key& key, Info& info, DWORD credit, const char* org, const char* uid) {
        info.m_dwCredit = credit;
        const LONGLONG now = GetNowMillis();
        if (credit >= defaultCredit)
            info.m_dwState = kStateNormal;
        else
            Enter(info, credit > crisisCredit ? kStateDanger : kStateFrozen, now, org, uid);
        Place(key, info.m_dwState);
        return credit > crisisCredit ? 1 : 0;
    }

    void Restore(const Key& key, Info& info) {
        info.m_dwCredit = defaultCredit;
        info.m_dwState = kStateNormal;
        Place(key, kStateNormal);
    }

    // Restores what stayed long enough in its state; removes a restored record when keep says no.
    template <class Keep>
    void RestoreDue(void (*callback)(void*, Key), void* context, Keep keep) {
        const LONGLONG now = GetNowMillis();
        for (const bool frozen : {false, true}) {
            const LONGLONG limit = now - LONGLONG{frozen ? frozenRestore : dangerRestore} * 1000;
            const std::unordered_set<ULONGLONG> due = frozen ? m_frozen : m_danger;
            for (const ULONGLONG code : due) {
                const auto found = m_index.find(code);
                if (found == m_index.end()) continue;
                Entry& entry = m_records.GetAt(found->second);
                if ((frozen ? entry.info.m_tmFrozen : entry.info.m_tmDanger) >= limit) continue;
                const Key key = entry.key;
                Restore(key, entry.info);
                if (callback) callback(context, key);
                if (!keep(entry.info)) Remove(key);
            }
        }
    }

    template <class Idle>
    void RemoveIf(Idle idle) {
        for (POSITION position = m_records.GetHeadPosition(); position;) {
            const Entry& entry = m_records.GetNext(position);
            if (idle(entry.info)) Remove(entry.key);
        }
    }

    bool IsFrozenKey(const Key& key) const { return m_frozen.count(Code(key)) != 0; }

    POSITION First() const { return m_records.GetHeadPosition(); }
    POSITION Next(POSITION position, Key* key, Info* info) {
        const Entry& entry = m_records.GetNext(position);
        if (key) *key = entry.key;
        if (info) *info = entry.info;
        return position;
    }

private:
    static ULONGLONG Code(const Key& key) {
        ULONGLONG code = 0;
        std::memcpy(&code, &key, sizeof key);
        return code;
    }

    // Times and texts change only when the state does.
    static void Enter(Info& info, DWORD state, LONGLONG now, const char* org, const char* uid) {
        if (info.m_dwState == state) return;
        (state == kStateDanger ? info.m_tmDanger : info.m_tmFrozen) = now;
        CopyBounded(info.m_szUOrg, org);
        CopyBounded(info.m_szUID, uid);
        info.m_dwState = state;
    }

    void Place(const Key& key, DWORD state) {
        const ULONGLONG code = Code(key);
        if (state == kStateDanger)
            m_danger.insert(code);
        else
            m_danger.erase(code);
        if (state == kStateFrozen)
            m_frozen.insert(code);
        else
            m_frozen.erase(code);
    }

    TList<Entry, const Entry&> m_records;
    std::unordered_map<ULONGLONG, POSITION> m_index;
    std::unordered_set<ULONGLONG> m_danger;
    std::unordered_set<ULONGLONG> m_frozen;
};

}  // namespace pavlet
