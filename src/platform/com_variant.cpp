// _variant_t: a VARIANT that owns its value, converted by the library's own rules.

#include <cstring>
#include <utility>

#include "pavlet/platform/com_support.h"
#include "pavlet/platform/variant_conversion.h"

namespace {

void Raw(VARIANT* target, const VARIANT& source) {
    std::memcpy(static_cast<void*>(target), &source, sizeof source);
}

void CheckCopy(VARIANT* target, const VARIANT& source) {
    VariantInit(target);
    const HRESULT result = pavlet::CopyVariant(target, source);
    if (FAILED(result)) _com_issue_error(result);
}

}  // namespace

_variant_t::_variant_t(const VARIANT& value) {
    CheckCopy(this, value);
}

_variant_t::_variant_t(const _variant_t& value) : _variant_t(static_cast<const VARIANT&>(value)) {}

_variant_t::_variant_t(_variant_t&& value) noexcept : tagVARIANT() {
    Raw(this, value);
    VariantInit(&value);
}

_variant_t::_variant_t(VARIANT& value, bool copy) {
    if (copy) {
        CheckCopy(this, value);
    } else {
        Raw(this, value);
        VariantInit(&value);
    }
}

_variant_t::_variant_t(short value, VARTYPE type) {
    VariantInit(this);
    if (type == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        vt = VT_I2;
        iVal = value;
    }
}

_variant_t::_variant_t(int value, VARTYPE type) {
    VariantInit(this);
    if (type == VT_ERROR) {
        vt = VT_ERROR;
        scode = value;
    } else if (type == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        vt = VT_I4;
        lVal = value;
    }
}

_variant_t::_variant_t(long value, VARTYPE type) : _variant_t(static_cast<int>(value), type) {}

#define PAV_SCALAR_CONSTRUCTOR(Type, tag, member) \
    _variant_t::_variant_t(Type value) {          \
        VariantInit(this);                        \
        vt = tag;                                 \
        member = value;                           \
    }
PAV_SCALAR_CONSTRUCTOR(long long, VT_I8, llVal)
PAV_SCALAR_CONSTRUCTOR(unsigned char, VT_UI1, bVal)
PAV_SCALAR_CONSTRUCTOR(char, VT_I1, cVal)
PAV_SCALAR_CONSTRUCTOR(unsigned short, VT_UI2, uiVal)
PAV_SCALAR_CONSTRUCTOR(unsigned int, VT_UI4, ulVal)
PAV_SCALAR_CONSTRUCTOR(unsigned long, VT_UI4, ulVal)
PAV_SCALAR_CONSTRUCTOR(unsigned long long, VT_UI8, ullVal)
PAV_SCALAR_CONSTRUCTOR(float, VT_R4, fltVal)
PAV_SCALAR_CONSTRUCTOR(const CY&, VT_CY, cyVal)
#undef PAV_SCALAR_CONSTRUCTOR

_variant_t::_variant_t(double value, VARTYPE type) {
    VariantInit(this);
    vt = type == VT_DATE ? VT_DATE : VT_R8;
    dblVal = value;
}

_variant_t::_variant_t(const DECIMAL& value) {
    VariantInit(this);
    decVal = value;
    vt = VT_DECIMAL;  // after the value: the tag shares its first two bytes
}

_variant_t::_variant_t(bool value) {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(const char* ansi) : _variant_t(_bstr_t(ansi ? ansi : "")) {}

_variant_t::_variant_t(const WCHAR* wide) : _variant_t(_bstr_t(wide)) {}

_variant_t::_variant_t(const _bstr_t& text) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = text.copy();
    if (!bstrVal) _com_issue_error(E_OUTOFMEMORY);
}

_variant_t& _variant_t::operator=(const _variant_t& value) {
    if (this != &value) {
        const HRESULT result = pavlet::CopyVariant(this, value);
        if (FAILED(result)) _com_issue_error(result);
    }
    return *this;
}

_variant_t& _variant_t::operator=(_variant_t&& value) noexcept {
    if (this != &value) {
        VariantClear(this);
        Raw(this, value);
        VariantInit(&value);
    }
    return *this;
}

_variant_t& _variant_t::operator=(const VARIANT& value) {
    const HRESULT result = pavlet::CopyVariant(this, value);
    if (FAILED(result)) _com_issue_error(result);
    return *this;
}

void _variant_t::ChangeType(VARTYPE type, const _variant_t* source) {
    const HRESULT result = pavlet::ConvertVariant(this, source ? *source : *this, type);
    if (FAILED(result)) _com_issue_error(result);
}

void _variant_t::Attach(VARIANT& value) {
    VariantClear(this);
    Raw(this, value);
    VariantInit(&value);
}

VARIANT _variant_t::Detach() {
    VARIANT value;
    Raw(&value, *this);
    VariantInit(this);
    return value;
}

_variant_t _variant_t::Converted(VARTYPE type) const {
    _variant_t result;
    result.ChangeType(type, this);
    return result;
}

_variant_t::operator short() const {
    return Converted(VT_I2).iVal;
}
_variant_t::operator int() const {
    return Converted(VT_I4).lVal;
}
_variant_t::operator long long() const {
    return Converted(VT_I8).llVal;
}
_variant_t::operator double() const {
    return Converted(VT_R8).dblVal;
}
_variant_t::operator bool() const {
    return Converted(VT_BOOL).boolVal != VARIANT_FALSE;
}
_variant_t::operator CY() const {
    return Converted(VT_CY).cyVal;
}
_variant_t::operator DECIMAL() const {
    return Converted(VT_DECIMAL).decVal;
}
_variant_t::operator _bstr_t() const {
    _variant_t text = Converted(VT_BSTR);
    VARIANT raw = text.Detach();
    return _bstr_t(raw.bstrVal, false);
}
