// The processor's identification instruction, where the processor has one.

#include "pavlet/platform/system_services.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

bool pavlet::ExecuteCpuid(DWORD leaf, DWORD registers[4]) {
#if defined(__i386__) || defined(__x86_64__)
    // Reports 0 when the processor has no CPUID, which on x86-64 never happens.
    if (__get_cpuid_max(leaf & 0x80000000u, nullptr) == 0) return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(leaf, a, b, c, d);
    registers[0] = a;
    registers[1] = b;
    registers[2] = c;
    registers[3] = d;
    return true;
#else
    (void)leaf;
    (void)registers;
    return false;
#endif
}
