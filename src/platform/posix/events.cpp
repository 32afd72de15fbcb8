#include "platform/posix/errors.h"
#include "platform/posix/waitable.h"

using pavlet::posix::Waitable;

namespace {

class Event : public Waitable {
public:
    using Waitable::Waitable;
};

}  // namespace

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL signalled, const char* name) {
    if (name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return pavlet::posix::OpenHandle(std::make_shared<Event>(manualReset != FALSE, signalled != FALSE));
}

BOOL SetEvent(HANDLE event) {
    const auto object = pavlet::posix::FromHandle<Event>(event);
    if (!object) return FALSE;
    const std::lock_guard guard(Waitable::StateLock());
    object->Signal();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    const auto object = pavlet::posix::FromHandle<Event>(event);
    if (!object) return FALSE;
    const std::lock_guard guard(Waitable::StateLock());
    object->Reset();
    return TRUE;
}
