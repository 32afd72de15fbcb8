// There are no automation objects here: nothing can be created, so no call is ever made.

#include "pavlet/platform/automation.h"

namespace pavlet {

AutomationObject::~AutomationObject() = default;
AutomationObject::AutomationObject(AutomationObject&& other) noexcept : m_object(other.m_object) {
    other.m_object = nullptr;
}
AutomationObject& AutomationObject::operator=(AutomationObject&& other) noexcept {
    m_object = other.m_object;
    other.m_object = nullptr;
    return *this;
}

HRESULT AutomationObject::Create(const char*, AutomationObject*) {
    return REGDB_E_CLASSNOTREG;
}

AutomationObject AutomationObject::Of(const _variant_t&) {
    _com_issue_error(DISP_E_TYPEMISMATCH);
}

_variant_t AutomationObject::Call(const char* method, const std::vector<_variant_t>& arguments) {
    return Invoke(method, 1, arguments);
}
_variant_t AutomationObject::Get(const char* property, const std::vector<_variant_t>& arguments) {
    return Invoke(property, 2, arguments);
}
void AutomationObject::Put(const char* property, const _variant_t& value) {
    Invoke(property, 4, {value});
}
_variant_t AutomationObject::AsValue() const {
    return _variant_t();
}
_variant_t AutomationObject::Invoke(const char*, WORD, const std::vector<_variant_t>&) {
    _com_issue_error(E_POINTER);
}

HRESULT CallAutomation(const char*, const char*, const std::vector<std::string>&) {
    return REGDB_E_CLASSNOTREG;
}

}  // namespace pavlet
