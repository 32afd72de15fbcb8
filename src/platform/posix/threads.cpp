/*
 * Builds Win32-style threads, recursive locks, sleeping and a tick counter on pthreads and POSIX
 * clocks. _beginthreadex opens a handle on a Thread object and hands a second reference to a
 * detached thread, where Run calls the routine and then signals the object, which ends waits on
 * the handle.
 */
#include <limits.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/posix/errors.h"
#include "platform/posix/waitable.h"

namespace pavlet::posix {
namespace {

// Thread ids are handed out in order, so that they are small, never 0 and never reused within the process.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

class Thread : public Waitable {
public:
    // Manual reset, so that the end of the thread stays signalled for later waits too.
    Thread(unsigned (*routine)(void*), void* argument, DWORD id)
        : Waitable(true, false), m_routine(routine), m_argument(argument), m_id(id) {}

    static void* Run(void* started) {
        // The thread keeps its own object alive, so that its end is signalled even after its handle was closed.
        std::shared_ptr<Thread> self(std::move(*static_cast<std::shared_ptr<Thread>*>(started)));
        // The heap copy only carried the reference through the void* argument; once the thread
        // runs, Run must free it.
        delete static_cast<std::shared_ptr<Thread>*>(started);
        t_threadId = self->m_id;
        self->m_routine(self->m_argument);
        const std::lock_guard guard(StateLock());
        self->Signal();
        return nullptr;
    }

private:
    unsigned (*const m_routine)(void*);
    void* const m_argument;
    const DWORD m_id;
};

}  // namespace
}  // namespace pavlet::posix

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive, so that the owning thread can enter again without blocking on itself.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*routine)(void*), void* argument, unsigned flags,
                         unsigned* threadId) {
    using pavlet::posix::Thread;
    if (!routine || flags != 0) return pavlet::posix::Fail(ERROR_INVALID_PARAMETER), 0;
    const DWORD id = pavlet::posix::g_nextThreadId.fetch_add(1);
    auto thread = std::make_shared<Thread>(routine, argument, id);
    HANDLE handle = pavlet::posix::OpenHandle(thread);
    if (!handle) return 0;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The thread is not joined, so it is detached to free its resources when it ends.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // pthread rejects stacks below the minimum, so a small request is raised to it; 0 keeps the
    // default size.
    if (stackSize) pthread_attr_setstacksize(&attributes, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
    auto* started = new std::shared_ptr<Thread>(std::move(thread));
    pthread_t ignored;
    const int error = pthread_create(&ignored, &attributes, &Thread::Run, started);
    pthread_attr_destroy(&attributes);
    if (error) {
        // No thread has taken the reference over, so it is released here.
        delete started;
        CloseHandle(handle);
        return pavlet::posix::Fail(error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_GEN_FAILURE), 0;
    }
    if (threadId) *threadId = id;
    return reinterpret_cast<uintptr_t>(handle);
}

DWORD GetCurrentThreadId() {
    using pavlet::posix::t_threadId;
    // 0 means that Run has set no id, as in the main thread; the shared counter keeps the new one
    // distinct.
    if (t_threadId == 0) t_threadId = pavlet::posix::g_nextThreadId.fetch_add(1);
    return t_threadId;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        // pause returns after each handled signal, hence the loop.
        for (;;) pause();
    }
    // 1500 ms become 1 s and 500,000,000 ns. An interrupted nanosleep stores the rest in left, so
    // the loop sleeps only for what remains.
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

ULONGLONG GetTickCount64() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<ULONGLONG>(now.tv_sec) * 1000 + static_cast<ULONGLONG>(now.tv_nsec) / 1000000;
}
