// The records of the structures that the library reads, with the fields that each SMBIOS version has. Each record
// repeats its structure's formatted part byte for byte, so one description per record serves: which ranges of the
// formatted part it copies from which version on, and which string numbers it resolves into which text fields.

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "host/smbios.h"

namespace pavlet {
namespace {

enum : BYTE { kBios = 0, kSystem = 1, kBaseboard = 2, kChassis = 3, kProcessor = 4, kOemStrings = 11 };
constexpr int kAlways = -1;

}  // namespace

// Bytes [from, to) of the formatted part, copied when the table's minor version is above `minorAbove`.
struct CSMBiosTable::FieldRange {
    size_t from, to;
    int minorAbove;
};

// The record's string number at `index` and the text pointer that it resolves into.
struct CSMBiosTable::StringField {
    size_t index, text;
};

#define PAV_STRING(record, number, text)                 \
    StringField {                                        \
        offsetof(record, number), offsetof(record, text) \
    }

// The first structure of the type into the zero-filled record; FALSE when the table has none.
BOOL CSMBiosTable::ParseRecord(BYTE type, void* record, size_t size, std::initializer_list<FieldRange> ranges,
                               std::initializer_list<StringField> strings, const BYTE** structure) const {
    std::memset(record, 0, size);
    const BYTE* at = FindStructure(nullptr, kFindType, type, nullptr);
    if (structure) *structure = at;
    if (!at) return FALSE;
    for (const FieldRange& range : ranges) {
        if (range.minorAbove == kAlways || AtLeast(static_cast<BYTE>(range.minorAbove))) {
            CopyFields(at, record, static_cast<DWORD>(range.from), static_cast<DWORD>(range.to));
        }
    }
    auto* bytes = static_cast<BYTE*>(record);
    for (const StringField& field : strings) {
        // The records are packed: the text pointer is written as bytes.
        const char* text = GetString(at, bytes[field.index]);
        std::memcpy(bytes + field.text, &text, sizeof text);
    }
    return TRUE;
}

BOOL CSMBiosTable::GetBiosInfo(tagSMBBIOSINFO* info) const {
    using R = tagSMBBIOSINFO;
    return ParseRecord(kBios, info, sizeof *info, {{0, offsetof(R, m_pszVendor), kAlways}},
                       {PAV_STRING(R, m_bVendor, m_pszVendor), PAV_STRING(R, m_bVersion, m_pszVersion),
                        PAV_STRING(R, m_bReleaseDate, m_pszReleaseDate)});
}

BOOL CSMBiosTable::GetSystemInfo(tagSMBSYSTEMINFO* info) const {
    using R = tagSMBSYSTEMINFO;
    return ParseRecord(
        kSystem, info, sizeof *info,
        {{0, 4, kAlways},
         {4, offsetof(R, m_UUID), 0},
         {offsetof(R, m_UUID), offsetof(R, m_bSKU), 1},
         {offsetof(R, m_bSKU), offsetof(R, m_pszManufacturer), 4}},
        {PAV_STRING(R, m_bManufacturer, m_pszManufacturer), PAV_STRING(R, m_bProductName, m_pszProductName),
         PAV_STRING(R, m_bVersion, m_pszVersion), PAV_STRING(R, m_bSerialNumber, m_pszSerialNumber),
         PAV_STRING(R, m_bSKU, m_pszSKU), PAV_STRING(R, m_bFamily, m_pszFamily)});
}

BOOL CSMBiosTable::GetBaseBoardInfo(tagSMBBOARDINFO* info) const {
    using R = tagSMBBOARDINFO;
    const size_t handles = offsetof(R, m_pObjectHandles);
    const BYTE* at = nullptr;
    if (!ParseRecord(kBaseboard, info, sizeof *info, {{0, handles, kAlways}},
                     {PAV_STRING(R, m_bManufacturer, m_pszManufacturer), PAV_STRING(R, m_bProduct, m_pszProduct),
                      PAV_STRING(R, m_bVersion, m_pszVersion), PAV_STRING(R, m_bSerialNumber, m_pszSerialNumber),
                      PAV_STRING(R, m_bAssetTag, m_pszAssetTag), PAV_STRING(R, m_bLocation, m_pszLocation)},
                     &at)) {
        return FALSE;
    }
    // Only the handles that lie inside the formatted part are pointed at.
    for (size_t i = 0; i < info->m_bObjectCount && handles + 2 * i + 2 <= at[1]; ++i) {
        info->m_pObjectHandles[i] = at + handles + 2 * i;
    }
    return TRUE;
}

BOOL CSMBiosTable::GetChassisInfo(tagSMBCHASSISINFO* info) const {
    using R = tagSMBCHASSISINFO;
    return ParseRecord(kChassis, info, sizeof *info,
                       {{0, 4, kAlways},
                        {4, offsetof(R, m_bBootUpState), 0},
                        {offsetof(R, m_bBootUpState), offsetof(R, m_dwOemDefined), 1},
                        {offsetof(R, m_dwOemDefined), offsetof(R, m_pszManufacturer), 3}},
                       {PAV_STRING(R, m_bManufacturer, m_pszManufacturer), PAV_STRING(R, m_bVersion, m_pszVersion),
                        PAV_STRING(R, m_bSerialNumber, m_pszSerialNumber), PAV_STRING(R, m_bAssetTag, m_pszAssetTag)});
}

BOOL CSMBiosTable::GetProcessorInfo(tagSMBPROCESSORINFO* info) const {
    using R = tagSMBPROCESSORINFO;
    return ParseRecord(kProcessor, info, sizeof *info,
                       {{0, 4, kAlways},
                        {4, offsetof(R, m_wL1Cache), 0},
                        {offsetof(R, m_wL1Cache), offsetof(R, m_bSerialNumber), 1},
                        {offsetof(R, m_bSerialNumber), offsetof(R, m_pszSocket), 3}},
                       {PAV_STRING(R, m_bSocket, m_pszSocket), PAV_STRING(R, m_bManufacturer, m_pszManufacturer),
                        PAV_STRING(R, m_bVersion, m_pszVersion), PAV_STRING(R, m_bSerialNumber, m_pszSerialNumber),
                        PAV_STRING(R, m_bAssetTag, m_pszAssetTag), PAV_STRING(R, m_bPartNumber, m_pszPartNumber)});
}

BOOL CSMBiosTable::GetOemStrings(tagSMBOEMSTRINGS* info) const {
    const BYTE* at = nullptr;
    if (!ParseRecord(kOemStrings, info, sizeof *info, {{0, offsetof(tagSMBOEMSTRINGS, m_pszStrings), kAlways}}, {},
                     &at)) {
        return FALSE;
    }
    for (BYTE i = 0; i < info->m_bCount && i < 255; ++i) info->m_pszStrings[i] = GetString(at, i + 1);
    return TRUE;
}

}  // namespace pavlet
