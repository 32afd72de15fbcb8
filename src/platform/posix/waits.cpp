/*
 * Waits on one or several objects with a timeout. A wait tries to take its signals under the
 * shared lock; if it can't, it registers a Waiter with its objects and sleeps until Signal wakes
 * it to try again. Waking promises nothing, since another thread may have consumed an auto-reset
 * signal first, so TakeSignal alone decides.
 */
#include <algorithm>
#include <chrono>

#include "platform/posix/errors.h"
#include "platform/posix/waitable.h"

namespace pavlet::posix {

std::mutex& Waitable::StateLock() {
    static auto* lock = new std::mutex;  // threads may still signal while static objects are destroyed
    return *lock;
}

void Waitable::Signal() {
    m_signalled = true;
    // One thread sleeps on each Waiter, so notify_one is enough.
    for (Waiter* waiter : m_waiters) waiter->wakeUp.notify_one();
}

void Waitable::RemoveWaiter(Waiter* waiter) {
    // Removes one entry, which must exist; an object listed twice in a wait is added twice and
    // removed twice.
    m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), waiter));
}

namespace {

using Objects = std::vector<std::shared_ptr<Waitable>>;

// WAIT_OBJECT_0 plus the index of the object that ends the wait, or WAIT_TIMEOUT while none does yet. Needs StateLock.
DWORD TakeSignal(const Objects& objects, bool waitAll) {
    if (waitAll) {
        // Nothing is consumed until all are signalled, so a failed attempt takes no signal away
        // from other waits.
        for (const auto& object : objects) {
            if (!object->IsSignalled()) return WAIT_TIMEOUT;
        }
        for (const auto& object : objects) object->Consume();
        return WAIT_OBJECT_0;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignalled()) {
            objects[i]->Consume();
            return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        }
    }
    return WAIT_TIMEOUT;
}

DWORD Wait(const Objects& objects, bool waitAll, DWORD milliseconds) {
    // Taken before the lock, so that time spent waiting for the lock counts too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock guard(Waitable::StateLock());
    DWORD result = TakeSignal(objects, waitAll);
    if (result != WAIT_TIMEOUT || milliseconds == 0) return result;

    Waiter waiter;
    // The lock has been held since the first attempt, so no signal can slip in before the waiter
    // is registered.
    for (const auto& object : objects) object->AddWaiter(&waiter);
    while ((result = TakeSignal(objects, waitAll)) == WAIT_TIMEOUT) {
        if (milliseconds == INFINITE) {
            waiter.wakeUp.wait(guard);
        } else if (waiter.wakeUp.wait_until(guard, deadline) == std::cv_status::timeout) {
            // A signal may have come while the lock was being taken back after the timeout.
            result = TakeSignal(objects, waitAll);
            break;
        }
    }
    // The waiter lives on this stack, so no object may keep a pointer to it after the return.
    for (const auto& object : objects) object->RemoveWaiter(&waiter);
    return result;
}

}  // namespace
}  // namespace pavlet::posix

using pavlet::posix::Waitable;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto object = pavlet::posix::FromHandle<Waitable>(handle);
    if (!object) return WAIT_FAILED;
    return pavlet::posix::Wait({std::move(object)}, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    pavlet::posix::Objects objects;
    for (DWORD i = 0; i < count; ++i) {
        // These references keep the objects alive even if a handle is closed during the wait.
        objects.push_back(pavlet::posix::FromHandle<Waitable>(handles[i]));
        if (!objects.back()) return WAIT_FAILED;
        // Waiting for all of one object twice could never be satisfied by an auto-reset event.
        if (waitAll && std::count(objects.begin(), objects.end() - 1, objects.back())) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
    }
    return pavlet::posix::Wait(objects, waitAll != FALSE, milliseconds);
}
