// CADOParameter and its subclasses.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "database/value_text.h"
#include "pavlet/database/ado_command.h"
#include "pavlet/platform/variant_conversion.h"

using namespace pavlet::provider;

CADOParameter::CADOParameter(eAdoDataTypeEnum type, long size, eAdoParameterDirection direction, const char* name)
    : m_pParameter(new __ADOPARAMETER(Parameter::Create())), m_nType(type), m_nSize(size) {
    (*m_pParameter)->PutDirection(direction);
    m_strName = name;
    (*m_pParameter)->PutName(_bstr_t(m_strName.GetString()));
    (*m_pParameter)->PutType(type);
    (*m_pParameter)->PutSize(size);
}

CADOParameter::~CADOParameter() {
    m_pParameter->Release();
    delete m_pParameter;
}

void CADOParameter::dump_com_error(const _com_error& error) {
    m_error.Record("CADOParameter", error);
}

BOOL CADOParameter::Store(const _variant_t& value, long sizeWhenUnset) {
    try {
        if ((*m_pParameter)->GetSize() == 0) (*m_pParameter)->PutSize(sizeWhenUnset);
        (*m_pParameter)->PutValue(value);
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADOParameter::SetValue(char value) {
    return Store(_variant_t(value), 1);
}
BOOL CADOParameter::SetValue(short value) {
    return Store(_variant_t(value), 2);
}
BOOL CADOParameter::SetValue(int value) {
    return Store(_variant_t(value), 4);
}
BOOL CADOParameter::SetValue(long value) {
    return Store(_variant_t(static_cast<int>(value)), 4);
}
BOOL CADOParameter::SetValue(LONGLONG value) {
    return Store(_variant_t(value), 8);
}
BOOL CADOParameter::SetValue(const tagCY& value) {
    return Store(_variant_t(value), 8);
}
BOOL CADOParameter::SetValue(double value) {
    return Store(_variant_t(value), 8);
}
BOOL CADOParameter::SetValue(const COleDateTime& value) {
    return Store(_variant_t(value.m_dt, VT_DATE), 8);
}
BOOL CADOParameter::SetValue(const _variant_t& value) {
    return Store(value, 16);
}

BOOL CADOParameter::SetValue(const char* value) {
    return Store(_variant_t(value ? value : ""), value ? static_cast<long>(std::strlen(value)) : 0);
}

BOOL CADOParameter::SetValue(double value, short scale) {
    try {
        // The scaled magnitude may exceed 2^31 and 2^64: it is written out whole and read into the 96-bit field.
        if (scale < 0 || scale > 28 || !std::isfinite(value)) _com_issue_error(DISP_E_OVERFLOW);
        const long double scaled = std::trunc(std::fabs(static_cast<long double>(value)) * std::pow(10.0L, scale));
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.0Lf", scaled);
        DECIMAL decimal;
        if (!pavlet::ParseDecimal(digits, &decimal)) _com_issue_error(DISP_E_OVERFLOW);
        decimal.scale = static_cast<BYTE>(scale);
        decimal.sign = value < 0 ? DECIMAL_NEG : 0;
        return Store(_variant_t(decimal), 16);
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADOParameter::SetValue(CByteArray& value) {
    const COleVariant bytes(value);
    // A fixed 24 would cut a longer array when the provider binds it.
    const long size = value.GetSize() > 24 ? static_cast<long>(value.GetSize()) : 24;
    return Store(_variant_t(static_cast<const VARIANT&>(bytes)), size);
}

bool CADOParameter::ReadValue(_variant_t* value) {
    try {
        *value = (*m_pParameter)->GetValue();
        return true;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return false;
    }
}

int CADOParameter::ResultAsInteger() {
    int value = 0;
    return GetValue(value) ? value : 0;
}

const char* CADOParameter::ResultAsString(CString& result) {
    result.Empty();
    GetValue(result, "");
    return result;
}

#define PAV_INTEGER_GETTER(Type)                          \
    BOOL CADOParameter::GetValue(Type& value) {           \
        _variant_t read;                                  \
        if (!ReadValue(&read)) return FALSE;              \
        value = static_cast<Type>(VariantToInt64(&read)); \
        return TRUE;                                      \
    }
PAV_INTEGER_GETTER(char)
PAV_INTEGER_GETTER(short)
PAV_INTEGER_GETTER(int)
PAV_INTEGER_GETTER(long)
PAV_INTEGER_GETTER(LONGLONG)
#undef PAV_INTEGER_GETTER

BOOL CADOParameter::GetValue(double& value) {
    _variant_t read;
    if (!ReadValue(&read)) return FALSE;
    value = VariantToDouble(&read);
    return TRUE;
}

BOOL CADOParameter::GetValue(tagCY& value) {
    _variant_t read;
    if (!ReadValue(&read)) return FALSE;
    if (read.vt == VT_CY) {
        value = read.cyVal;
    } else {
        value.int64 = 0;
    }
    return TRUE;
}

BOOL CADOParameter::GetValue(CString& value, const char* dateFormat) {
    _variant_t read;
    if (!ReadValue(&read)) return FALSE;
    VariantToTrimmedString(value, &read, dateFormat);
    return TRUE;
}

BOOL CADOParameter::GetValue(char* buffer, ULONG size, const char* dateFormat) {
    if (buffer && size) buffer[0] = '\0';
    CString text;
    if (!GetValue(text, dateFormat)) return FALSE;
    if (buffer && size) {
        std::strncpy(buffer, text, size - 1);
        buffer[size - 1] = '\0';
    }
    return TRUE;
}

BOOL CADOParameter::GetValue(COleDateTime& value) {
    _variant_t read;
    if (!ReadValue(&read)) return FALSE;
    if (read.vt == VT_DATE) {
        value.m_dt = read.date;
        value.SetStatus(COleDateTime::valid);
    } else {
        value.SetStatus(COleDateTime::null);
    }
    return TRUE;
}

BOOL CADOParameter::GetValue(_variant_t& value) {
    return ReadValue(&value) ? TRUE : FALSE;
}

BOOL CADOParameter::GetValue(CByteArray& value) {
    _variant_t read;
    if (!ReadValue(&read)) return FALSE;
    value.RemoveAll();
    if (read.vt == (VT_ARRAY | VT_UI1) && read.parray) {
        ULONG count = 0;
        for (USHORT i = 0; i < read.parray->cDims; ++i) count += read.parray->rgsabound[i].cElements;
        value.SetSize(count);
        if (count) std::memcpy(value.GetData(), read.parray->pvData, count);
    }
    return TRUE;
}

void CADOParameter::SetPrecision(int precision) {
    (*m_pParameter)->PutPrecision(static_cast<BYTE>(precision));
}
void CADOParameter::SetScale(int scale) {
    (*m_pParameter)->PutNumericScale(static_cast<BYTE>(scale));
}
int CADOParameter::GetPrecision() {
    return (*m_pParameter)->GetPrecision();
}
int CADOParameter::GetScale() {
    return (*m_pParameter)->GetNumericScale();
}

namespace {

using Type = CADOCommand::eAdoDataTypeEnum;

long TextSize(const char* text) {
    const long length = text ? static_cast<long>(std::strlen(text)) : 0;
    return length > 0 ? length : 1;
}

}  // namespace

#define PAV_INPUT(Argument, type, size, ...)                                                 \
    CADOInputParameter::CADOInputParameter(CADOCommand* command, const char* name, Argument) \
        : CADOParameter(CADOCommand::type, size, CADOCommand::paramInput) {                  \
        if (name) SetName(name);                                                             \
        __VA_ARGS__;                                                                         \
        command->AddParameter(this);                                                         \
    }
PAV_INPUT(const char* value, adVarChar, TextSize(value), SetValue(value))
PAV_INPUT(char value, adTinyInt, 4, SetValue(value))
PAV_INPUT(short value, adSmallInt, 4, SetValue(value))
PAV_INPUT(int value, adInteger, 4, SetValue(value))
PAV_INPUT(long value, adInteger, 4, SetValue(value))
PAV_INPUT(LONGLONG value, adBigInt, 8, SetValue(value))
PAV_INPUT(const tagCY& value, adCurrency, 8, SetValue(value))
PAV_INPUT(const COleDateTime& value, adDate, 8, SetValue(value))
#undef PAV_INPUT

CADOInputParameter::CADOInputParameter(CADOCommand* command, const char* name, const unsigned char* data, long length)
    : CADOParameter(CADOCommand::adVarBinary, length, CADOCommand::paramInput) {
    if (name) SetName(name);
    CByteArray bytes;
    bytes.SetSize(length > 0 ? length : 0);
    if (data && length > 0) std::memcpy(bytes.GetData(), data, static_cast<size_t>(length));
    SetValue(bytes);
    command->AddParameter(this);
}

CADOInputParameter::CADOInputParameter(CADOCommand* command, const char* name, double value, int precision, int scale)
    : CADOParameter(CADOCommand::adDouble, 8, CADOCommand::paramInput) {
    if (name) SetName(name);
    SetValue(value);
    SetPrecision(precision);
    SetScale(scale);
    command->AddParameter(this);
}

CADOInputParameter::CADOInputParameter(CADOCommand* command, const char* name, const _variant_t& value, int precision,
                                       int scale)
    : CADOParameter(CADOCommand::adVariant, 16, CADOCommand::paramInput) {
    if (name) SetName(name);
    SetValue(value);
    SetPrecision(precision);
    SetScale(scale);
    command->AddParameter(this);
}

CADOOutputParameter::CADOOutputParameter(CADOCommand* command, const char* name, eAdoDataTypeEnum type, long size)
    : CADOParameter(type, size, CADOCommand::paramOutput) {
    if (name) SetName(name);
    if (type == CADOCommand::adChar) {
        SetValue("");
    } else if (type != CADOCommand::adBinary) {
        SetValue(0);
    }
    command->AddParameter(this);
}

CADOOutputParameter::CADOOutputParameter(CADOCommand* command, eAdoDataTypeEnum type, long size)
    : CADOParameter(type, size, CADOCommand::paramOutput) {
    if (type == CADOCommand::adChar) {
        SetValue("");
    } else {
        SetValue(0);
    }
    command->AddParameter(this);
}

int CADOOutputParameter::GetReturnAsInteger() {
    return ResultAsInteger();
}

const char* CADOOutputParameter::GetReturnAsString() {
    return ResultAsString(m_strResult);
}

CADOReturnParameter::CADOReturnParameter(CADOCommand* command)
    : CADOParameter(CADOCommand::adInteger, 4, CADOCommand::paramOutput) {
    SetValue(0);
    command->AddParameter(this);
}

int CADOReturnParameter::GetReturnAsInteger() {
    return ResultAsInteger();
}

const char* CADOReturnParameter::GetReturnAsString() {
    return ResultAsString(m_strResult);
}

CADOReturnValue::CADOReturnValue(CADOCommand* command)
    : CADOParameter(CADOCommand::adInteger, 4, CADOCommand::paramReturnValue) {
    SetValue(0);
    command->AddParameter(this);
}

int CADOReturnValue::GetReturn() {
    return ResultAsInteger();
}
