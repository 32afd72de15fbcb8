#pragma once

// Late-bound calls on the system's automation objects, found by their programmatic id. Where the system has no such
// objects, creating one fails with REGDB_E_CLASSNOTREG.

#include <string>
#include <vector>

#include "pavlet/platform/com_support.h"

namespace pavlet {

// One automation object, or none; calls raise `_com_error`. COM must be initialised on the calling thread, which
// then owns the object.
class PAVLET_INTERNAL_API AutomationObject {
public:
    AutomationObject() = default;
    ~AutomationObject();
    AutomationObject(AutomationObject&& other) noexcept;
    AutomationObject& operator=(AutomationObject&& other) noexcept;
    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;

    static HRESULT Create(const char* progId, AutomationObject* object);
    // The object that a call returned; raises DISP_E_TYPEMISMATCH for a value that holds none.
    static AutomationObject Of(const _variant_t& value);

    explicit operator bool() const { return m_object != nullptr; }
    _variant_t Call(const char* method, const std::vector<_variant_t>& arguments = {});
    _variant_t Get(const char* property, const std::vector<_variant_t>& arguments = {});
    void Put(const char* property, const _variant_t& value);
    // A value that hands the object on to another call.
    _variant_t AsValue() const;

private:
    _variant_t Invoke(const char* name, WORD kind, const std::vector<_variant_t>& arguments);

    void* m_object = nullptr;
};

// Creates the object, calls the method with the texts as its arguments, and releases the object.
PAVLET_INTERNAL_API HRESULT CallAutomation(const char* progId, const char* method,
                                           const std::vector<std::string>& arguments);

}  // namespace pavlet
