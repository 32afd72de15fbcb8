// The processor's signature.

#include "host/cpu_identity.h"

#include <cstring>

#include "pavlet/host/hardware_id.h"
#include "pavlet/platform/format.h"
#include "pavlet/platform/system_services.h"
#include "platform/bounded_text.h"

namespace pavlet {
namespace {
constexpr DWORD kExtendedLeaves = 0x80000000;
}  // namespace

BOOL IsCpuIdSupported() {
    DWORD registers[4];
    return ExecuteCpuid(0, registers);
}

void CCpuIdInfo::Decode(const DWORD vendor[3], DWORD signature) {
    std::memset(m_szVendor, 0, sizeof m_szVendor);
    std::memcpy(m_szVendor, vendor, 12);
    m_wType = static_cast<WORD>((signature >> 12) & 0x3);
    m_wFamily = static_cast<WORD>((signature >> 8) & 0xF);
    m_wExtFamily = m_wFamily == 0xF ? static_cast<WORD>(((signature >> 20) & 0xFF) << 4) : 0;
    m_wModel = static_cast<WORD>((signature >> 4) & 0xF);
    m_wExtModel = m_wModel == 0xF ? static_cast<WORD>(((signature >> 16) & 0xF) << 4) : 0;
    m_wStepping = static_cast<WORD>(signature & 0xF);
    CopyBounded(m_szSignature, sizeof m_szSignature, Format("%08x", signature));
}

BOOL CCpuIdInfo::Collect() {
    DWORD leaf0[4], leaf1[4], extended[4];
    if (!IsCpuIdSupported() || !ExecuteCpuid(0, leaf0) || !ExecuteCpuid(1, leaf1)) return FALSE;
    const DWORD vendor[3] = {leaf0[1], leaf0[3], leaf0[2]};  // EBX, EDX, ECX
    // The extended leaf is read as the processor expects to be asked; nothing of it is kept.
    if (ExecuteCpuid(kExtendedLeaves, extended) && extended[0] >= kExtendedLeaves) {
        ExecuteCpuid(kExtendedLeaves + 1, extended);
    }
    Decode(vendor, leaf1[0]);
    return TRUE;
}

}  // namespace pavlet

BOOL ReadCpuInfo(LONG, char* buffer, DWORD size) {
    if (buffer && size > 0) *buffer = '\0';
    try {
        pavlet::CCpuIdInfo info;
        if (!info.Collect()) return FALSE;
        if (buffer && size > 0) pavlet::CopyBounded(buffer, size, info.GetSignature());
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}
