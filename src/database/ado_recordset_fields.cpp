// CADORecordset: typed field access.

#include <cstring>

#include "database/value_text.h"
#include "pavlet/database/ado_recordset.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/variant_conversion.h"
#include "platform/bounded_text.h"

using namespace pavlet::provider;

template <typename Address, typename Reader>
BOOL CADORecordset::Read(Address field, Reader read) {
    try {
        // The stored value is read in place: a copy would cost an allocation for every text.
        return read(FieldOf(field)->Value()) ? TRUE : FALSE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

namespace {

// The address that PutFieldValue takes: a name as it is, a position as the low 16 bits that every read uses too.
const char* FieldKey(const char* name) {
    return name;
}

_variant_t FieldKey(int position) {
    return _variant_t(static_cast<short>(position));
}

bool IsNullish(const VARIANT& value) {
    return value.vt == VT_EMPTY || value.vt == VT_NULL;
}

ULONG ArrayElements(const SAFEARRAY* array) {
    ULONG count = 0;
    for (USHORT i = 0; array && i < array->cDims; ++i) count += array->rgsabound[i].cElements;
    return count;
}

// The buffer forms: the text form's result, copied bounded into the buffer, which holds "" when the read fails.
template <typename ReadText>
BOOL IntoBuffer(char* buffer, unsigned long size, ReadText read) {
    if (buffer && size) buffer[0] = '\0';
    CString text;
    if (!read(text)) return FALSE;
    pavlet::CopyBounded(buffer, size, static_cast<const char*>(text));
    return TRUE;
}

}  // namespace

#define PAV_FIELD_ACCESS(Field)                                                                                        \
    BOOL CADORecordset::GetFieldValue(Field field, BYTE& value) {                                                      \
        return Read(field, [&](const VARIANT& v) { return value = static_cast<BYTE>(VariantToInt64(&v)), true; });     \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, int& value) {                                                       \
        return Read(field, [&](const VARIANT& v) { return value = static_cast<int>(VariantToInt64(&v)), true; });      \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, long& value) {                                                      \
        return Read(field, [&](const VARIANT& v) { return value = static_cast<int32_t>(VariantToInt64(&v)), true; });  \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, unsigned long& value) {                                             \
        return Read(field, [&](const VARIANT& v) { return value = static_cast<uint32_t>(VariantToInt64(&v)), true; }); \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, LONGLONG& value) {                                                  \
        return Read(field, [&](const VARIANT& v) { return value = VariantToInt64(&v), true; });                        \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, ULONGLONG& value) {                                                 \
        return Read(field,                                                                                             \
                    [&](const VARIANT& v) { return value = static_cast<ULONGLONG>(VariantToInt64(&v)), true; });       \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, tagCY& value) {                                                     \
        return Read(field, [&](const VARIANT& v) { return ReadCurrency(v, &value); });                                 \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, float& value) {                                                     \
        return Read(field, [&](const VARIANT& v) { return value = static_cast<float>(VariantToDouble(&v)), true; });   \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, double& value) {                                                    \
        return Read(field, [&](const VARIANT& v) { return value = VariantToDouble(&v), true; });                       \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, bool& value) {                                                      \
        return Read(field, [&](const VARIANT& v) { return value = VariantToInt64(&v) != 0, true; });                   \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, CString& value, const char* dateFormat) {                           \
        return Read(field, [&](const VARIANT& v) { return VariantToTrimmedString(value, &v, dateFormat), true; });     \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValueNoTrim(Field field, CString& value, const char* dateFormat) {                     \
        return Read(field, [&](const VARIANT& v) { return VariantToString(value, &v, dateFormat), true; });            \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, char* buffer, unsigned long size, const char* dateFormat) {         \
        return IntoBuffer(buffer, size, [&](CString& text) { return GetFieldValue(field, text, dateFormat); });        \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValueNoTrim(Field field, char* buffer, unsigned long size, const char* dateFormat) {   \
        return IntoBuffer(buffer, size, [&](CString& text) { return GetFieldValueNoTrim(field, text, dateFormat); });  \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, COleDateTime& value) {                                              \
        return Read(field, [&](const VARIANT& v) {                                                                     \
            if (IsNullish(v)) return value.SetStatus(COleDateTime::null), true;                                        \
            if (v.vt != VT_DATE) return false;                                                                         \
            value = COleDateTime(v.date);                                                                              \
            return true;                                                                                               \
        });                                                                                                            \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, COleCurrency& value) {                                              \
        return Read(field, [&](const VARIANT& v) {                                                                     \
            if (IsNullish(v)) {                                                                                        \
                value.m_cur.int64 = 0;                                                                                 \
                value.SetStatus(COleCurrency::null);                                                                   \
                return true;                                                                                           \
            }                                                                                                          \
            if (v.vt != VT_CY) return false;                                                                           \
            value = v.cyVal;                                                                                           \
            return true;                                                                                               \
        });                                                                                                            \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, CByteArray& value) {                                                \
        return Read(field, [&](const VARIANT& v) {                                                                     \
            if (IsNullish(v)) return true;                                                                             \
            if (v.vt != (VT_ARRAY | VT_UI1)) return false;                                                             \
            const ULONG count = ArrayElements(v.parray);                                                               \
            if (value.GetSize()) value.SetSize(0);                                                                     \
            value.SetSize(count);                                                                                      \
            if (count) std::memcpy(value.GetData(), v.parray->pvData, count);                                          \
            return true;                                                                                               \
        });                                                                                                            \
    }                                                                                                                  \
    BOOL CADORecordset::GetFieldValue(Field field, _variant_t& value) {                                                \
        return Read(field, [&](const VARIANT& v) { return value.Clear(), value = v, true; });                          \
    }                                                                                                                  \
    BOOL CADORecordset::IsFieldNull(Field field) {                                                                     \
        return Read(field, [](const VARIANT& v) { return v.vt == VT_NULL; });                                          \
    }                                                                                                                  \
    BOOL CADORecordset::IsFieldEmpty(Field field) {                                                                    \
        return Read(field, [](const VARIANT& v) { return IsNullish(v); });                                             \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldEmpty(Field field) {                                                                   \
        return PutFieldValue(FieldKey(field), _variant_t());                                                           \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, int value) {                                                        \
        return PutFieldValue(FieldKey(field), _variant_t(value));                                                      \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, long value) {                                                       \
        return PutFieldValue(FieldKey(field), _variant_t(static_cast<int>(value)));                                    \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, unsigned long value) {                                              \
        return PutFieldValue(FieldKey(field), _variant_t(static_cast<unsigned int>(value)));                           \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, LONGLONG value) {                                                   \
        return PutFieldValue(FieldKey(field), _variant_t(value));                                                      \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, ULONGLONG value) {                                                  \
        return PutFieldValue(FieldKey(field), _variant_t(value));                                                      \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, const tagCY& value) {                                               \
        return PutFieldValue(FieldKey(field), _variant_t(value));                                                      \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, float value) {                                                      \
        return PutFieldValue(FieldKey(field), _variant_t(value));                                                      \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, double value) {                                                     \
        return PutFieldValue(FieldKey(field), _variant_t(value));                                                      \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, const char* value) {                                                \
        return PutFieldValue(FieldKey(field), _variant_t(value ? value : ""));                                         \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, const COleDateTime& value) {                                        \
        return PutFieldValue(FieldKey(field), _variant_t(value.m_dt, VT_DATE));                                        \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, bool value) {                                                       \
        return PutFieldValue(FieldKey(field), _variant_t(value));                                                      \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, const COleCurrency& value) {                                        \
        if (value.GetStatus() == COleCurrency::invalid) return FALSE;                                                  \
        return PutFieldValue(FieldKey(field), _variant_t(value.m_cur));                                                \
    }                                                                                                                  \
    BOOL CADORecordset::SetFieldValue(Field field, const _variant_t& value) {                                          \
        return PutFieldValue(FieldKey(field), value);                                                                  \
    }                                                                                                                  \
    BOOL CADORecordset::GetChunk(Field field, CString& value) {                                                        \
        return ReadChunkText(field, value);                                                                            \
    }                                                                                                                  \
    BOOL CADORecordset::GetChunk(Field field, void* buffer) {                                                          \
        return ReadChunkBytes(field, buffer);                                                                          \
    }                                                                                                                  \
    BOOL CADORecordset::AppendChunk(Field field, const void* data, unsigned int length) {                              \
        return Append(field, data, length);                                                                            \
    }

namespace {

// A currency read converts the value, or refuses a value that is not a number: the raw bytes of another type are
// no amount at all.
bool ReadCurrency(const VARIANT& value, tagCY* out) {
    if (value.vt == VT_CY) {
        *out = value.cyVal;
        return true;
    }
    if (IsNullish(value)) {
        out->int64 = 0;
        return true;
    }
    _variant_t converted;
    if (FAILED(pavlet::ConvertVariant(&converted, value, VT_CY))) return false;
    *out = converted.cyVal;
    return true;
}

}  // namespace

PAV_FIELD_ACCESS(const char*)
PAV_FIELD_ACCESS(int)
#undef PAV_FIELD_ACCESS

BOOL CADORecordset::PutFieldValue(const char* field, const _variant_t& value) {
    if (m_nEditStatus == kNoEdit) return FALSE;
    try {
        FieldOf(field)->PutValue(value);
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADORecordset::PutFieldValue(const _variant_t& field, const _variant_t& value) {
    if (m_nEditStatus == kNoEdit) return FALSE;
    try {
        (*m_pRecordset)->GetFields()->GetItem(field)->PutValue(value);
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

namespace {

constexpr long kChunk = 100;

}  // namespace

// The text is read in pieces until one comes back short: a count taken from the value's byte size would not match
// its characters.
template <typename Address>
BOOL CADORecordset::ReadChunkText(Address field, CString& value) {
    Field* target = FieldOf(field);
    try {
        pavlet::WideString text;
        for (;;) {
            const _variant_t piece = target->GetChunk(kChunk);
            if (piece.vt != VT_BSTR) break;
            const UINT length = SysStringLen(piece.bstrVal);
            text.append(piece.bstrVal, length);
            if (length < static_cast<UINT>(kChunk)) break;
        }
        value = pavlet::FromWide(text).c_str();
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

template <typename Address>
BOOL CADORecordset::ReadChunkBytes(Address field, void* buffer) {
    Field* target = FieldOf(field);
    try {
        const long size = target->GetActualSize();
        auto* out = static_cast<BYTE*>(buffer);
        long written = 0;
        for (long offset = 0; offset < size; offset += kChunk) {
            _variant_t piece = target->GetChunk(kChunk);
            if (piece.vt != (VT_ARRAY | VT_UI1)) break;
            for (LONG i = 0; i < kChunk; ++i) {
                BYTE element;
                if (FAILED(SafeArrayGetElement(piece.parray, &i, &element))) break;
                out[written++] = element;
            }
        }
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

template <typename Address>
BOOL CADORecordset::Append(Address field, const void* data, unsigned int length) {
    Field* target = FieldOf(field);
    _variant_t bytes;
    bytes.parray = SafeArrayCreateVector(VT_UI1, 0, length);
    if (!bytes.parray) return FALSE;
    bytes.vt = VT_ARRAY | VT_UI1;
    for (LONG i = 0; i < static_cast<LONG>(length); ++i) {
        BYTE element = static_cast<const BYTE*>(data)[i];
        if (FAILED(SafeArrayPutElement(bytes.parray, &i, &element))) return FALSE;
    }
    try {
        target->AppendChunk(bytes);
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}
