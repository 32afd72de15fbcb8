#pragma once

// The processor's identification as CPUID gives it.

#include "pavlet/platform/system.h"

namespace pavlet {

PAVLET_INTERNAL_API BOOL IsCpuIdSupported();

class PAVLET_INTERNAL_API CCpuIdInfo {
public:
    CCpuIdInfo() = default;
    virtual ~CCpuIdInfo() = default;

    // Reads the processor the calling thread runs on; FALSE when it has no CPUID.
    BOOL Collect();
    // Fills the fields from the vendor registers of leaf 0 and the signature of leaf 1.
    void Decode(const DWORD vendor[3], DWORD signature);

    const char* GetVendor() const { return m_szVendor; }
    const char* GetSignature() const { return m_szSignature; }
    WORD GetFamily() const { return m_wFamily; }
    WORD GetModel() const { return m_wModel; }
    WORD GetStepping() const { return m_wStepping; }
    WORD GetType() const { return m_wType; }
    WORD GetExtFamily() const { return m_wExtFamily; }
    WORD GetExtModel() const { return m_wExtModel; }

protected:
    char m_szVendor[13] = {};
    char m_szSignature[9] = {};
    WORD m_wFamily = 0;
    WORD m_wModel = 0;
    WORD m_wStepping = 0;
    WORD m_wType = 0;
    WORD m_wExtFamily = 0;
    WORD m_wExtModel = 0;
};

}  // namespace pavlet
