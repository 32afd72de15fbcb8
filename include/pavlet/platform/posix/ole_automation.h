#pragma once

// The OLE automation values on a system without them: result codes, BSTR texts, DATE, CY and DECIMAL numbers, safe
// arrays and VARIANT. Layouts and behaviour follow what callers of these calls expect on Windows.

#include "pavlet/platform/posix/ole_strings.h"
#include "pavlet/platform/posix/types.h"

using SCODE = LONG;
using VARTYPE = unsigned short;
using VARIANT_BOOL = short;
using DATE = double;
using FLOAT = float;
using DOUBLE = double;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

constexpr bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}
constexpr bool FAILED(HRESULT result) {
    return result < 0;
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004);
inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000A);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000D);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using CLSID = GUID;
using IID = GUID;

inline bool operator==(const GUID& left, const GUID& right) {
    if (left.Data1 != right.Data1 || left.Data2 != right.Data2 || left.Data3 != right.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (left.Data4[i] != right.Data4[i]) return false;
    }
    return true;
}
inline bool operator!=(const GUID& left, const GUID& right) {
    return !(left == right);
}

// A count of ten-thousandths.
union tagCY {
    struct {
        ULONG Lo;
        LONG Hi;
    };
    LONGLONG int64;
};
using CY = tagCY;
using CURRENCY = tagCY;

// A 96-bit magnitude scaled by a power of ten from 0 to 28.
struct tagDEC {
    USHORT wReserved;
    union {
        struct {
            BYTE scale;
            BYTE sign;  // DECIMAL_NEG or 0
        };
        USHORT signscale;
    };
    ULONG Hi32;
    union {
        struct {
            ULONG Lo32;
            ULONG Mid32;
        };
        ULONGLONG Lo64;
    };
};
using DECIMAL = tagDEC;
inline constexpr BYTE DECIMAL_NEG = 0x80;

struct tagSAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
using SAFEARRAYBOUND = tagSAFEARRAYBOUND;

// The bounds are stored last dimension first, as on Windows.
struct tagSAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};
using SAFEARRAY = tagSAFEARRAY;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0xFFF,
};

struct tagVARIANT {
    union {
        struct {
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                SAFEARRAY* parray;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                DECIMAL* pdecVal;
                tagVARIANT* pvarVal;
                void* byref;
            };
        };
        DECIMAL decVal;
    };
};
using VARIANT = tagVARIANT;
using VARIANTARG = tagVARIANT;
using LPVARIANT = VARIANT*;

// BSTR texts beside those of ole_strings.h. A null BSTR is the empty text. Any thread may call these.
PAVLET_API BSTR SysAllocString(const OLECHAR* text);
PAVLET_API BSTR SysAllocStringByteLen(const char* bytes, UINT length);
PAVLET_API UINT SysStringByteLen(BSTR text);

PAVLET_API void VariantInit(VARIANT* value);
PAVLET_API HRESULT VariantClear(VARIANT* value);
// Deep copies: a BSTR and an array are duplicated.
PAVLET_API HRESULT VariantCopy(VARIANT* target, VARIANT* source);

PAVLET_API SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dimensions, SAFEARRAYBOUND* bounds);
PAVLET_API SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG elements);
PAVLET_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
PAVLET_API HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** target);
// Dimensions count from 1.
PAVLET_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
PAVLET_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);
// The index holds one subscript for each dimension, the first dimension first.
PAVLET_API HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* index, void* element);
PAVLET_API HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* index, void* element);
PAVLET_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
PAVLET_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

// COM is only counted here: there are no apartments to join.
inline constexpr DWORD COINIT_MULTITHREADED = 0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 2;
PAVLET_API HRESULT CoInitialize(void* reserved);
PAVLET_API HRESULT CoInitializeEx(void* reserved, DWORD model);
PAVLET_API void CoUninitialize();
