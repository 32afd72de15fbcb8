// The firmware's SMBIOS table as WMI publishes it. The calling thread must have initialised COM.

#include "pavlet/platform/system_services.h"

#include <wbemidl.h>

namespace {

// Held here rather than linked from a library of GUIDs.
constexpr CLSID kWbemLocator = {0x4590f811, 0x1d3a, 0x11d0, {0x89, 0x1f, 0x00, 0xaa, 0x00, 0x4b, 0x2e, 0x24}};
constexpr IID kIWbemLocator = {0xdc12a687, 0x737f, 0x11cf, {0x88, 0x4d, 0x00, 0xaa, 0x00, 0x4b, 0x2e, 0x24}};
constexpr DWORD kAuthenticationWinNT = 10;

template <class Interface>
struct Releaser {
    Interface* pointer = nullptr;
    ~Releaser() {
        if (pointer) pointer->Release();
    }
};

struct Text {
    BSTR value;
    explicit Text(const wchar_t* text) : value(SysAllocString(text)) {}
    ~Text() { SysFreeString(value); }
};

struct Variant {
    VARIANT value;
    Variant() { VariantInit(&value); }
    ~Variant() { VariantClear(&value); }
};

bool ReadByte(IWbemClassObject* object, const wchar_t* name, BYTE& out) {
    Variant value;
    if (FAILED(object->Get(name, 0, &value.value, nullptr, nullptr))) return false;
    if (FAILED(VariantChangeType(&value.value, &value.value, 0, VT_UI1))) return false;
    out = value.value.bVal;
    return true;
}

bool ReadBytes(IWbemClassObject* object, std::vector<BYTE>& out) {
    Variant value;
    if (FAILED(object->Get(L"SMBiosData", 0, &value.value, nullptr, nullptr))) return false;
    if (value.value.vt != (VT_ARRAY | VT_UI1) || !value.value.parray) return false;
    SAFEARRAY* array = value.value.parray;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    void* data = nullptr;
    if (high < low || FAILED(SafeArrayAccessData(array, &data))) return false;
    const auto* bytes = static_cast<const BYTE*>(data);
    out.assign(bytes, bytes + (high - low + 1));
    SafeArrayUnaccessData(array);
    return true;
}

}  // namespace

bool pavlet::ReadRawSmbiosTable(RawSmbiosTable& table) {
    Releaser<IWbemLocator> locator;
    if (FAILED(CoCreateInstance(kWbemLocator, nullptr, CLSCTX_INPROC_SERVER, kIWbemLocator,
                                reinterpret_cast<void**>(&locator.pointer)))) {
        return false;
    }
    Releaser<IWbemServices> services;
    const Text space(L"ROOT\\WMI");
    if (FAILED(locator.pointer->ConnectServer(space.value, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                              &services.pointer))) {
        return false;
    }
    if (FAILED(CoSetProxyBlanket(services.pointer, kAuthenticationWinNT, RPC_C_AUTHZ_NONE, nullptr,
                                 RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE))) {
        return false;
    }
    Releaser<IEnumWbemClassObject> instances;
    const Text name(L"MSSMBios_RawSMBiosTables");
    if (FAILED(services.pointer->CreateInstanceEnum(name.value, 0, nullptr, &instances.pointer))) return false;
    Releaser<IWbemClassObject> first;
    ULONG returned = 0;
    if (instances.pointer->Next(static_cast<LONG>(WBEM_INFINITE), 1, &first.pointer, &returned) != S_OK ||
        returned == 0) {
        return false;
    }
    ReadByte(first.pointer, L"SmbiosMajorVersion", table.major);
    ReadByte(first.pointer, L"SmbiosMinorVersion", table.minor);
    return ReadBytes(first.pointer, table.data) && !table.data.empty();
}
