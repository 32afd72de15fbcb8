// The records of the structures that the library reads, with the fields that each SMBIOS version has.

#include <cstddef>
#include <cstring>

#include "host/smbios.h"

namespace pavlet {
namespace {

enum : BYTE { kBios = 0, kSystem = 1, kBaseboard = 2, kChassis = 3, kProcessor = 4, kOemStrings = 11 };
constexpr DWORD kHeader = 4;

}  // namespace

BOOL CSMBiosTable::GetBiosInfo(tagSMBBIOSINFO* info) const {
    std::memset(info, 0, sizeof *info);
    const BYTE* at = FindStructure(nullptr, kFindType, kBios, nullptr);
    if (!at) return FALSE;
    CopyFields(at, info, 0, offsetof(tagSMBBIOSINFO, m_pszVendor));
    info->m_pszVendor = GetString(at, info->m_bVendor);
    info->m_pszVersion = GetString(at, info->m_bVersion);
    info->m_pszReleaseDate = GetString(at, info->m_bReleaseDate);
    return TRUE;
}

BOOL CSMBiosTable::GetSystemInfo(tagSMBSYSTEMINFO* info) const {
    std::memset(info, 0, sizeof *info);
    const BYTE* at = FindStructure(nullptr, kFindType, kSystem, nullptr);
    if (!at) return FALSE;
    CopyFields(at, info, 0, kHeader);
    if (AtLeast(0)) CopyFields(at, info, kHeader, offsetof(tagSMBSYSTEMINFO, m_UUID));
    if (AtLeast(1)) CopyFields(at, info, offsetof(tagSMBSYSTEMINFO, m_UUID), offsetof(tagSMBSYSTEMINFO, m_bSKU));
    if (AtLeast(4))
        CopyFields(at, info, offsetof(tagSMBSYSTEMINFO, m_bSKU), offsetof(tagSMBSYSTEMINFO, m_pszManufacturer));
    info->m_pszManufacturer = GetString(at, info->m_bManufacturer);
    info->m_pszProductName = GetString(at, info->m_bProductName);
    info->m_pszVersion = GetString(at, info->m_bVersion);
    info->m_pszSerialNumber = GetString(at, info->m_bSerialNumber);
    info->m_pszSKU = GetString(at, info->m_bSKU);
    info->m_pszFamily = GetString(at, info->m_bFamily);
    return TRUE;
}

BOOL CSMBiosTable::GetBaseBoardInfo(tagSMBBOARDINFO* info) const {
    std::memset(info, 0, sizeof *info);
    const BYTE* at = FindStructure(nullptr, kFindType, kBaseboard, nullptr);
    if (!at) return FALSE;
    const DWORD handles = offsetof(tagSMBBOARDINFO, m_pObjectHandles);
    CopyFields(at, info, 0, handles);
    // Only the handles that lie inside the formatted part are pointed at.
    for (DWORD i = 0; i < info->m_bObjectCount && handles + 2 * i + 2 <= at[1]; ++i) {
        info->m_pObjectHandles[i] = at + handles + 2 * i;
    }
    info->m_pszManufacturer = GetString(at, info->m_bManufacturer);
    info->m_pszProduct = GetString(at, info->m_bProduct);
    info->m_pszVersion = GetString(at, info->m_bVersion);
    info->m_pszSerialNumber = GetString(at, info->m_bSerialNumber);
    info->m_pszAssetTag = GetString(at, info->m_bAssetTag);
    info->m_pszLocation = GetString(at, info->m_bLocation);
    return TRUE;
}

BOOL CSMBiosTable::GetChassisInfo(tagSMBCHASSISINFO* info) const {
    std::memset(info, 0, sizeof *info);
    const BYTE* at = FindStructure(nullptr, kFindType, kChassis, nullptr);
    if (!at) return FALSE;
    CopyFields(at, info, 0, kHeader);
    if (AtLeast(0)) CopyFields(at, info, kHeader, offsetof(tagSMBCHASSISINFO, m_bBootUpState));
    if (AtLeast(1)) {
        CopyFields(at, info, offsetof(tagSMBCHASSISINFO, m_bBootUpState), offsetof(tagSMBCHASSISINFO, m_dwOemDefined));
    }
    if (AtLeast(3)) {
        CopyFields(at, info, offsetof(tagSMBCHASSISINFO, m_dwOemDefined),
                   offsetof(tagSMBCHASSISINFO, m_pszManufacturer));
    }
    info->m_pszManufacturer = GetString(at, info->m_bManufacturer);
    info->m_pszVersion = GetString(at, info->m_bVersion);
    info->m_pszSerialNumber = GetString(at, info->m_bSerialNumber);
    info->m_pszAssetTag = GetString(at, info->m_bAssetTag);
    return TRUE;
}

BOOL CSMBiosTable::GetProcessorInfo(tagSMBPROCESSORINFO* info) const {
    std::memset(info, 0, sizeof *info);
    const BYTE* at = FindStructure(nullptr, kFindType, kProcessor, nullptr);
    if (!at) return FALSE;
    CopyFields(at, info, 0, kHeader);
    if (AtLeast(0)) CopyFields(at, info, kHeader, offsetof(tagSMBPROCESSORINFO, m_wL1Cache));
    if (AtLeast(1)) {
        CopyFields(at, info, offsetof(tagSMBPROCESSORINFO, m_wL1Cache), offsetof(tagSMBPROCESSORINFO, m_bSerialNumber));
    }
    if (AtLeast(3)) {
        CopyFields(at, info, offsetof(tagSMBPROCESSORINFO, m_bSerialNumber),
                   offsetof(tagSMBPROCESSORINFO, m_pszSocket));
    }
    info->m_pszSocket = GetString(at, info->m_bSocket);
    info->m_pszManufacturer = GetString(at, info->m_bManufacturer);
    info->m_pszVersion = GetString(at, info->m_bVersion);
    info->m_pszSerialNumber = GetString(at, info->m_bSerialNumber);
    info->m_pszAssetTag = GetString(at, info->m_bAssetTag);
    info->m_pszPartNumber = GetString(at, info->m_bPartNumber);
    return TRUE;
}

BOOL CSMBiosTable::GetOemStrings(tagSMBOEMSTRINGS* info) const {
    std::memset(info, 0, sizeof *info);
    const BYTE* at = FindStructure(nullptr, kFindType, kOemStrings, nullptr);
    if (!at) return FALSE;
    CopyFields(at, info, 0, offsetof(tagSMBOEMSTRINGS, m_pszStrings));
    for (BYTE i = 0; i < info->m_bCount && i < 255; ++i) info->m_pszStrings[i] = GetString(at, i + 1);
    return TRUE;
}

}  // namespace pavlet
