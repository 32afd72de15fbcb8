#pragma once

// CRegistry: a host's settings (integers, strings, binary values, structures and string arrays) under
// HKEY_LOCAL_MACHINE\Software\<company>\<product>\<section>. The host names company and product once with
// SetRegistryKey; each read or write then opens the section's key, makes one registry call and closes it again.
// Failures show only in the results: the default, FALSE or 0. Without the right to write to HKEY_LOCAL_MACHINE every
// call fails, readers included.
//
// The object takes no lock; distinct objects may be used on distinct threads.

#include "pavlet/platform/classlib.h"
#include "pavlet/platform/system_services.h"

class PAVLET_API CRegistry {
public:
    CRegistry();
    virtual ~CRegistry();

    // "company\product" or "company/product": the text before the first separator is the company, all after it the
    // product. An empty part becomes "Unknown Company" or "Unknown Product".
    void SetRegistryKey(const char* key);
    // The same with the text of a string resource.
    void SetRegistryKey(UINT resourceId);

    // The value's four bytes whatever its type; the default when it is missing or longer.
    UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
    BOOL WriteProfileInt(const char* section, const char* entry, int value);

    // The value's text up to its first zero; the default when it is missing.
    CString GetProfileString(const char* section, const char* entry, const char* defaultText = nullptr);
    // A null entry deletes the whole section, which fails while it has sub-keys; a null value deletes the entry.
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);

    // Zero-fills the buffer, copies as much of the value as fits and returns the buffer's size; 0 when it is missing.
    UINT GetProfileBinary(const char* section, const char* entry, void* buffer, UINT size);
    BOOL GetProfileBinary(const char* section, const char* entry, CByteArray& bytes);
    BOOL WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT count);
    BOOL WriteProfileBinary(const char* section, const char* entry, const CByteArray& bytes);

    // TRUE when the value filled the buffer; otherwise the buffer receives the defaults, or zeros without them.
    BOOL GetProfileStruct(const char* section, const char* entry, void* buffer, UINT size, const void* defaults);
    BOOL WriteProfileStruct(const char* section, const char* entry, const void* buffer, UINT size);

    // The strings up to the first empty one.
    BOOL GetProfileStringArray(const char* section, const char* entry, CStringArray& strings);
    BOOL WriteProfileStringArray(const char* section, const char* entry, const CStringArray& strings);

protected:
    // Keys that the caller closes with RegCloseKey; null when they cannot be opened.
    HKEY GetAppRegistryKey();
    HKEY GetSectionKey(const char* section);

    // The value's bytes in a block that the caller frees with delete[].
    BOOL GetProfileBinary(const char* section, const char* entry, BYTE** data, UINT* count);
    BOOL GetStringArrayFromRegistry(HKEY key, const char* entry, CStringArray& strings);
    BOOL SetStringArrayIntoRegistry(HKEY key, const char* entry, const CStringArray& strings);

    CString m_strRegistryKey;
    CString m_strCompany;
    CString m_strProduct;
};
