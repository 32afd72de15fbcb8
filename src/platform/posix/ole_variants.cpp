// VARIANT ownership and COM's start-up calls.

#include <cstring>

#include "pavlet/platform/variant_conversion.h"

void VariantInit(VARIANT* value) {
    std::memset(static_cast<void*>(value), 0, sizeof *value);
}

HRESULT VariantClear(VARIANT* value) {
    if (!value) return E_INVALIDARG;
    if (value->vt == VT_BSTR) {
        SysFreeString(value->bstrVal);
    } else if ((value->vt & VT_ARRAY) && !(value->vt & VT_BYREF)) {
        SafeArrayDestroy(value->parray);
    }
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* target, VARIANT* source) {
    if (!target || !source) return E_INVALIDARG;
    if (target == source) return S_OK;
    VARIANT copy;
    std::memcpy(static_cast<void*>(&copy), source, sizeof copy);
    if (source->vt == VT_BSTR && source->bstrVal) {
        copy.bstrVal =
            SysAllocStringByteLen(reinterpret_cast<const char*>(source->bstrVal), SysStringByteLen(source->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((source->vt & VT_ARRAY) && !(source->vt & VT_BYREF)) {
        const HRESULT result = SafeArrayCopy(source->parray, &copy.parray);
        if (FAILED(result)) return result;
    }
    VariantClear(target);
    std::memcpy(static_cast<void*>(target), &copy, sizeof copy);
    return S_OK;
}

namespace {
thread_local int tInitialisations = 0;
}

HRESULT CoInitialize(void*) {
    return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void*, DWORD) {
    return tInitialisations++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (tInitialisations > 0) --tInitialisations;
}
