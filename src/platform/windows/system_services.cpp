// The system services that Windows offers only by name or through its native interface.

#include <cstring>

#include "pavlet/platform/system_services.h"

namespace {

constexpr ULONG kCaseInsensitive = 0x40;
constexpr ACCESS_MASK kSectionMapRead = 0x0004;
constexpr ULONG kViewShare = 1;

using OpenSection = LONG(WINAPI*)(HANDLE* section, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes);
using MapView = LONG(WINAPI*)(HANDLE section, HANDLE process, void** base, ULONG_PTR zeroBits, SIZE_T commit,
                              LARGE_INTEGER* offset, SIZE_T* viewSize, ULONG inherit, ULONG allocation, ULONG protect);
using UnmapView = LONG(WINAPI*)(HANDLE process, void* base);
using CloseObject = LONG(WINAPI*)(HANDLE handle);

template <class Function>
Function NativeFunction(const char* name) {
    const HMODULE ntdll = GetModuleHandleA("ntdll");
    return ntdll ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name))) : nullptr;
}

}  // namespace

pavlet::SystemQuery pavlet::FindSystemQuery() {
    return NativeFunction<SystemQuery>("NtQuerySystemInformation");
}

HANDLE pavlet::OpenDevice(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
}

LONG pavlet::CopyPhysicalMemory(ULONG_PTR address, void* buffer, ULONG size) {
    constexpr LONG kNotFound = static_cast<LONG>(0xC0000135);  // a function of ntdll is missing
    const auto open = NativeFunction<OpenSection>("NtOpenSection");
    const auto map = NativeFunction<MapView>("NtMapViewOfSection");
    const auto unmap = NativeFunction<UnmapView>("NtUnmapViewOfSection");
    const auto close = NativeFunction<CloseObject>("NtClose");
    if (!open || !map || !unmap || !close) return kNotFound;
    wchar_t name[] = L"\\device\\physicalmemory";
    UNICODE_STRING text{static_cast<USHORT>(sizeof name - sizeof(wchar_t)), static_cast<USHORT>(sizeof name), name};
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &text;
    attributes.Attributes = kCaseInsensitive;
    HANDLE section = nullptr;
    LONG status = open(&section, kSectionMapRead, &attributes);
    if (status != 0) return status;
    void* view = nullptr;
    LARGE_INTEGER offset{};
    offset.QuadPart = static_cast<LONGLONG>(address);
    SIZE_T viewSize = size;
    status = map(section, GetCurrentProcess(), &view, 0, size, &offset, &viewSize, kViewShare, 0, PAGE_READONLY);
    if (status == 0) {
        // The view starts at the page that holds the address.
        std::memcpy(buffer, static_cast<const BYTE*>(view) + (address - static_cast<ULONG_PTR>(offset.QuadPart)), size);
        status = unmap(GetCurrentProcess(), view);
    }
    close(section);
    return status;
}
