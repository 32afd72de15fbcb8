// Values to text and numbers.

#include "database/value_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "pavlet/platform/variant_conversion.h"

namespace {

// Converts single values, mostly VARIANTs, to text, to a 64-bit integer or to a double. Each of
// the three readers switches on the type tag; the numeric two first try ReadSmallInteger and then
// treat the wider types in their own way. Text values are narrowed by AnsiOf or AnsiInto, and the
// text side hands numbers to the small ...ToString functions. Null and empty values become 0 as
// numbers but an empty string as text.
constexpr size_t kWorkBuffer = 512;
constexpr const char* kDefaultDateFormat = "%Y-%m-%d %H:%M:%S";

// The big-endian number in the last (up to) 8 bytes of a byte array.
LONGLONG BytesAsNumber(const VARIANT* value) {
    // The bytes 01 02 give 0x0102, which is 258. Of nine bytes the first is left out, and eight
    // bytes with the top bit set come out negative.
    const SAFEARRAY* array = value->parray;
    if (!array) return 0;
    ULONG count = 0;
    for (USHORT i = 0; i < array->cDims; ++i) count += array->rgsabound[i].cElements;
    const auto* bytes = static_cast<const BYTE*>(array->pvData);
    ULONGLONG number = 0;
    for (ULONG i = count > 8 ? count - 8 : 0; i < count; ++i) number = number << 8 | bytes[i];
    return static_cast<LONGLONG>(number);
}

// The argument counts ten-thousandths, the unit in which VT_CY stores money. Positive amounts
// round half up: 14999 gives 1 and 15000 gives 2.
LONGLONG CurrencyRounded(LONGLONG cents) {
    const LONGLONG whole = cents / 10000;
    const LONGLONG rest = cents - whole * 10000;
    return rest >= 5000 ? whole + 1 : whole;
}

// Texts of ASCII alone, the common case by far, are copied without a conversion.
std::string AnsiOf(BSTR text) {
    // SysStringLen gives 0 for a null BSTR, so a null text becomes an empty string without being
    // read.
    const UINT length = SysStringLen(text);
    std::string ansi(length, '\0');
    for (UINT i = 0; i < length; ++i) {
        // The first character outside ASCII, or a zero, abandons the copy and leaves the whole
        // text to CString.
        if (text[i] >= 0x80 || text[i] == 0) return CString(text).str();
        ansi[i] = static_cast<char>(text[i]);
    }
    return ansi;
}

// The same straight into the output, whose buffer a caller that reads many values keeps from one to the next.
void AnsiInto(CString& out, BSTR text) {
    const UINT length = SysStringLen(text);
    // The length is set before the characters are written, so nothing has to be adjusted after the
    // loop.
    char* buffer = out.GetBufferSetLength(static_cast<int>(length));
    for (UINT i = 0; i < length; ++i) {
        if (text[i] >= 0x80 || text[i] == 0) {
            // Replaces whatever the loop has already written, so no partial copy remains.
            out = CString(text);
            return;
        }
        buffer[i] = static_cast<char>(text[i]);
    }
}

}  // namespace

void IntToString(CString& out, int value) {
    LongToString(out, value);
}

void LongToString(CString& out, LONG value) {
    char buffer[kWorkBuffer] = {};
    // The cast makes the argument match %ld however wide LONG is defined.
    std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(value));
    out = buffer;
}

void ULongToString(CString& out, ULONG value) {
    char buffer[kWorkBuffer] = {};
    std::snprintf(buffer, sizeof buffer, "%lu", static_cast<unsigned long>(value));
    out = buffer;
}

void Int64ToString(CString& out, LONGLONG value) {
    char buffer[kWorkBuffer] = {};
    std::snprintf(buffer, sizeof buffer, "%lld", value);
    out = buffer;
}

void UInt64ToString(CString& out, ULONGLONG value) {
    char buffer[kWorkBuffer] = {};
    std::snprintf(buffer, sizeof buffer, "%llu", value);
    out = buffer;
}

