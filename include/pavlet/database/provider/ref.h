#pragma once

// A counted reference to a provider object: what the database wrappers keep where a COM client keeps a smart
// interface pointer. An empty reference is legal; any use of it through -> raises `_com_error` E_POINTER.

#include <memory>
#include <utility>

#include "pavlet/platform/com_support.h"

namespace pavlet::provider {

[[noreturn]] PAVLET_API void RaiseEmptyReference();

template <typename Object>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}  // NOLINT
    explicit Ref(std::shared_ptr<Object> object) : m_object(std::move(object)) {}

    Object* operator->() const {
        if (!m_object) RaiseEmptyReference();
        return m_object.get();
    }
    Object& operator*() const { return *operator->(); }
    Object* GetInterfacePtr() const { return m_object.get(); }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(std::nullptr_t) const { return m_object == nullptr; }
    bool operator!=(std::nullptr_t) const { return m_object != nullptr; }
    void Release() { m_object.reset(); }
    const std::shared_ptr<Object>& Shared() const { return m_object; }

private:
    std::shared_ptr<Object> m_object;
};

}  // namespace pavlet::provider
