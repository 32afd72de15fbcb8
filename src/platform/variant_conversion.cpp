// Conversions between the scalar VARIANT types. Numbers pass through a long double, which holds every 64-bit integer
// exactly; conversions to integers round half to even and refuse what does not fit.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "pavlet/platform/variant_conversion.h"
#include "platform/ascii_case.h"

namespace pavlet {
namespace {

// Characters outside ASCII become '?', which NumberOfText refuses. A null BSTR has length 0 and
// gives an empty string.
std::string AsciiOf(BSTR text) {
    std::string narrow;
    const UINT length = SysStringLen(text);
    narrow.reserve(length);
    for (UINT i = 0; i < length; ++i) narrow += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return narrow;
}

// Right for ASCII only, since each char is widened by itself. The caller owns the string; null
// means that allocation failed.
BSTR BstrOf(const std::string& ascii) {
    std::basic_string<WCHAR> wide(ascii.begin(), ascii.end());
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Takes true and false in any case, with -1 for true to match VARIANT_TRUE, or a number that fills
// the whole trimmed text. Callers must test the result, since number may be set even on a
// mismatch.
HRESULT NumberOfText(BSTR text, long double* number) {
    const std::string ascii = Trimmed(AsciiOf(text));
    if (EqualNoCase(ascii, "true")) {
        *number = -1;
        return S_OK;
    }
    if (EqualNoCase(ascii, "false")) {
        *number = 0;
        return S_OK;
    }
    // Keeps out what strtold would also accept, such as "inf", "nan" and "0x10".
    if (ascii.empty() || ascii.find_first_not_of("+-0123456789.eE") != std::string::npos) return DISP_E_TYPEMISMATCH;
    char* end = nullptr;
    *number = std::strtold(ascii.c_str(), &end);
    // "1-2" passes the character check, but strtold stops at the '-', so it is refused here.
    return *end == '\0' ? S_OK : DISP_E_TYPEMISMATCH;
}

// The value of a scalar as a number.
HRESULT NumberOf(const VARIANT& value, long double* number) {
    switch (value.vt) {
        // An empty variant counts as 0, while VT_NULL reaches the default and is refused.
        case VT_EMPTY:
            *number = 0;
            return S_OK;
        case VT_I1:
            *number = value.cVal;
            return S_OK;
        case VT_UI1:
            *number = value.bVal;
            return S_OK;
        case VT_I2:
            *number = value.iVal;
            return S_OK;
        case VT_UI2:
            *number = value.uiVal;
            return S_OK;
        case VT_I4:
            *number = value.lVal;
            return S_OK;
        case VT_INT:
            *number = value.intVal;
            return S_OK;
        case VT_UI4:
            *number = value.ulVal;
            return S_OK;
        case VT_UINT:
            *number = value.uintVal;
            return S_OK;
        case VT_I8:
            *number = value.llVal;
            return S_OK;
        case VT_UI8:
            *number = value.ullVal;
            return S_OK;
        case VT_R4:
            *number = value.fltVal;
            return S_OK;
        case VT_R8:
            *number = value.dblVal;
            return S_OK;
        case VT_DATE:
            *number = value.date;
            return S_OK;
        case VT_BOOL:
            *number = value.boolVal ? -1 : 0;
            return S_OK;
        // A currency is a whole number of ten-thousandths: 12345 stands for 1.2345.
        case VT_CY:
            *number = static_cast<long double>(value.cyVal.int64) / 10000;
            return S_OK;
        case VT_DECIMAL:
            *number = std::strtold(DecimalText(value.decVal).c_str(), nullptr);
            return S_OK;
        case VT_BSTR:
            return NumberOfText(value.bstrVal, number);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

template <typename Integer>
HRESULT ToInteger(long double number, Integer* target) {
    // Rounded before the range check, so for a BYTE 255.4 gives 255 and fits, while 255.5 gives
    // 256 and overflows. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const long double rounded = std::nearbyint(number);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too;
    // casting it to an integer would be undefined.
    if (!(rounded >= static_cast<long double>(std::numeric_limits<Integer>::min()) &&
          rounded <= static_cast<long double>(std::numeric_limits<Integer>::max()))) {
        return DISP_E_OVERFLOW;
    }
    *target = static_cast<Integer>(rounded);
    return S_OK;
}

// The member chosen here sets the range that is checked. The tag is left to ConvertVariant, and on
// failure no member is written.
HRESULT ToInteger(long double number, VARIANT* target, VARTYPE type) {
    switch (type) {
        case VT_I1:
            return ToInteger(number, &target->cVal);
        case VT_UI1:
            return ToInteger(number, &target->bVal);
        case VT_I2:
            return ToInteger(number, &target->iVal);
        case VT_UI2:
            return ToInteger(number, &target->uiVal);
        case VT_I4:
            return ToInteger(number, &target->lVal);
        case VT_INT:
            return ToInteger(number, &target->intVal);
        case VT_UI4:
            return ToInteger(number, &target->ulVal);
        case VT_UINT:
            return ToInteger(number, &target->uintVal);
        case VT_I8:
            return ToInteger(number, &target->llVal);
        case VT_UI8:
            return ToInteger(number, &target->ullVal);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

// Must name the same types as the ToInteger switch: one missing here is refused by Convert,
// although ToInteger could store it.
bool IsInteger(VARTYPE type) {
    switch (type) {
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_INT:
        case VT_UI4:
        case VT_UINT:
        case VT_I8:
        case VT_UI8:
            return true;
        default:
            return false;
    }
}

// Failure shows only in result: an empty string also comes back with S_OK, for an empty variant.
std::string TextOf(const VARIANT& value, HRESULT* result) {
    char buffer[64];
    *result = S_OK;
    switch (value.vt) {
        case VT_EMPTY:
            return std::string();
        case VT_R4:
            // Seven digits for a float, like fifteen for a double, hide the binary rounding error:
            // 0.1f prints as 0.1, not 0.100000001.
            std::snprintf(buffer, sizeof buffer, "%.7g", value.fltVal);
            return buffer;
        case VT_R8:
            std::snprintf(buffer, sizeof buffer, "%.15g", value.dblVal);
            return buffer;
        case VT_CY:
            return CurrencyText(value.cyVal.int64);
        case VT_DECIMAL: {
            // As a number's text, without the zeros that only the scale put there.
            std::string text = DecimalText(value.decVal);
            // Zeros are cut only if there is a point, so "100" stays whole. "1.500" becomes "1.5",
            // and "2.00" becomes "2." and then "2".
            if (text.find('.') != std::string::npos) {
                text.erase(text.find_last_not_of('0') + 1);
                if (text.back() == '.') text.pop_back();
            }
            return text;
        }
        case VT_DATE:
            return DateText(value.date);
        case VT_BOOL:
            return value.boolVal ? "True" : "False";
        // Kept apart because values above 2^63 - 1 do not fit the long long that prints the other
        // integers below.
        case VT_UI8:
            std::snprintf(buffer, sizeof buffer, "%llu", value.ullVal);
            return buffer;
        default:
            break;
    }
    long double number;
    *result = NumberOf(value, &number);
    if (FAILED(*result)) return std::string();
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(number));
    return buffer;
}

HRESULT ToDecimal(const VARIANT& value, DECIMAL* target) {
    switch (value.vt) {
        case VT_DECIMAL:
            *target = value.decVal;
            return S_OK;
        case VT_R4:
        case VT_R8:
        case VT_DATE: {
            long double number;
            // The result needs no test, since NumberOf succeeds for these three types.
            NumberOf(value, &number);
            return DecimalFromDouble(static_cast<double>(number), target) ? S_OK : DISP_E_OVERFLOW;
        }
        case VT_BSTR:
            return ParseDecimal(AsciiOf(value.bstrVal), target) ? S_OK : DISP_E_TYPEMISMATCH;
        default: {
            HRESULT result;
            const std::string text = TextOf(value, &result);
            if (FAILED(result)) return result;
            // The text of a boolean is a word, so its number is parsed instead.
            return ParseDecimal(value.vt == VT_BOOL ? (value.boolVal ? "-1" : "0") : text, target) ? S_OK
                                                                                                   : DISP_E_OVERFLOW;
        }
    }
}

HRESULT ToCurrency(const VARIANT& value, CY* target) {
    if (value.vt == VT_CY) {
        *target = value.cyVal;
        return S_OK;
    }
    long double number;
    const HRESULT result = NumberOf(value, &number);
    if (FAILED(result)) return result;
    // Scaled before rounding, so the fourth decimal is the one rounded: 1.23456 becomes 12345.6
    // and then 12346, which is 1.2346. ToInteger also refuses what exceeds 64 bits.
    return ToInteger(number * 10000, &target->int64);
}

// Fills in the value of target, which must be initialised and empty. Text, decimals, currencies
// and dates have their own routes; the other types start from NumberOf.
HRESULT Convert(VARIANT* target, const VARIANT& source, VARTYPE type) {
    if (source.vt == VT_NULL) return type == VT_NULL ? S_OK : DISP_E_TYPEMISMATCH;
    // Stands before the array check, so that an array asked for as its own type still goes to
    // CopyVariant.
    if (source.vt == type) return pavlet::CopyVariant(target, source);
    if ((source.vt & VT_ARRAY) || (type & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
    long double number = 0;
    HRESULT result = S_OK;
    switch (type) {
        case VT_BSTR: {
            const std::string text = TextOf(source, &result);
            if (FAILED(result)) return result;
            target->bstrVal = BstrOf(text);
            return target->bstrVal ? S_OK : E_OUTOFMEMORY;
        }
        case VT_DECIMAL: {
            DECIMAL decimal;
            result = ToDecimal(source, &decimal);
            if (SUCCEEDED(result)) target->decVal = decimal;
            return result;
        }
        case VT_CY:
            return ToCurrency(source, &target->cyVal);
        case VT_DATE:
            // Text is parsed as a date, while any other source gives its number as the date value.
            if (source.vt == VT_BSTR) {
                return ParseDateText(AsciiOf(source.bstrVal), &target->date) ? S_OK : DISP_E_TYPEMISMATCH;
            }
            result = NumberOf(source, &number);
            if (SUCCEEDED(result)) target->date = static_cast<DATE>(number);
            return result;
        default:
            break;
    }
    result = NumberOf(source, &number);
    if (FAILED(result)) return result;
    if (IsInteger(type)) return ToInteger(number, target, type);
    switch (type) {
        case VT_R4:
            // Checked before the cast, which has no defined result for finite values beyond the
            // range of float.
            if (std::fabs(number) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
            target->fltVal = static_cast<float>(number);
            return S_OK;
        case VT_R8:
            target->dblVal = static_cast<double>(number);
            return S_OK;
        case VT_BOOL:
            // Anything but 0 is true, even 0.1, since nothing is rounded first.
            target->boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

}  // namespace

// Builds the value in a local variant, so that target keeps its old one on failure and may be the
// same object as source. target must be initialised, because its old value is cleared.
HRESULT ConvertVariant(VARIANT* target, const VARIANT& source, VARTYPE type) {
    if (type == VT_EMPTY || type == VT_NULL) {
        if (type == VT_NULL || source.vt == VT_NULL || source.vt == VT_EMPTY || type == VT_EMPTY) {
            // These two types carry no value, so a cleared target with the right tag is the whole
            // result.
            VariantClear(target);
            target->vt = type;
            return S_OK;
        }
    }
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT result = Convert(&converted, source, type);
    if (FAILED(result)) return result;
    if (converted.vt == VT_EMPTY) converted.vt = type;  // Convert fills the value; the tag is set here
    // Only now is the old value released, when source has been read completely.
    VariantClear(target);
    // The copied bytes take ownership of a string with them, so converted must not be cleared
    // afterwards.
    std::memcpy(static_cast<void*>(target), &converted, sizeof converted);
    return S_OK;
}

}  // namespace pavlet
