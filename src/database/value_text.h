#pragma once

// How every database wrapper renders a value: numbers as decimal text, currency with up to four decimals and no
// trailing zeros, dates as "%Y-%m-%d %H:%M:%S" unless a format is given, booleans as "1" and "0", decimals with their
// scale. Internal to the library; exported only for its tests.

#include "pavlet/platform/classlib.h"

PAVLET_INTERNAL_API void IntToString(CString& out, int value);
PAVLET_INTERNAL_API void LongToString(CString& out, LONG value);
PAVLET_INTERNAL_API void ULongToString(CString& out, ULONG value);
PAVLET_INTERNAL_API void Int64ToString(CString& out, LONGLONG value);
PAVLET_INTERNAL_API void UInt64ToString(CString& out, ULONGLONG value);
// `digits` significant digits, fixed or exponent notation as %g chooses; a whole number keeps its point ("100.").
PAVLET_INTERNAL_API void DoubleToString(CString& out, double value, int digits);
PAVLET_INTERNAL_API void FloatToString(CString& out, float value);

PAVLET_INTERNAL_API LONGLONG VariantToInt64(const VARIANT* value);
PAVLET_INTERNAL_API double VariantToDouble(const VARIANT* value);
// A null or empty date format gives "%Y-%m-%d %H:%M:%S".
PAVLET_INTERNAL_API void VariantToString(CString& out, const VARIANT* value, const char* dateFormat);
PAVLET_INTERNAL_API void VariantToTrimmedString(CString& out, const VARIANT* value, const char* dateFormat);
