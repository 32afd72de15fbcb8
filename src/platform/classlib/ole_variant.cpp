// COleVariant.

#include "pavlet/platform/classlib/ole_variant.h"

#include <cstring>

#include "pavlet/platform/com_support.h"
#include "pavlet/platform/variant_conversion.h"

COleVariant::COleVariant(const VARIANT& value) {
    VariantInit(this);
    pavlet::CopyVariant(this, value);
}

COleVariant::COleVariant(const COleVariant& value) : COleVariant(static_cast<const VARIANT&>(value)) {}

COleVariant::COleVariant(const char* text) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = CString(text).AllocSysString();
}

COleVariant::COleVariant(const CString& text) : COleVariant(text.GetString()) {}

COleVariant::COleVariant(BYTE value) {
    VariantInit(this);
    vt = VT_UI1;
    bVal = value;
}

COleVariant::COleVariant(short value, VARTYPE type) {
    VariantInit(this);
    vt = static_cast<VARTYPE>(type == VT_BOOL ? VT_BOOL : VT_I2);
    if (vt == VT_BOOL) {
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        iVal = value;
    }
}

COleVariant::COleVariant(LONG value, VARTYPE type) {
    VariantInit(this);
    vt = type == VT_BOOL || type == VT_ERROR ? type : static_cast<VARTYPE>(VT_I4);
    if (vt == VT_BOOL) {
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        lVal = value;
    }
}

COleVariant::COleVariant(LONGLONG value) {
    VariantInit(this);
    vt = VT_I8;
    llVal = value;
}

COleVariant::COleVariant(float value) {
    VariantInit(this);
    vt = VT_R4;
    fltVal = value;
}

COleVariant::COleVariant(double value) {
    VariantInit(this);
    vt = VT_R8;
    dblVal = value;
}

COleVariant::COleVariant(const COleCurrency& value) {
    VariantInit(this);
    vt = VT_CY;
    cyVal = value.m_cur;
}

COleVariant::COleVariant(const COleDateTime& value) {
    VariantInit(this);
    vt = VT_DATE;
    date = value.m_dt;
}

COleVariant::COleVariant(const CByteArray& bytes) {
    VariantInit(this);
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.GetSize()));
    if (!array) return;
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    if (bytes.GetSize()) std::memcpy(data, bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
    SafeArrayUnaccessData(array);
    vt = VT_ARRAY | VT_UI1;
    parray = array;
}

COleVariant& COleVariant::operator=(const COleVariant& value) {
    if (this != &value) pavlet::CopyVariant(this, value);
    return *this;
}

COleVariant& COleVariant::operator=(const VARIANT& value) {
    pavlet::CopyVariant(this, value);
    return *this;
}

bool COleVariant::ChangeType(VARTYPE type, const VARIANT* source) {
    return SUCCEEDED(pavlet::ConvertVariant(this, source ? *source : *this, type));
}

void COleVariant::Attach(VARIANT& value) {
    VariantClear(this);
    std::memcpy(static_cast<void*>(this), &value, sizeof value);
    VariantInit(&value);
}

VARIANT COleVariant::Detach() {
    VARIANT value;
    std::memcpy(static_cast<void*>(&value), static_cast<const VARIANT*>(this), sizeof value);
    VariantInit(this);
    return value;
}

bool COleVariant::operator==(const VARIANT& other) const {
    if (vt != other.vt) return false;
    if (vt == VT_BSTR) return _bstr_t(bstrVal, true) == _bstr_t(other.bstrVal, true);
    if (vt == VT_EMPTY || vt == VT_NULL) return true;
    if (vt & VT_ARRAY) return parray == other.parray;
    return std::memcmp(&llVal, &other.llVal, sizeof llVal) == 0 ||
           (vt == VT_DECIMAL && std::memcmp(&decVal, &other.decVal, sizeof decVal) == 0);
}
