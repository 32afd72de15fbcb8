// Walking the SMBIOS table: structures, their sizes and their strings.

#include <cstdlib>
#include <cstring>

#include "host/smbios.h"
#include "pavlet/platform/system_services.h"

namespace pavlet {
namespace {
constexpr DWORD kHeaderSize = 4;  // type, length, handle
}  // namespace

CSMBiosTable::~CSMBiosTable() {
    std::free(m_pData);
}

BOOL CSMBiosTable::Load(BYTE major, BYTE minor, const BYTE* data, DWORD length) {
    std::free(m_pData);
    m_pData = nullptr;
    m_dwLength = 0;
    m_bMajor = major;
    m_bMinor = minor;
    if (!data || length == 0) return FALSE;
    m_pData = static_cast<BYTE*>(std::malloc(length));
    if (!m_pData) return FALSE;
    std::memcpy(m_pData, data, length);
    m_dwLength = length;
    return TRUE;
}

BOOL CSMBiosTable::Load() {
    RawSmbiosTable table;
    if (!ReadRawSmbiosTable(table) || table.data.empty()) return FALSE;
    return Load(table.major, table.minor, table.data.data(), static_cast<DWORD>(table.data.size()));
}

bool CSMBiosTable::Measure(DWORD offset, DWORD& formatted, DWORD& total) const {
    if (offset >= m_dwLength || m_dwLength - offset < kHeaderSize) return false;
    formatted = m_pData[offset + 1];
    // A length shorter than the header, or one that leaves no room for the two zeros of the string set, is a lie.
    if (formatted < kHeaderSize || m_dwLength - offset < formatted + 2) return false;
    for (DWORD at = offset + formatted; at + 1 < m_dwLength; ++at) {
        if (m_pData[at] == 0 && m_pData[at + 1] == 0) {
            total = at + 2 - offset;
            return true;
        }
    }
    return false;
}

const BYTE* CSMBiosTable::FindStructure(const BYTE* previous, int mode, BYTE type, DWORD* size) const {
    if (!m_pData) return nullptr;
    DWORD offset = 0, formatted = 0, total = 0;
    if (previous) {
        if (previous < m_pData || previous >= m_pData + m_dwLength) return nullptr;
        offset = static_cast<DWORD>(previous - m_pData);
        if (!Measure(offset, formatted, total)) return nullptr;
        offset += total;
    }
    for (; Measure(offset, formatted, total); offset += total) {
        if (mode == kFindAny || m_pData[offset] == type) {
            if (size) *size = total - 1;
            return m_pData + offset;
        }
    }
    return nullptr;
}

const char* CSMBiosTable::GetString(const BYTE* structure, BYTE number) const {
    DWORD formatted = 0, total = 0;
    if (number == 0 || !structure || structure < m_pData || structure >= m_pData + m_dwLength ||
        !Measure(static_cast<DWORD>(structure - m_pData), formatted, total)) {
        return nullptr;
    }
    // The string set ends with two zeros, inside the structure as Measure found it.
    const char* text = reinterpret_cast<const char*>(structure) + formatted;
    const char* end = reinterpret_cast<const char*>(structure) + total - 1;
    for (BYTE i = 1; text < end && *text != '\0'; ++i) {
        if (i == number) return text;
        text += std::strlen(text) + 1;
    }
    return nullptr;
}

void CSMBiosTable::EnumStructures(SMBSTRUCTCALLBACK callback, void* context) const {
    if (!callback) return;
    DWORD size = 0, number = 0;
    for (const BYTE* at = FindStructure(nullptr, kFindAny, 0, &size); at; at = FindStructure(at, kFindAny, 0, &size)) {
        const tagSMBSTRUCTINFO info{static_cast<DWORD>(at - m_pData), size, number++, at[0]};
        callback(context, &info);
    }
}

void CSMBiosTable::CopyFields(const BYTE* structure, void* record, DWORD from, DWORD to) const {
    const DWORD length = structure[1];
    if (length > from) std::memcpy(static_cast<BYTE*>(record) + from, structure + from, std::min(length, to) - from);
}

}  // namespace pavlet
