#pragma once

#include "pavlet/foundation/diagnostics.h"

// A critical section that initialises and deletes itself.
class TCriticalSection : public CRITICAL_SECTION {
public:
    TCriticalSection() { InitializeCriticalSection(this); }
    ~TCriticalSection() { DeleteCriticalSection(this); }
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;
};

// Holds a critical section until the end of its scope. A null section means no locking; a pointer into the first
// 64 KB (a member of a null object) is reported and then treated as null. A guard holds at most one section and
// belongs to the thread that made it; nesting is done with several guards.
class TAutoLock {
public:
    explicit TAutoLock(CRITICAL_SECTION* section) {
        const auto address = reinterpret_cast<UINT_PTR>(section);
        if (PAV_VERIFY(address == 0 || address >= kLowestAddress, "HIWORD(m_pLock)!=0")) Lock(section);
    }
    virtual ~TAutoLock() { Unlock(); }
    TAutoLock(const TAutoLock&) = delete;
    TAutoLock& operator=(const TAutoLock&) = delete;

    // Stores and enters a section (null: none). The guard must hold none, after construction with null or Unlock.
    void Lock(CRITICAL_SECTION* section) {
        m_pLock = section;
        if (m_pLock) EnterCriticalSection(m_pLock);
    }

    // Leaves the section early and forgets it.
    void Unlock() {
        if (m_pLock) LeaveCriticalSection(m_pLock);
        m_pLock = nullptr;
    }

protected:
    CRITICAL_SECTION* m_pLock = nullptr;

private:
    // Anything lower is a member of a null object.
    static constexpr UINT_PTR kLowestAddress = 0x10000;
};
