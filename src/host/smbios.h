#pragma once

// The firmware's SMBIOS table: its structures, their strings, and the records that the parsers fill from them. A
// table may be short or lie about its lengths; nothing here reads outside it.

#include <initializer_list>

#include "pavlet/platform/system.h"

namespace pavlet {

#pragma pack(push, 1)

struct tagSMBBIOSINFO {
    BYTE m_bType, m_bLength;
    WORD m_wHandle;
    BYTE m_bVendor, m_bVersion;
    WORD m_wStartingSegment;
    BYTE m_bReleaseDate, m_bRomSize;
    BYTE m_Characteristics[8];
    BYTE m_bExtension1, m_bExtension2;
    BYTE m_bBiosMajor, m_bBiosMinor, m_bControllerMajor, m_bControllerMinor;
    const char* m_pszVendor;
    const char* m_pszVersion;
    const char* m_pszReleaseDate;
};

struct tagSMBSYSTEMINFO {
    BYTE m_bType, m_bLength;
    WORD m_wHandle;
    BYTE m_bManufacturer, m_bProductName, m_bVersion, m_bSerialNumber;
    BYTE m_UUID[16];
    BYTE m_bWakeUpType;
    BYTE m_bSKU, m_bFamily;
    const char* m_pszManufacturer;
    const char* m_pszProductName;
    const char* m_pszVersion;
    const char* m_pszSerialNumber;
    const char* m_pszSKU;
    const char* m_pszFamily;
};

struct tagSMBBOARDINFO {
    BYTE m_bType, m_bLength;
    WORD m_wHandle;
    BYTE m_bManufacturer, m_bProduct, m_bVersion, m_bSerialNumber, m_bAssetTag;
    BYTE m_bFeatureFlags;
    BYTE m_bLocation;
    WORD m_wChassisHandle;
    BYTE m_bBoardType;
    BYTE m_bObjectCount;
    const BYTE* m_pObjectHandles[255];  // each at a 16-bit handle inside the table
    const char* m_pszManufacturer;
    const char* m_pszProduct;
    const char* m_pszVersion;
    const char* m_pszSerialNumber;
    const char* m_pszAssetTag;
    const char* m_pszLocation;
};

struct tagSMBCHASSISINFO {
    BYTE m_bType, m_bLength;
    WORD m_wHandle;
    BYTE m_bManufacturer;
    BYTE m_bChassisType;
    BYTE m_bVersion, m_bSerialNumber, m_bAssetTag;
    BYTE m_bBootUpState, m_bPowerSupplyState, m_bThermalState, m_bSecurityState;
    DWORD m_dwOemDefined;
    BYTE m_bHeight;
    BYTE m_bPowerCords;
    BYTE m_bElementCount;
    BYTE m_bElementLength;
    const char* m_pszManufacturer;
    const char* m_pszVersion;
    const char* m_pszSerialNumber;
    const char* m_pszAssetTag;
};

struct tagSMBPROCESSORINFO {
    BYTE m_bType, m_bLength;
    WORD m_wHandle;
    BYTE m_bSocket;
    BYTE m_bProcessorType;
    BYTE m_bFamily;
    BYTE m_bManufacturer;
    BYTE m_ProcessorId[8];
    BYTE m_bVersion;
    BYTE m_bVoltage;
    WORD m_wExternalClock, m_wMaxSpeed, m_wCurrentSpeed;
    BYTE m_bStatus;
    BYTE m_bUpgrade;
    WORD m_wL1Cache, m_wL2Cache, m_wL3Cache;
    BYTE m_bSerialNumber, m_bAssetTag, m_bPartNumber;
    const char* m_pszSocket;
    const char* m_pszManufacturer;
    const char* m_pszVersion;
    const char* m_pszSerialNumber;
    const char* m_pszAssetTag;
    const char* m_pszPartNumber;
};

struct tagSMBOEMSTRINGS {
    BYTE m_bType, m_bLength;
    WORD m_wHandle;
    BYTE m_bCount;
    const char* m_pszStrings[255];
};

#pragma pack(pop)

struct tagSMBSTRUCTINFO {
    DWORD m_dwOffset;  // from the start of the table
    DWORD m_dwSize;    // formatted part and strings, without the final zero
    DWORD m_dwNumber;  // 0, 1, ... in table order
    BYTE m_bType;
};

using SMBSTRUCTCALLBACK = void (*)(void* context, const tagSMBSTRUCTINFO* info);

#pragma pack(push, 1)
// Owns a copy of the table; the records' texts point into it and live as long as it does.
class PAVLET_INTERNAL_API CSMBiosTable {
public:
    CSMBiosTable() = default;
    ~CSMBiosTable();
    CSMBiosTable(const CSMBiosTable&) = delete;
    CSMBiosTable& operator=(const CSMBiosTable&) = delete;

    // The system's table, replacing any earlier one; FALSE when the system gives none.
    BOOL Load();
    // A table given by the caller, copied.
    BOOL Load(BYTE major, BYTE minor, const BYTE* data, DWORD length);

    enum { kFindType = 0, kFindAny = 1 };
    // The next structure after `previous` (null: from the start) of the type, or of any type; null when none.
    const BYTE* FindStructure(const BYTE* previous, int mode, BYTE type, DWORD* size) const;
    // The number-th (from 1) string of the structure; null when it has fewer.
    const char* GetString(const BYTE* structure, BYTE number) const;
    void EnumStructures(SMBSTRUCTCALLBACK callback, void* context) const;

    BOOL GetBiosInfo(tagSMBBIOSINFO* info) const;
    BOOL GetSystemInfo(tagSMBSYSTEMINFO* info) const;
    BOOL GetBaseBoardInfo(tagSMBBOARDINFO* info) const;
    BOOL GetChassisInfo(tagSMBCHASSISINFO* info) const;
    BOOL GetProcessorInfo(tagSMBPROCESSORINFO* info) const;
    BOOL GetOemStrings(tagSMBOEMSTRINGS* info) const;

private:
    struct FieldRange;
    struct StringField;
    BOOL ParseRecord(BYTE type, void* record, size_t size, std::initializer_list<FieldRange> ranges,
                     std::initializer_list<StringField> strings, const BYTE** structure = nullptr) const;
    // The structure's formatted length and its total size with both final zeros; false when it does not fit.
    bool Measure(DWORD offset, DWORD& formatted, DWORD& total) const;
    // Copies the bytes [from, to) of the formatted part that the structure has.
    void CopyFields(const BYTE* structure, void* record, DWORD from, DWORD to) const;
    bool AtLeast(BYTE minor) const { return m_bMajor >= 2 && m_bMinor > minor; }

    BYTE m_bMajor = 0;
    BYTE m_bMinor = 0;
    BYTE* m_pData = nullptr;
    DWORD m_dwLength = 0;
};
#pragma pack(pop)

// The text of ReadBiosInfo from a loaded table.
PAVLET_INTERNAL_API void FormatBiosInfo(const CSMBiosTable& table, char* text, DWORD size);

// Finders of the BIOS date and version in a view of the BIOS area of physical memory (0xFFFF bytes from 0xF0000).
// On success the view pointer is moved to the text found.
PAVLET_INTERNAL_API BOOL FindBiosDateSlash(const char*& view, DWORD size);
PAVLET_INTERNAL_API BOOL FindBiosDateDash(const char*& view, DWORD size);
PAVLET_INTERNAL_API BOOL FindBiosVersionDots(const char*& view, DWORD size);
// Maps the BIOS area and runs the finders on it; the status of the last system call.
PAVLET_INTERNAL_API LONG ProbeBiosDate();

}  // namespace pavlet
