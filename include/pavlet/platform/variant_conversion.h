#pragma once

// The value conversions that the library applies to VARIANTs, the same on every target (the system's own conversions
// on Windows follow the user's locale; these never do). Any thread may call them.

#include <string>
#include <string_view>

#include "pavlet/platform/ole_automation.h"

namespace pavlet {

// A calendar moment, as DATE holds it: days since 1899-12-30, the fraction of a day the time (its magnitude, also
// before 1899-12-30). Years 100 to 9999.
struct DateParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int dayOfWeek = 0;  // 1 Sunday .. 7 Saturday
    int dayOfYear = 0;  // 1 .. 366
};

PAVLET_INTERNAL_API bool DateFromParts(int year, int month, int day, int hour, int minute, int second, DATE* date);
// Rounded to the nearest second.
PAVLET_INTERNAL_API bool PartsFromDate(DATE date, DateParts* parts);
// "YYYY-MM-DD hh:mm:ss", "YYYY-MM-DD", "YYYY/MM/DD hh:mm[:ss]", "hh:mm:ss", with an optional "T" or fraction.
PAVLET_INTERNAL_API bool ParseDateText(std::string_view text, DATE* date);
PAVLET_INTERNAL_API std::string DateText(DATE date);

// The decimal digits of the whole 96-bit magnitude, with the point and sign; trailing zeros stay.
PAVLET_INTERNAL_API std::string DecimalText(const DECIMAL& value);
// Digits with an optional sign, point and exponent; false when the text is no number or too large.
PAVLET_INTERNAL_API bool ParseDecimal(std::string_view text, DECIMAL* value);
PAVLET_INTERNAL_API bool DecimalFromDouble(double number, DECIMAL* value);

// A currency amount with up to four decimals and no trailing zeros: 2.5, 10, -0.0001.
PAVLET_INTERNAL_API std::string CurrencyText(LONGLONG tenThousandths);

// Converts the value to the type (VT_ARRAY|VT_UI1 only from and to itself). Results as VariantChangeType's. The
// target is cleared first and may be the source.
PAVLET_INTERNAL_API HRESULT ConvertVariant(VARIANT* target, const VARIANT& source, VARTYPE type);

// The bytes one value of the type takes as an array's element; 0 for a type that cannot be one.
constexpr ULONG VariantTypeSize(VARTYPE type) {
    switch (type) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_DECIMAL:
            return sizeof(DECIMAL);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return 0;
    }
}

// VariantCopy, whose source Windows declares writable although it only reads it.
inline HRESULT CopyVariant(VARIANT* target, const VARIANT& source) {
    return VariantCopy(target, const_cast<VARIANT*>(&source));
}

}  // namespace pavlet
