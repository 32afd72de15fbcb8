#pragma once

// The COM support classes that the database wrappers are written against, the same on every target: `_bstr_t`
// (a shared UTF-16 text), `_variant_t` (a VARIANT that owns its value) and `_com_error`, the exception that carries a
// failed result code with the provider's description. Conversions go through the library's own rules
// (variant_conversion.h), never through the user's locale. Objects belong to one thread at a time.

#include <memory>
#include <string>

#include "pavlet/platform/ole_automation.h"

class PAVLET_API _bstr_t {
public:
    _bstr_t() = default;
    _bstr_t(const char* ansi);   // NOLINT: converted from the ANSI code page, as the COM support library does
    _bstr_t(const WCHAR* wide);  // NOLINT
    _bstr_t(const std::basic_string<WCHAR>& wide);  // NOLINT
    // Takes a copy of the text, or owns it when `copy` is false.
    _bstr_t(BSTR text, bool copy);

    const WCHAR* wide() const;  // never null
    operator const WCHAR*() const { return wide(); }
    // The text in the ANSI code page, kept with the object until it changes.
    operator const char*() const;
    UINT length() const;
    // A new BSTR that the caller frees.
    BSTR copy() const;
    bool operator==(const _bstr_t& other) const;
    bool operator!=(const _bstr_t& other) const { return !(*this == other); }
    _bstr_t& operator+=(const _bstr_t& other);

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};

class PAVLET_API _variant_t : public tagVARIANT {
public:
    _variant_t() { VariantInit(this); }
    _variant_t(const VARIANT& value);  // NOLINT: a deep copy
    _variant_t(const _variant_t& value);
    _variant_t(_variant_t&& value) noexcept;
    _variant_t(VARIANT& value, bool copy);           // takes the value over when `copy` is false
    _variant_t(short value, VARTYPE type = VT_I2);   // NOLINT: the implicit forms mirror the COM support library
    _variant_t(int value, VARTYPE type = VT_I4);     // NOLINT
    _variant_t(long value, VARTYPE type = VT_I4);    // NOLINT
    _variant_t(long long value);                     // NOLINT
    _variant_t(unsigned char value);                 // NOLINT
    _variant_t(char value);                          // NOLINT
    _variant_t(unsigned short value);                // NOLINT
    _variant_t(unsigned int value);                  // NOLINT
    _variant_t(unsigned long value);                 // NOLINT
    _variant_t(unsigned long long value);            // NOLINT
    _variant_t(float value);                         // NOLINT
    _variant_t(double value, VARTYPE type = VT_R8);  // NOLINT: VT_DATE makes a date
    _variant_t(const CY& value);                     // NOLINT
    _variant_t(const DECIMAL& value);                // NOLINT
    _variant_t(bool value);                          // NOLINT
    _variant_t(const char* ansi);                    // NOLINT
    _variant_t(const WCHAR* wide);                   // NOLINT
    _variant_t(const _bstr_t& text);                 // NOLINT
    ~_variant_t() { VariantClear(this); }

    _variant_t& operator=(const _variant_t& value);
    _variant_t& operator=(_variant_t&& value) noexcept;
    _variant_t& operator=(const VARIANT& value);

    void Clear() { VariantClear(this); }
    // Converts in place, or from `source`; a failed conversion raises `_com_error` and leaves the value.
    void ChangeType(VARTYPE type, const _variant_t* source = nullptr);
    void Attach(VARIANT& value);  // takes the value over and leaves `value` empty
    VARIANT Detach();

    // Typed reads, each through ChangeType.
    operator short() const;
    operator int() const;
    operator long long() const;
    operator double() const;
    operator bool() const;
    operator _bstr_t() const;
    operator CY() const;
    operator DECIMAL() const;

private:
    _variant_t Converted(VARTYPE type) const;
};

class PAVLET_API _com_error {
public:
    explicit _com_error(HRESULT result, const _bstr_t& description = _bstr_t(), const _bstr_t& source = _bstr_t());

    HRESULT Error() const { return m_result; }
    // The provider's texts; empty when it gave none.
    _bstr_t Description() const { return m_description; }
    _bstr_t Source() const { return m_source; }
    // The standard text for the code: the system's message, "IDispatch error #n" or "Unknown error 0x...".
    const char* ErrorMessage() const;

private:
    HRESULT m_result;
    _bstr_t m_description;
    _bstr_t m_source;
    mutable std::string m_message;
};

// Throws `_com_error` for the result.
[[noreturn]] PAVLET_API void _com_issue_error(HRESULT result);

namespace pavlet {

[[noreturn]] PAVLET_INTERNAL_API void RaiseComError(HRESULT result, const char* description, const char* source = "");

// The system's message for a result code without its line end, or "" when it has none.
PAVLET_INTERNAL_API std::string SystemResultMessage(HRESULT result);

}  // namespace pavlet
