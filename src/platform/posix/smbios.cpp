// The firmware's SMBIOS table as the kernel publishes it. Only a privileged user may read the raw table; every other
// one gets the same facts, less the serial numbers that the kernel keeps for root, from the DMI identity files.

#include <cstring>
#include <initializer_list>

#include "pavlet/platform/file_io.h"
#include "pavlet/platform/system_services.h"
#include "platform/posix/errors.h"
#include "platform/posix/smbios_identity.h"

namespace pavlet::posix {
namespace {

// The file's text without the line feed that ends it; empty when it cannot be read.
std::string IdentityText(const std::string& folder, const char* name, bool& found) {
    std::optional<std::string> text = ReadWholeFile((folder + "/" + name).c_str());
    if (!text) return {};
    found = true;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r' || text->back() == ' ')) text->pop_back();
    return *text;
}

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// The UUID's text, as the kernel writes it, back to the table's bytes: its first three fields are stored
// little-endian. False for a text that is not 32 hexadecimal digits with dashes.
bool UuidBytes(const std::string& text, BYTE (&uuid)[16]) {
    BYTE bytes[16];
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '-') continue;
        const int high = HexValue(text[i]);
        const int low = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        if (high < 0 || low < 0 || count == 16) return false;
        bytes[count++] = static_cast<BYTE>(high * 16 + low);
        ++i;
    }
    if (count != 16) return false;
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) uuid[i] = bytes[kOrder[i]];
    return true;
}

// One structure: its formatted part, with the string numbers filled in at the given offsets, then its strings.
class StructureWriter {
public:
    StructureWriter(const std::string& folder, BYTE type, BYTE length, WORD handle) : m_folder(folder) {
        m_bytes.assign(length, 0);
        m_bytes[0] = type;
        m_bytes[1] = length;
        m_bytes[2] = static_cast<BYTE>(handle);
        m_bytes[3] = static_cast<BYTE>(handle >> 8);
    }
    void Text(size_t offset, const char* file) {
        const std::string text = IdentityText(m_folder, file, m_found);
        if (text.empty()) return;
        m_strings.push_back(text);
        m_bytes[offset] = static_cast<BYTE>(m_strings.size());
    }
    BYTE* Formatted() { return m_bytes.data(); }
    bool Found() const { return m_found; }
    void AppendTo(std::vector<BYTE>& table) const {
        table.insert(table.end(), m_bytes.begin(), m_bytes.end());
        for (const std::string& text : m_strings) {
            table.insert(table.end(), text.begin(), text.end());
            table.push_back(0);
        }
        if (m_strings.empty()) table.push_back(0);
        table.push_back(0);
    }
    void Mark() { m_found = true; }

private:
    const std::string& m_folder;
    std::vector<BYTE> m_bytes;
    std::vector<std::string> m_strings;
    bool m_found = false;
};

}  // namespace

bool SmbiosFromIdentityFiles(const std::string& folder, RawSmbiosTable& table) {
    StructureWriter bios(folder, 0, 0x18, 0);
    bios.Text(4, "bios_vendor");
    bios.Text(5, "bios_version");
    bios.Text(8, "bios_date");
    // Neither the firmware's release nor its controller's is told: 0xFF stands for unknown.
    for (size_t offset = 20; offset < 24; ++offset) bios.Formatted()[offset] = 0xFF;

    StructureWriter system(folder, 1, 0x1B, 1);
    system.Text(4, "sys_vendor");
    system.Text(5, "product_name");
    system.Text(6, "product_version");
    system.Text(7, "product_serial");
    BYTE uuid[16] = {};
    bool uuidFound = false;
    if (UuidBytes(IdentityText(folder, "product_uuid", uuidFound), uuid)) std::memcpy(system.Formatted() + 8, uuid, 16);
    if (uuidFound) system.Mark();
    system.Text(25, "product_sku");
    system.Text(26, "product_family");

    StructureWriter board(folder, 2, 0x0F, 2);
    board.Text(4, "board_vendor");
    board.Text(5, "board_name");
    board.Text(6, "board_version");
    board.Text(7, "board_serial");
    board.Text(8, "board_asset_tag");

    if (!bios.Found() && !system.Found() && !board.Found()) return false;
    table.major = 2;
    table.minor = 8;
    table.data.clear();
    for (const StructureWriter* structure : {&bios, &system, &board}) structure->AppendTo(table.data);
    // The end-of-table structure.
    table.data.insert(table.data.end(), {127, 4, 3, 0, 0, 0});
    return true;
}

}  // namespace pavlet::posix

bool pavlet::ReadRawSmbiosTable(RawSmbiosTable& table) {
    const std::optional<std::string> entry = ReadWholeFile("/sys/firmware/dmi/tables/smbios_entry_point");
    const std::optional<std::string> data = ReadWholeFile("/sys/firmware/dmi/tables/DMI");
    if (!entry || !data || data->empty()) return posix::SmbiosFromIdentityFiles("/sys/class/dmi/id", table);
    // The 32-bit entry point ("_SM_") keeps the version at bytes 6 and 7, the 64-bit one ("_SM3_") at 7 and 8.
    if (entry->size() >= 8 && entry->compare(0, 4, "_SM_") == 0) {
        table.major = static_cast<BYTE>((*entry)[6]);
        table.minor = static_cast<BYTE>((*entry)[7]);
    } else if (entry->size() >= 9 && entry->compare(0, 5, "_SM3_") == 0) {
        table.major = static_cast<BYTE>((*entry)[7]);
        table.minor = static_cast<BYTE>((*entry)[8]);
    } else {
        return false;
    }
    table.data.assign(data->begin(), data->end());
    return true;
}
