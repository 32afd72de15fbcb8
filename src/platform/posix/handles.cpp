#include "platform/posix/handles.h"

#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/posix/errors.h"

namespace pavlet::posix {
namespace {

// A handle carries its slot and the slot's generation, so that a closed handle never names the slot's next object.
constexpr unsigned kIndexBits = 20;
constexpr size_t kCapacity = size_t{1} << kIndexBits;

struct Slot {
    std::shared_ptr<KernelObject> object;
    uintptr_t generation = 1;
};

class HandleTable {
public:
    HANDLE Open(std::shared_ptr<KernelObject> object) {
        const std::unique_lock guard(m_lock);
        size_t index;
        if (!m_free.empty()) {
            index = m_free.back();
            m_free.pop_back();
        } else if (m_slots.size() < kCapacity - 1) {
            m_slots.emplace_back();
            index = m_slots.size();  // slot 0 is never used, so no handle is null
        } else {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        Slot& slot = m_slots[index - 1];
        slot.object = std::move(object);
        return ToHandle(index, slot.generation);
    }

    std::shared_ptr<KernelObject> Find(HANDLE handle) const {
        const std::shared_lock guard(m_lock);
        const Slot* slot = SlotOf(handle);
        return slot ? slot->object : nullptr;
    }

    std::shared_ptr<KernelObject> Close(HANDLE handle) {
        const std::unique_lock guard(m_lock);
        Slot* slot = const_cast<Slot*>(SlotOf(handle));
        if (!slot) return nullptr;
        std::shared_ptr<KernelObject> object = std::move(slot->object);
        slot->object.reset();
        ++slot->generation;
        m_free.push_back(static_cast<size_t>(slot - m_slots.data()) + 1);
        return object;
    }

private:
    // Handles are multiples of 4, as they are on Windows, and never INVALID_HANDLE_VALUE.
    static HANDLE ToHandle(size_t index, uintptr_t generation) {
        return reinterpret_cast<HANDLE>((generation << kIndexBits | index) << 2);
    }

    const Slot* SlotOf(HANDLE handle) const {
        const auto value = reinterpret_cast<uintptr_t>(handle);
        if (value & 3) return nullptr;
        const size_t index = (value >> 2) & (kCapacity - 1);
        if (index == 0 || index > m_slots.size()) return nullptr;
        const Slot& slot = m_slots[index - 1];
        const uintptr_t generation = value >> (kIndexBits + 2);
        const uintptr_t kept = slot.generation & (~uintptr_t{0} >> (kIndexBits + 2));
        return slot.object && generation == kept ? &slot : nullptr;
    }

    mutable std::shared_mutex m_lock;
    std::vector<Slot> m_slots;   // guarded by m_lock
    std::vector<size_t> m_free;  // guarded by m_lock
};

HandleTable& Table() {
    static auto* table = new HandleTable;  // outlives every static destructor that may still close a handle
    return *table;
}

}  // namespace

HANDLE OpenHandle(std::shared_ptr<KernelObject> object) {
    return Table().Open(std::move(object));
}

std::shared_ptr<KernelObject> FindKernelObject(HANDLE handle) {
    return Table().Find(handle);
}

}  // namespace pavlet::posix

BOOL CloseHandle(HANDLE handle) {
    const std::shared_ptr<pavlet::posix::KernelObject> object = pavlet::posix::Table().Close(handle);
    if (!object) return pavlet::posix::Fail(ERROR_INVALID_HANDLE);
    object->OnHandleClosed();
    return TRUE;
}
