#include "platform/adapters.h"

namespace pavlet {

DWORD ReadSystemAdaptersInfo(void* buffer, ULONG* size) {
    using Reader = DWORD(WINAPI*)(IP_ADAPTER_INFO*, ULONG*);
    const HMODULE library = LoadLibraryA("IPHlpApi.dll");
    if (!library) return GetLastError();
    // The cast through a generic function pointer keeps the compiler from warning about the signature.
    const auto reader =
        reinterpret_cast<Reader>(reinterpret_cast<void (*)()>(GetProcAddress(library, "GetAdaptersInfo")));
    const DWORD result = reader ? reader(static_cast<IP_ADAPTER_INFO*>(buffer), size) : GetLastError();
    FreeLibrary(library);
    return result;
}

}  // namespace pavlet
