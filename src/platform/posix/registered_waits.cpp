// Registered waits: each has a thread of its own that waits for the object or for the wait's end.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "pavlet/platform/sockets.h"
#include "platform/posix/errors.h"
#include "platform/posix/handles.h"

namespace pavlet::posix {
namespace {

class RegisteredWait : public KernelObject {
public:
    RegisteredWait(HANDLE object, WAITORTIMERCALLBACK callback, void* context, ULONG milliseconds, ULONG flags)
        : m_object(object),
          m_callback(callback),
          m_context(context),
          m_milliseconds(milliseconds),
          m_flags(flags),
          m_cancel(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~RegisteredWait() override {
        if (m_cancel) CloseHandle(m_cancel);
    }

    bool Start(const std::shared_ptr<RegisteredWait>& self) {
        if (!m_cancel) return false;
        std::thread([self] { self->Run(); }).detach();
        return true;
    }

    BOOL End(HANDLE completionEvent) {
        std::unique_lock guard(m_lock);
        m_cancelled = true;
        SetEvent(m_cancel);
        if (completionEvent == INVALID_HANDLE_VALUE) {
            // From its own callback the wait cannot wait for that callback.
            if (std::this_thread::get_id() == m_thread) return TRUE;
            m_changed.wait(guard, [this] { return m_ended; });
            return TRUE;
        }
        if (completionEvent) {
            if (m_ended) {
                guard.unlock();
                SetEvent(completionEvent);
            } else {
                m_completion = completionEvent;
            }
            return TRUE;
        }
        if (m_inCallback && std::this_thread::get_id() != m_thread) return Fail(ERROR_IO_PENDING);
        return TRUE;
    }

private:
    void Run() {
        {
            const std::lock_guard guard(m_lock);
            m_thread = std::this_thread::get_id();
        }
        for (;;) {
            const HANDLE handles[2] = {m_cancel, m_object};
            const DWORD result = WaitForMultipleObjects(2, handles, FALSE, m_milliseconds);
            if (result != WAIT_OBJECT_0 + 1 && result != WAIT_TIMEOUT) break;
            {
                const std::lock_guard guard(m_lock);
                if (m_cancelled) break;
                m_inCallback = true;
            }
            m_callback(m_context, result == WAIT_TIMEOUT);
            {
                const std::lock_guard guard(m_lock);
                m_inCallback = false;
            }
            if (m_flags & WT_EXECUTEONLYONCE) break;
        }
        HANDLE completion;
        {
            const std::lock_guard guard(m_lock);
            m_ended = true;
            completion = m_completion;
        }
        m_changed.notify_all();
        if (completion) SetEvent(completion);
    }

    const HANDLE m_object;
    const WAITORTIMERCALLBACK m_callback;
    void* const m_context;
    const ULONG m_milliseconds;
    const ULONG m_flags;
    const HANDLE m_cancel;  // signalled once the wait ends

    std::mutex m_lock;
    std::thread::id m_thread;  // guarded by m_lock
    std::condition_variable m_changed;
    bool m_cancelled = false;       // guarded by m_lock
    bool m_inCallback = false;      // guarded by m_lock
    bool m_ended = false;           // guarded by m_lock
    HANDLE m_completion = nullptr;  // guarded by m_lock
};

}  // namespace
}  // namespace pavlet::posix

using namespace pavlet::posix;

BOOL RegisterWaitForSingleObject(HANDLE* waitHandle, HANDLE object, WAITORTIMERCALLBACK callback, void* context,
                                 ULONG milliseconds, ULONG flags) {
    if (!waitHandle || !callback || !FindKernelObject(object)) return Fail(ERROR_INVALID_HANDLE);
    auto wait = std::make_shared<RegisteredWait>(object, callback, context, milliseconds, flags);
    const HANDLE handle = OpenHandle(wait);
    if (!handle) return FALSE;
    if (!wait->Start(wait)) {
        CloseHandle(handle);
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    *waitHandle = handle;
    return TRUE;
}

BOOL UnregisterWaitEx(HANDLE waitHandle, HANDLE completionEvent) {
    const auto wait = FromHandle<RegisteredWait>(waitHandle);
    if (!wait) return FALSE;
    CloseHandle(waitHandle);
    return wait->End(completionEvent);
}
