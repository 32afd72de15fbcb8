// Values between VARIANTs and ODBC's buffers: bound parameters, output parameters and the cells of results.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "database/provider/odbc_backend.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/variant_conversion.h"

namespace pavlet::provider {
namespace {

// BindParameter compares this with the larger of the value's length and the parameter's declared
// size, so a three-letter text in a parameter of size 5000 also goes as a long one.
constexpr size_t kLongText = 4000;    // characters beyond which a text goes as a long one
constexpr size_t kLongBinary = 8000;  // bytes, likewise

// The ADO type of a value bound as adVariant or adEmpty.
long TypeOfValue(const VARIANT& value) {
    // Unsigned types take a wider signed type, since their upper half would not fit the signed
    // type of their own width: 65535 in VT_UI2 needs adInteger, and 4294967295 in VT_UI4 needs
    // adBigInt. Null and empty values reach the default and are bound as text.
    switch (value.vt) {
        case VT_I1:
            return adTinyInt;
        case VT_UI1:
            return adUnsignedTinyInt;
        case VT_I2:
            return adSmallInt;
        case VT_I4:
        case VT_INT:
        case VT_UI2:
            return adInteger;
        case VT_I8:
        case VT_UI4:
        case VT_UINT:
        case VT_UI8:
            return adBigInt;
        case VT_R4:
            return adSingle;
        case VT_R8:
            return adDouble;
        case VT_CY:
            return adCurrency;
        case VT_DECIMAL:
            return adNumeric;
        case VT_DATE:
            return adDate;
        case VT_BOOL:
            return adBoolean;
        case VT_ARRAY | VT_UI1:
            return adVarBinary;
        default:
            return adVarWChar;
    }
}

// The family of a parameter's type. FillInput, CTypeOf and BindParameter each switch on it and
// have to agree: the bytes that the first writes are read by the driver in the C type that the
// second names.
enum class Kind { kInteger, kReal, kExact, kDate, kTime, kBoolean, kText, kBinary, kGuid };

// Types not listed travel as wide text. adVariant and adEmpty would land there too, which is why
// BindParameter first replaces them with the type of the value.
Kind KindOf(long type) {
    switch (type) {
        case adTinyInt:
        case adUnsignedTinyInt:
        case adSmallInt:
        case adUnsignedSmallInt:
        case adInteger:
        case adUnsignedInt:
        case adBigInt:
        case adUnsignedBigInt:
        case adError:
            return Kind::kInteger;
        case adSingle:
        case adDouble:
            return Kind::kReal;
        case adCurrency:
        case adDecimal:
        case adNumeric:
            return Kind::kExact;
        case adDate:
        case adDBDate:
        case adDBTimeStamp:
            return Kind::kDate;
        case adDBTime:
            return Kind::kTime;
        case adBoolean:
            return Kind::kBoolean;
        case adBinary:
        case adVarBinary:
        case adLongVarBinary:
            return Kind::kBinary;
        case adGUID:
            return Kind::kGuid;
        default:
            return Kind::kText;
    }
}

// Only the type declared to the engine varies here; the buffer holds 64 bits for every integer, as
// SQL_C_SBIGINT, and the driver does the narrowing.
SQLSMALLINT IntegerSqlType(long type) {
    switch (type) {
        case adTinyInt:
        case adUnsignedTinyInt:
            return SQL_TINYINT;
        case adSmallInt:
        case adUnsignedSmallInt:
            return SQL_SMALLINT;
        case adInteger:
        case adError:
            return SQL_INTEGER;
        default:
            return SQL_BIGINT;
    }
}

// Converts into a separate variant, so the parameter's own value stays as the caller set it; a
// failed conversion raises an error and nothing is bound.
_variant_t Converted(const VARIANT& value, VARTYPE type) {
    _variant_t result;
    const HRESULT code = ConvertVariant(&result, value, type);
    if (FAILED(code))
        Raise(kErrDataConversion, "Application uses a value of the wrong type for the current operation.");
    return result;
}

// Copies the object's bytes as they lie in memory. The deduced type sets the width, so it must be
// exactly what the C type expects: the boolean is cast to SQLCHAR to give the one byte of
// SQL_C_BIT, where a plain int would give four.
template <typename Value>
void Put(std::string* data, const Value& value) {
    data->assign(reinterpret_cast<const char*>(&value), sizeof value);
}

// 86,400,000,000, too large for 32 bits. StampOfDate multiplies by it and DateOfStamp divides by
// it, which makes them inverses of each other.
constexpr long long kMicrosPerDay = 86400LL * 1000000;

// A date as the engine's time, to the microsecond, so that a value read goes back exactly as it came.
SQL_TIMESTAMP_STRUCT StampOfDate(DATE date) {
    // In a DATE the fraction counts forward from midnight even when the day is negative. For
    // -1.25, trunc gives day -1 and the absolute fraction 0.25 gives 06:00; floor would give day
    // -2 and 18:00.
    double whole = std::trunc(date);
    long long micros = std::llround(std::fabs(date - whole) * static_cast<double>(kMicrosPerDay));
    // Rounding can reach a full day: 0.999999999999 gives 86,399,999,999.91 microseconds, rounded
    // to 86,400,000,000. Without the carry the hour would be 24; with it the result is midnight of
    // the next day.
    if (micros >= kMicrosPerDay) {
        micros -= kMicrosPerDay;
        whole += 1;
    }
    DateParts parts;
    SQL_TIMESTAMP_STRUCT stamp{};
    // Only the whole day is passed, after the carry, so the time of day comes from the
    // microseconds alone and is not rounded a second time.
    if (!PartsFromDate(whole, &parts)) Raise(kErrDataConversion, "The date is out of range.");
    stamp.year = static_cast<SQLSMALLINT>(parts.year);
    stamp.month = static_cast<SQLUSMALLINT>(parts.month);
    stamp.day = static_cast<SQLUSMALLINT>(parts.day);
    // For 12:34:56.789 the count is 45,296,789,000: the hour is 12, the minute 754 % 60 = 34, the
    // second 45296 % 60 = 56.
    stamp.hour = static_cast<SQLUSMALLINT>(micros / 3600000000LL);
    stamp.minute = static_cast<SQLUSMALLINT>(micros / 60000000LL % 60);
    stamp.second = static_cast<SQLUSMALLINT>(micros / 1000000 % 60);
    // ODBC counts the fraction in billionths of a second, so the remaining 789,000 microseconds
    // become 789,000,000.
    stamp.fraction = static_cast<SQLUINTEGER>(micros % 1000000 * 1000);
    return stamp;
}

// Keeps the low byte of each UTF-16 unit without any code page, which is exact for ASCII.
// FillInput uses it for exact numbers and GUIDs.
std::string AsciiText(const VARIANT& value) {
    _variant_t text = Converted(value, VT_BSTR);
    std::string ascii;
    for (UINT i = 0; i < SysStringLen(text.bstrVal); ++i) ascii += static_cast<char>(text.bstrVal[i]);
    return ascii;
}

// Fills the buffer with the input value in the C type chosen for the kind; returns the column size.
SQLULEN FillInput(Kind kind, const VARIANT& value, ParameterBuffer* buffer) {
    // A size of 0 is returned for the fixed-width kinds, whose SQL type alone settles their size.
    switch (kind) {
        case Kind::kInteger:
            Put(&buffer->data, Converted(value, VT_I8).llVal);
            return 0;
        case Kind::kReal:
            Put(&buffer->data, Converted(value, VT_R8).dblVal);
            return 0;
        case Kind::kBoolean:
            Put(&buffer->data, static_cast<SQLCHAR>(Converted(value, VT_BOOL).boolVal ? 1 : 0));
            return 0;
        case Kind::kDate: {
            const SQL_TIMESTAMP_STRUCT stamp = StampOfDate(Converted(value, VT_DATE).date);
            Put(&buffer->data, stamp);
            // 19 is the length of "yyyy-mm-dd hh:mm:ss"; a point and six digits make 26.
            // BindParameter takes a size above 19 as the sign to declare six decimal digits.
            return stamp.fraction ? 26 : 19;  // with six digits of the second's fraction
        }
        case Kind::kTime: {
            // As text: the time structure has no room for a fraction of a second. Whole milliseconds take three
            // digits, the form that engines which store times as text write themselves.
            const SQL_TIMESTAMP_STRUCT stamp = StampOfDate(Converted(value, VT_DATE).date);
            char text[32];
            const int micros = static_cast<int>(stamp.fraction / 1000);
            int length = std::snprintf(text, sizeof text, "%02u:%02u:%02u", stamp.hour, stamp.minute, stamp.second);
            // 789000 microseconds are written as ".789", 123456 as ".123456", and zero adds
            // nothing. The length of this text later tells BindParameter how many digits to
            // declare.
            if (micros % 1000 == 0 && micros) {
                length += std::snprintf(text + length, sizeof text - length, ".%03d", micros / 1000);
            } else if (micros) {
                length += std::snprintf(text + length, sizeof text - length, ".%06d", micros);
            }
            buffer->data.assign(text, static_cast<size_t>(length));
            return buffer->data.size();
        }
        case Kind::kExact:
        case Kind::kGuid:
            // BindParameter replaces this size for both kinds: by 36 for a GUID, and by the
            // precision for an exact number.
            buffer->data = AsciiText(value);
            return buffer->data.size();
        case Kind::kBinary: {
            // Nothing is converted to binary: a string or a number raises an error, and only an
            // array of bytes passes.
            if (value.vt != (VT_ARRAY | VT_UI1)) {
                Raise(kErrDataConversion, "Application uses a value of the wrong type for the current operation.");
            }
            void* bytes = nullptr;
            SafeArrayAccessData(value.parray, &bytes);
            // The bounds of all dimensions are multiplied, so a 3 by 4 array gives 12 bytes in
            // memory order, and an empty dimension gives none.
            ULONG count = 1;
            for (USHORT i = 0; i < value.parray->cDims; ++i) count *= value.parray->rgsabound[i].cElements;
            buffer->data.assign(static_cast<const char*>(bytes), count);
            SafeArrayUnaccessData(value.parray);
            return buffer->data.size();
        }
        case Kind::kText: {
            _variant_t text = Converted(value, VT_BSTR);
            const UINT length = SysStringLen(text.bstrVal);
            // The buffer is measured in bytes and the returned size in characters: "abc" stores 6
            // bytes and returns 3. Taking the length from the BSTR keeps embedded null characters.
            buffer->data.assign(reinterpret_cast<const char*>(text.bstrVal), length * sizeof(WCHAR));
            return length;
        }
    }
    return 0;
}

// The choice is kept in the buffer's cType, by which StoreOutput later decodes what the driver
// wrote.
SQLSMALLINT CTypeOf(Kind kind) {
    switch (kind) {
        case Kind::kInteger:
            return SQL_C_SBIGINT;
        case Kind::kReal:
            return SQL_C_DOUBLE;
        case Kind::kBoolean:
            return SQL_C_BIT;
        case Kind::kDate:
            return SQL_C_TYPE_TIMESTAMP;
        case Kind::kTime:
        case Kind::kExact:
        case Kind::kGuid:
            return SQL_C_CHAR;
        case Kind::kBinary:
            return SQL_C_BINARY;
        default:
            return SQL_C_WCHAR;
    }
}

}  // namespace

// ODBC keeps the addresses of the data and the indicator and uses them when the statement runs.
// The buffer must therefore stay in place, with its data not resized, until the statement has run
// and StoreOutput has read it.
void BindParameter(SQLHSTMT statement, SQLUSMALLINT number, ParameterBuffer* buffer) {
    Parameter& parameter = *buffer->parameter;
    const VARIANT& value = parameter.Value();
    long type = parameter.GetType();
    if (type == adVariant || type == adEmpty) type = TypeOfValue(value);
    const Kind kind = KindOf(type);
    const long direction = parameter.GetDirection();
    // An unknown direction counts as input only. Input-output sets both flags, and a return value
    // is output only.
    const bool input = direction == adParamInput || direction == adParamInputOutput || direction == adParamUnknown;
    const bool output = direction != adParamInput && direction != adParamUnknown;
    buffer->cType = CTypeOf(kind);
    SQLULEN columnSize = 0;
    const bool null = value.vt == VT_NULL || value.vt == VT_EMPTY;
    if (input && !null) {
        columnSize = FillInput(kind, value, buffer);
        // The indicator is taken before the data grows to make room for output, so it counts the
        // input alone. "abc" in an input-output text of size 10 has an indicator of 6, while the
        // data grows to (10 + 1) * 2 = 22 bytes.
        buffer->indicator = static_cast<SQLLEN>(buffer->data.size());
    } else {
        // An output parameter also starts as null; the driver overwrites the indicator when it
        // returns a value.
        buffer->indicator = SQL_NULL_DATA;
    }
    SQLSMALLINT digits = 0;
    switch (kind) {
        case Kind::kInteger:
            buffer->sqlType = IntegerSqlType(type);
            break;
        case Kind::kReal:
            buffer->sqlType = type == adSingle ? SQL_REAL : SQL_DOUBLE;
            break;
        case Kind::kBoolean:
            buffer->sqlType = SQL_BIT;
            break;
        case Kind::kDate:
            buffer->sqlType = type == adDBDate ? SQL_TYPE_DATE : SQL_TYPE_TIMESTAMP;
            if (columnSize > 19) digits = 6;
            break;
        case Kind::kTime:
            buffer->sqlType = SQL_TYPE_TIME;
            // "hh:mm:ss." takes nine characters and the rest are fraction digits: "12:34:56.789"
            // has 12, so 3 digits, and "12:34:56" has 8, so none.
            digits = columnSize > 9 ? static_cast<SQLSMALLINT>(columnSize - 9) : 0;
            break;
        case Kind::kGuid:
            buffer->sqlType = SQL_GUID;
            // The length of a GUID's text with hyphens and without braces.
            columnSize = 36;
            break;
        case Kind::kExact:
            buffer->sqlType = SQL_NUMERIC;
            columnSize = parameter.GetPrecision() ? parameter.GetPrecision() : (type == adCurrency ? 19 : 38);
            digits = type == adCurrency ? 4 : parameter.GetNumericScale();
            // With no precision set, a decimal value declares its own scale: 12.345 gives 3,
            // whatever scale the parameter holds.
            if (type != adCurrency && !parameter.GetPrecision() && value.vt == VT_DECIMAL) digits = value.decVal.scale;
            break;
        case Kind::kBinary:
            columnSize = std::max<SQLULEN>({columnSize, static_cast<SQLULEN>(parameter.GetSize()), 1});
            buffer->sqlType = columnSize > kLongBinary ? SQL_LONGVARBINARY : SQL_VARBINARY;
            break;
        case Kind::kText:
            // The 1 keeps the size above zero for an empty text or a null in a parameter without a
            // declared size.
            columnSize = std::max<SQLULEN>({columnSize, static_cast<SQLULEN>(parameter.GetSize()), 1});
            buffer->sqlType = columnSize > kLongText ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            break;
    }
    if (output) {
        // Room for the longest value the parameter's size allows, and a terminator.
        size_t room = 64;
        if (kind == Kind::kText) room = (static_cast<size_t>(std::max(parameter.GetSize(), 1L)) + 1) * sizeof(WCHAR);
        if (kind == Kind::kBinary) room = static_cast<size_t>(std::max(parameter.GetSize(), 1L));
        // The data only ever grows, so an input longer than the declared size is kept whole.
        if (buffer->data.size() < room) buffer->data.resize(room);
    }
    // A null or an empty text leaves no bytes, yet the call below takes the address of the first
    // one. The indicator is already set, so these two bytes are not sent as part of the value.
    if (buffer->data.empty()) buffer->data.resize(sizeof(SQLWCHAR));
    const SQLSMALLINT ioType = direction == adParamInput || direction == adParamUnknown ? SQL_PARAM_INPUT
                               : direction == adParamInputOutput                        ? SQL_PARAM_INPUT_OUTPUT
                                                                                        : SQL_PARAM_OUTPUT;
    CheckOdbc(SQLBindParameter(statement, number, ioType, buffer->cType, buffer->sqlType, columnSize, digits,
                               &buffer->data[0], static_cast<SQLLEN>(buffer->data.size()), &buffer->indicator),
              SQL_HANDLE_STMT, statement);
}

// The engine's time, fraction of a second included, as a date; the fraction goes with the day's sign, as the time
// does. A time of day alone keeps the variant's day zero.
DATE DateOfStamp(const SQL_TIMESTAMP_STRUCT& stamp, bool timeOfDay) {
    DATE day = 0;
    if (!timeOfDay) DateFromParts(stamp.year, stamp.month, stamp.day, 0, 0, 0, &day);
    // The time is one quotient and meets the day in one addition: rounding twice would cost a microsecond.
    const long long micros = ((stamp.hour * 60LL + stamp.minute) * 60 + stamp.second) * 1000000 + stamp.fraction / 1000;
    const double time = static_cast<double>(micros) / static_cast<double>(kMicrosPerDay);
    // The inverse of the split in StampOfDate: day -1 at 06:00 becomes -1.25, whereas adding would
    // give -0.75, another day and time.
    return day < 0 ? day - time : day + time;
}

// Used for result cells and for output parameters. The length is in bytes and matters for text and
// binary; the fixed-width types take their size from the C type.
_variant_t CellOfBuffer(SQLSMALLINT cType, const char* data, SQLLEN length) {
    _variant_t cell;
    switch (cType) {
        case SQL_C_SBIGINT: {
            LONGLONG value;
            // Copied rather than read through a cast pointer, because a char buffer need not be
            // aligned for a 64-bit number.
            std::memcpy(&value, data, sizeof value);
            return _variant_t(value);
        }
        case SQL_C_DOUBLE: {
            double value;
            std::memcpy(&value, data, sizeof value);
            return _variant_t(value);
        }
        case SQL_C_BIT:
            return _variant_t(data[0] != 0);
        case SQL_C_TYPE_TIMESTAMP: {
            SQL_TIMESTAMP_STRUCT stamp;
            std::memcpy(&stamp, data, sizeof stamp);
            return _variant_t(DateOfStamp(stamp, false), VT_DATE);
        }
        case SQL_C_CHAR: {
            DECIMAL decimal;
            // Exact numbers are read as text to keep every digit. Times and GUIDs come through the
            // same C type; what does not parse as a decimal stays a string for the caller to
            // convert.
            if (ParseDecimal(std::string_view(data, static_cast<size_t>(length)), &decimal)) return _variant_t(decimal);
            return _variant_t(std::string(data, static_cast<size_t>(length)).c_str());
        }
        case SQL_C_BINARY: {
            SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(length));
            void* bytes = nullptr;
            SafeArrayAccessData(array, &bytes);
            // An empty value gives an array of no elements, which stays distinct from a null.
            if (length) std::memcpy(bytes, data, static_cast<size_t>(length));
            SafeArrayUnaccessData(array);
            cell.vt = VT_ARRAY | VT_UI1;
            // From here the variant owns the array and frees it when destroyed.
            cell.parray = array;
            return cell;
        }
        default:
            return _variant_t(
                _bstr_t(WideString(reinterpret_cast<const WCHAR*>(data), static_cast<size_t>(length) / sizeof(WCHAR))));
    }
}