void DoubleToString(CString& out, double value, int digits) {
    char buffer[kWorkBuffer] = {};
    // The clamp to 1 through 100 bounds the length of the %g text far below the buffer's size.
    if (digits < 1) digits = 1;
    if (digits > 100) digits = 100;
    // The size is passed two short to leave room for the point that may be inserted below.
    std::snprintf(buffer, sizeof buffer - 2, "%.*g", digits, value);
    // The runtime's form keeps a point in every finite number: "100." and "1.e+21".
    if (std::strpbrk(buffer, ".ni") == nullptr) {
        // The point goes before the exponent, or at the end if there is none. With "1e+21" the
        // tail "e+21" moves from index 1 to 2 and the point takes index 1; "100" simply becomes
        // "100.". The search for 'n' and 'i' above leaves "nan" and "inf" alone.
        char* exponent = std::strchr(buffer, 'e');
        const size_t at = exponent ? static_cast<size_t>(exponent - buffer) : std::strlen(buffer);
        // The ranges overlap, hence memmove; the added 1 carries the terminator along.
        std::memmove(buffer + at + 1, buffer + at, std::strlen(buffer + at) + 1);
        buffer[at] = '.';
    }
    out = buffer;
}

void FloatToString(CString& out, float value) {
    // Ten digits are more than a float holds, so its binary rounding becomes visible: 0.1f gives
    // "0.1000000015".
    DoubleToString(out, value, 10);
}

