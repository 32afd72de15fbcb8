#pragma once

// COleVariant: a VARIANT that owns its value, with the class library's constructors. Value type.

#include "pavlet/platform/classlib/collections.h"
#include "pavlet/platform/classlib/ole_currency.h"
#include "pavlet/platform/classlib/ole_date_time.h"

class PAVLET_API COleVariant : public tagVARIANT {
public:
    COleVariant() { VariantInit(this); }
    COleVariant(const VARIANT& value);  // NOLINT: a deep copy
    COleVariant(const COleVariant& value);
    COleVariant(const char* text);                   // NOLINT: a BSTR converted from ANSI
    COleVariant(const CString& text);                // NOLINT
    COleVariant(BYTE value);                         // NOLINT
    COleVariant(short value, VARTYPE type = VT_I2);  // NOLINT: VT_BOOL makes a boolean
    COleVariant(LONG value, VARTYPE type = VT_I4);   // NOLINT: VT_BOOL or VT_ERROR
    COleVariant(LONGLONG value);                     // NOLINT
    COleVariant(float value);                        // NOLINT
    COleVariant(double value);                       // NOLINT
    COleVariant(const COleCurrency& value);          // NOLINT
    COleVariant(const COleDateTime& value);          // NOLINT
    COleVariant(const CByteArray& bytes);            // NOLINT: VT_ARRAY|VT_UI1
    ~COleVariant() { VariantClear(this); }

    COleVariant& operator=(const COleVariant& value);
    COleVariant& operator=(const VARIANT& value);

    void Clear() { VariantClear(this); }
    // Converts in place, or from `source`; false when the value cannot be converted (the value then stays).
    bool ChangeType(VARTYPE type, const VARIANT* source = nullptr);
    void Attach(VARIANT& value);
    VARIANT Detach();
    operator LPVARIANT() { return this; }
    bool operator==(const VARIANT& other) const;
};
