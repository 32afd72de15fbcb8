#include "support/fixtures.h"

namespace pavlet::test {

bool IsWindows() {
    return true;
}

bool IsWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

}  // namespace pavlet::test
