// Late-bound automation calls through IDispatch.

#include "pavlet/platform/automation.h"

#include "pavlet/platform/encoding.h"

namespace pavlet {
namespace {

BSTR Bstr(const std::string& ansi) {
    const WideString wide = ToWide(ansi);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace

HRESULT CallAutomation(const char* progId, const char* method, const std::vector<std::string>& arguments) {
    CLSID type;
    const WideString id = ToWide(progId);
    HRESULT result = CLSIDFromProgID(id.c_str(), &type);
    if (FAILED(result)) return result;
    IDispatch* object = nullptr;
    result = CoCreateInstance(type, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&object));
    if (FAILED(result)) return result;
    WideString name = ToWide(method);
    LPOLESTR names[] = {&name[0]};
    DISPID member = 0;
    result = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member);
    if (SUCCEEDED(result)) {
        // Arguments go in reverse order.
        std::vector<VARIANT> values(arguments.size());
        for (size_t i = 0; i < arguments.size(); ++i) {
            VARIANT& value = values[arguments.size() - 1 - i];
            VariantInit(&value);
            value.vt = VT_BSTR;
            value.bstrVal = Bstr(arguments[i]);
        }
        DISPPARAMS parameters{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
        VARIANT returned;
        VariantInit(&returned);
        result = object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &returned, nullptr,
                                nullptr);
        VariantClear(&returned);
        for (VARIANT& value : values) VariantClear(&value);
    }
    object->Release();
    return result;
}

}  // namespace pavlet