// VT_EMPTY stands for no fixed type, and StoreOutput then leaves the value as it was decoded. A
// GUID falls to the default and is given as a string.
VARTYPE VariantTypeOf(long type) {
    switch (type) {
        case adTinyInt:
            return VT_I1;
        case adUnsignedTinyInt:
            return VT_UI1;
        case adSmallInt:
            return VT_I2;
        case adInteger:
            return VT_I4;
        case adBigInt:
            return VT_I8;
        case adSingle:
            return VT_R4;
        case adDouble:
            return VT_R8;
        case adCurrency:
            return VT_CY;
        case adDecimal:
        case adNumeric:
            return VT_DECIMAL;
        case adBoolean:
            return VT_BOOL;
        case adDate:
        case adDBDate:
        case adDBTime:
        case adDBTimeStamp:
            return VT_DATE;
        case adBinary:
        case adVarBinary:
        case adLongVarBinary:
            return VT_ARRAY | VT_UI1;
        case adVariant:
        case adEmpty:
            return VT_EMPTY;
        default:
            return VT_BSTR;
    }
}

void StoreOutput(const ParameterBuffer& buffer) {
    Parameter& parameter = *buffer.parameter;
    const long direction = parameter.GetDirection();
    // The indicator of an input still describes what was sent, so going on would write the
    // parameter's own input back over its value.
    if (direction == adParamInput || direction == adParamUnknown) return;
    if (buffer.indicator == SQL_NULL_DATA) {
        _variant_t null;
        // A new variant is VT_EMPTY, so the null has to be set explicitly.
        null.vt = VT_NULL;
        parameter.PutValue(null);
        return;
    }
    SQLLEN length = buffer.indicator;
    // The driver may report a negative code for an unknown total, or the full length of a value
    // longer than the buffer. Neither can serve as a count of bytes to read, so the length is held
    // to the buffer's size.
    if (length < 0 || static_cast<size_t>(length) > buffer.data.size())
        length = static_cast<SQLLEN>(buffer.data.size());
    _variant_t value = CellOfBuffer(buffer.cType, buffer.data.data(), length);
    const VARTYPE wanted = VariantTypeOf(parameter.GetType());
    // A currency, for example, arrives as text, is decoded as VT_DECIMAL, and becomes VT_CY here.
    if (wanted != VT_EMPTY && wanted != value.vt) ConvertVariant(&value, value, wanted);
    parameter.PutValue(value);
}

}  // namespace pavlet::provider
