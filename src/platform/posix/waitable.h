#pragma once

// Objects that a thread can wait for: events and threads. All their states share one lock, so that a wait on several
// objects sees them at one moment and can take an auto-reset event's signal together with the others.

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/posix/handles.h"

namespace pavlet::posix {

struct Waiter {
    std::condition_variable wakeUp;
};

class Waitable : public KernelObject {
public:
    explicit Waitable(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}

    // The lock behind every waitable object's state.
    static std::mutex& StateLock();

    void Signal();                                    // needs StateLock
    void Reset() { m_signalled = false; }             // needs StateLock
    bool IsSignalled() const { return m_signalled; }  // needs StateLock
    // Takes the signal that a wait has seen; an auto-reset object becomes unsignalled. Needs StateLock.
    void Consume() {
        if (!m_manualReset) m_signalled = false;
    }

    void AddWaiter(Waiter* waiter) { m_waiters.push_back(waiter); }  // needs StateLock
    void RemoveWaiter(Waiter* waiter);                               // needs StateLock

private:
    const bool m_manualReset;
    bool m_signalled;                // guarded by StateLock
    std::vector<Waiter*> m_waiters;  // guarded by StateLock
};

}  // namespace pavlet::posix
