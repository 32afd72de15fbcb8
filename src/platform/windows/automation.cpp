// Late-bound automation calls through IDispatch.

#include "pavlet/platform/automation.h"

#include "pavlet/platform/encoding.h"

namespace pavlet {
namespace {

IDispatch* Dispatch(void* object) {
    return static_cast<IDispatch*>(object);
}

}  // namespace

AutomationObject::~AutomationObject() {
    if (m_object) Dispatch(m_object)->Release();
}

AutomationObject::AutomationObject(AutomationObject&& other) noexcept : m_object(other.m_object) {
    other.m_object = nullptr;
}

AutomationObject& AutomationObject::operator=(AutomationObject&& other) noexcept {
    if (this != &other) {
        if (m_object) Dispatch(m_object)->Release();
        m_object = other.m_object;
        other.m_object = nullptr;
    }
    return *this;
}

HRESULT AutomationObject::Create(const char* progId, AutomationObject* object) {
    CLSID type;
    const WideString id = ToWide(progId);
    HRESULT result = CLSIDFromProgID(id.c_str(), &type);
    if (FAILED(result)) return result;
    IDispatch* created = nullptr;
    result = CoCreateInstance(type, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&created));
    if (FAILED(result)) return result;
    *object = AutomationObject();
    object->m_object = created;
    return S_OK;
}

AutomationObject AutomationObject::Of(const _variant_t& value) {
    if (value.vt != VT_DISPATCH || !value.pdispVal) _com_issue_error(DISP_E_TYPEMISMATCH);
    AutomationObject object;
    value.pdispVal->AddRef();
    object.m_object = value.pdispVal;
    return object;
}

_variant_t AutomationObject::Call(const char* method, const std::vector<_variant_t>& arguments) {
    return Invoke(method, DISPATCH_METHOD, arguments);
}

_variant_t AutomationObject::Get(const char* property, const std::vector<_variant_t>& arguments) {
    return Invoke(property, DISPATCH_PROPERTYGET, arguments);
}

void AutomationObject::Put(const char* property, const _variant_t& value) {
    Invoke(property, DISPATCH_PROPERTYPUT, {value});
}

_variant_t AutomationObject::AsValue() const {
    _variant_t value;
    if (m_object) {
        Dispatch(m_object)->AddRef();
        value.vt = VT_DISPATCH;
        value.pdispVal = Dispatch(m_object);
    }
    return value;
}

_variant_t AutomationObject::Invoke(const char* name, WORD kind, const std::vector<_variant_t>& arguments) {
    if (!m_object) _com_issue_error(E_POINTER);
    WideString wide = ToWide(name);
    LPOLESTR names[] = {&wide[0]};
    DISPID member = 0;
    HRESULT result = Dispatch(m_object)->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member);
    if (FAILED(result)) _com_issue_error(result);
    // Arguments go in reverse order; a property put names its value.
    std::vector<VARIANT> values(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) values[arguments.size() - 1 - i] = arguments[i];
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{values.data(), kind == DISPATCH_PROPERTYPUT ? &named : nullptr,
                          static_cast<UINT>(values.size()), kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    _variant_t returned;
    EXCEPINFO failure{};
    result = Dispatch(m_object)->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, kind, &parameters,
                                        kind == DISPATCH_PROPERTYPUT ? nullptr : &returned, &failure, nullptr);
    if (FAILED(result)) {
        const _bstr_t description(failure.bstrDescription ? failure.bstrDescription : L"");
        const _bstr_t source(failure.bstrSource ? failure.bstrSource : L"");
        const HRESULT code = result == DISP_E_EXCEPTION && failure.scode ? failure.scode : result;
        SysFreeString(failure.bstrDescription);
        SysFreeString(failure.bstrSource);
        SysFreeString(failure.bstrHelpFile);
        throw _com_error(code, description, source);
    }
    return returned;
}

HRESULT CallAutomation(const char* progId, const char* method, const std::vector<std::string>& arguments) {
    AutomationObject object;
    HRESULT result = AutomationObject::Create(progId, &object);
    if (FAILED(result)) return result;
    std::vector<_variant_t> values;
    for (const std::string& argument : arguments) values.emplace_back(argument.c_str());
    try {
        object.Call(method, values);
        return S_OK;
    } catch (const _com_error& error) {
        return error.Error();
    }
}

}  // namespace pavlet
