// The BIOS texts that hosts read: the joined identity text and the release date.

#include <cstring>
#include <string>
#include <vector>

#include "host/smbios.h"
#include "pavlet/foundation/text_edit.h"
#include "pavlet/host/hardware_id.h"
#include "pavlet/platform/format.h"
#include "pavlet/platform/system_services.h"
#include "platform/bounded_text.h"

namespace pavlet {
namespace {

constexpr size_t kBiosInfoSize = 2048;

// Hosts store and compare this text, so each piece keeps its form: "null" for a missing text, nothing for one that
// only stands for a builder's placeholder.
std::string Piece(const char* text) {
    if (!text) return "null";
    if (std::strstr(text, "O.E.M.")) return "";
    std::string piece(text);
    return StrTrim(piece.data());
}

WORD Word(const BYTE* bytes) {
    return static_cast<WORD>(bytes[0] | bytes[1] << 8);
}

}  // namespace

void FormatBiosInfo(const CSMBiosTable& table, char* text, DWORD size) {
    tagSMBBIOSINFO bios;
    tagSMBSYSTEMINFO system;
    tagSMBBOARDINFO board;
    table.GetBiosInfo(&bios);
    table.GetSystemInfo(&system);
    table.GetBaseBoardInfo(&board);
    const BYTE* uuid = system.m_UUID;
    const DWORD first = Word(uuid) | static_cast<DWORD>(Word(uuid + 2)) << 16;
    std::string joined =
        Format("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X;", first, Word(uuid + 4), Word(uuid + 6), uuid[8],
               uuid[9], uuid[10], uuid[11], uuid[12], uuid[13], uuid[14], uuid[15]);
    // Copied out first: the records are packed, and their pointers may lie unaligned.
    const char* const pieces[] = {bios.m_pszVendor,         bios.m_pszVersion,       bios.m_pszReleaseDate,
                                  system.m_pszManufacturer, system.m_pszProductName, system.m_pszSerialNumber,
                                  board.m_pszManufacturer,  board.m_pszProduct,      board.m_pszSerialNumber};
    for (const char* piece : pieces) {
        joined.append(Piece(piece)).append(";");
    }
    joined.resize(std::min(joined.size(), kBiosInfoSize - 1));
    CopyBounded(text, size, joined.c_str());
}

}  // namespace pavlet

BOOL ReadBiosReleaseDate(char* buffer, DWORD size) {
    if (buffer && size > 0) *buffer = '\0';
    try {
        pavlet::CSMBiosTable table;
        pavlet::tagSMBBIOSINFO bios;
        if (!table.Load() || !table.GetBiosInfo(&bios) || !bios.m_pszReleaseDate) return FALSE;
        if (buffer && size > 0) pavlet::CopyBounded(buffer, size, bios.m_pszReleaseDate);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL ReadBiosInfo(char* buffer, DWORD size) {
    if (buffer && size > 0) *buffer = '\0';
    try {
        pavlet::CSMBiosTable table;
        if (table.Load() && buffer && size > 0) pavlet::FormatBiosInfo(table, buffer, size);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}