namespace {

// Empty, null and the integer types of at most 32 bits, which both numeric readers take as they are.
bool ReadSmallInteger(const VARIANT* value, LONGLONG* integer) {
    // False tells the caller to handle the type itself, and *integer is then left unset.
    switch (value->vt) {
        case VT_EMPTY:
        case VT_NULL:
            *integer = 0;
            return true;
        case VT_I1:
            *integer = value->cVal;
            return true;
        case VT_I2:
            *integer = value->iVal;
            return true;
        case VT_I4:
            *integer = value->lVal;
            return true;
        case VT_INT:
            *integer = value->intVal;
            return true;
        case VT_UI1:
            *integer = value->bVal;
            return true;
        case VT_UI2:
            *integer = value->uiVal;
            return true;
        case VT_UI4:
            *integer = value->ulVal;
            return true;
        case VT_UINT:
            *integer = value->uintVal;
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace {

// Toward zero; a value beyond the 64-bit range gives the nearest end of it, and NaN gives 0.
LONGLONG Truncated(double number) {
    // Converting NaN or an out-of-range double to an integer is undefined, so these cases are
    // settled before the cast. The upper test uses >= because the bound is 2^63, one more than the
    // largest LONGLONG; the lower bound is itself a valid result, so only values below it are
    // caught.
    if (std::isnan(number)) return 0;
    if (number >= 9223372036854775808.0) return std::numeric_limits<LONGLONG>::max();
    if (number < -9223372036854775808.0) return std::numeric_limits<LONGLONG>::min();
    return static_cast<LONGLONG>(number);
}

}  // namespace

LONGLONG VariantToInt64(const VARIANT* value) {
    if (LONGLONG integer; ReadSmallInteger(value, &integer)) return integer;
    switch (value->vt) {
        case VT_I8:
        case VT_UI8:
            // Both types are read through the signed member, so a VT_UI8 above the signed maximum
            // comes back negative.
            return value->llVal;
        case VT_R4:
            return Truncated(value->fltVal);
        case VT_R8:
            return Truncated(value->dblVal);
        case VT_CY:
            // Currency is rounded, unlike floating-point values and decimals, which lose their
            // fraction.
            return CurrencyRounded(value->cyVal.int64);
        case VT_BSTR:
            // strtoll stops at the first character that does not fit: "12.7" gives 12, and "abc"
            // gives 0. A number beyond the range gives the nearest limit.
            return std::strtoll(AnsiOf(value->bstrVal).c_str(), nullptr, 10);
        case VT_BOOL:
            // Only VARIANT_TRUE, which is -1, counts as true; a boolVal of 1 gives 0. The other
            // two readers use the same test.
            return value->boolVal == VARIANT_TRUE ? 1 : 0;
        case VT_DECIMAL:
            return std::strtoll(pavlet::DecimalText(value->decVal).c_str(), nullptr, 10);
        case VT_ARRAY | VT_UI1:
            return BytesAsNumber(value);
        default: {
            SHORT first;
            std::memcpy(&first, &value->llVal, sizeof first);
            return first;
        }
    }
}

double VariantToDouble(const VARIANT* value) {
    if (LONGLONG integer; ReadSmallInteger(value, &integer)) return static_cast<double>(integer);
    switch (value->vt) {
        case VT_I8:
            return static_cast<double>(value->llVal);
        case VT_UI8:
            return static_cast<double>(value->ullVal);
        case VT_R4:
            return value->fltVal;
        case VT_CY: {
            // The remainder keeps the sign of the amount, so both parts add up for negative values
            // too: -12345 splits into -1 and -2345 and gives -1.2345.
            const LONGLONG whole = value->cyVal.int64 / 10000;
            return static_cast<double>(whole) + static_cast<double>(value->cyVal.int64 - whole * 10000) * 0.0001;
        }
        case VT_BSTR:
            return std::atof(AnsiOf(value->bstrVal).c_str());
        case VT_BOOL:
            return value->boolVal == VARIANT_TRUE ? 1.0 : 0.0;
        case VT_DECIMAL:
            return std::atof(pavlet::DecimalText(value->decVal).c_str());
        case VT_ARRAY | VT_UI1:
            return static_cast<double>(BytesAsNumber(value));
        default: {
            // VT_R8 has no case of its own and is read here, as is VT_DATE, which also stores a
            // double. Copying the bytes avoids reading them through a union member of another
            // type.
            double bytes;
            std::memcpy(&bytes, &value->llVal, sizeof bytes);
            return bytes;
        }
    }
}

void VariantToString(CString& out, const VARIANT* value, const char* dateFormat) {
    // Types that the switch does not name, among them VT_NULL, VT_EMPTY and byte arrays, keep this
    // empty text.
    out.Empty();
    switch (value->vt) {
        case VT_I1:
            LongToString(out, value->cVal);
            break;
        case VT_I2:
            LongToString(out, value->iVal);
            break;
        case VT_I4:
            LongToString(out, value->lVal);
            break;
        case VT_INT:
            LongToString(out, value->intVal);
            break;
        case VT_UI1:
            ULongToString(out, value->bVal);
            break;
        case VT_UI2:
            ULongToString(out, value->uiVal);
            break;
        case VT_UI4:
            ULongToString(out, value->ulVal);
            break;
        case VT_UINT:
            ULongToString(out, value->uintVal);
            break;
        case VT_I8:
            Int64ToString(out, value->llVal);
            break;
        case VT_UI8:
            UInt64ToString(out, value->ullVal);
            break;
        case VT_R4:
            FloatToString(out, value->fltVal);
            break;
        case VT_R8:
            // Twenty digits show the stored binary value rather than the shortest form: 0.1 ends
            // in 555 after sixteen zeros.
            DoubleToString(out, value->dblVal, 20);
            break;
        case VT_CY:
            out = pavlet::CurrencyText(value->cyVal.int64).c_str();
            break;
        case VT_DATE:
            out = COleDateTime(value->date).Format(dateFormat && *dateFormat ? dateFormat : kDefaultDateFormat);
            break;
        case VT_BSTR:
            AnsiInto(out, value->bstrVal);
            break;
        case VT_BOOL:
            out = value->boolVal == VARIANT_TRUE ? "1" : "0";
            break;
        case VT_DECIMAL:
            out = pavlet::DecimalText(value->decVal).c_str();
            break;
        default:
            break;
    }
}

void VariantToTrimmedString(CString& out, const VARIANT* value, const char* dateFormat) {
    VariantToString(out, value, dateFormat);
    // White space is never part of a double-byte character, so a text that neither begins nor ends with it has
    // nothing to trim.
    const auto isSpace = [](char c) { return c != '\0' && std::strchr(" \t\r\n\v\f", c) != nullptr; };
    // The empty test must come first, because GetLength() - 1 would be -1 for an empty text. Trim
    // is called only when one end has white space.
    if (!out.IsEmpty() && (isSpace(out.GetAt(0)) || isSpace(out.GetAt(out.GetLength() - 1)))) out.Trim();
}
