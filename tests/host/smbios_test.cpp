// The SMBIOS table: walking it, the records, the identity text, and tables that are short or lie.

#include <cstring>
#include <vector>

#include "host/host_fixtures.h"
#include "host/smbios.h"
#include "pavlet/host/hardware_id.h"

namespace pavlet::test {
namespace {

// Builds a table from structures given as formatted bytes and strings.
class TableBuilder {
public:
    TableBuilder& Add(std::vector<BYTE> formatted, const std::vector<std::string>& strings) {
        formatted[1] = static_cast<BYTE>(formatted.size());
        m_bytes.insert(m_bytes.end(), formatted.begin(), formatted.end());
        for (const std::string& text : strings)
            m_bytes.insert(m_bytes.end(), text.c_str(), text.c_str() + text.size() + 1);
        if (strings.empty()) m_bytes.push_back(0);
        m_bytes.push_back(0);
        return *this;
    }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

// The records are packed, so their pointers are read by value before a check takes a reference to them.
const char* Text(const char* text) {
    return text;
}

std::vector<BYTE> Bios() {
    std::vector<BYTE> bios(24, 0);
    bios[0] = 0;
    bios[4] = 1;  // vendor
    bios[5] = 2;  // version
    bios[8] = 3;  // release date
    return bios;
}

std::vector<BYTE> System() {
    std::vector<BYTE> system(27, 0);
    system[0] = 1;
    system[4] = 1;
    system[5] = 2;
    system[7] = 3;
    const BYTE uuid[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(&system[8], uuid, 16);
    return system;
}

std::vector<BYTE> Board() {
    std::vector<BYTE> board(15, 0);
    board[0] = 2;
    board[4] = 1;
    board[5] = 2;
    board[7] = 3;
    return board;
}

TableBuilder FullTable(const std::string& vendor = "  Vendor\t") {
    TableBuilder table;
    table.Add(Bios(), {vendor, "1.02", "03/04/2005"})
        .Add(System(), {"Maker", "Model X", "SN-1"})
        .Add(Board(), {"Board Co", "B-1", "BSN"})
        .Add({127, 0, 0, 0}, {});
    return table;
}

std::string BiosInfo(const TableBuilder& builder, BYTE major = 2, BYTE minor = 6) {
    CSMBiosTable table;
    EXPECT_TRUE(table.Load(major, minor, builder.Bytes().data(), static_cast<DWORD>(builder.Bytes().size())));
    char text[2048];
    FormatBiosInfo(table, text, sizeof text);
    return text;
}

TEST(SmbiosTest, IdentityTextJoinsUuidBiosSystemAndBoard) {
    EXPECT_EQ(BiosInfo(FullTable()),
              "12345678-9ABC-DEF0-0102-030405060708;Vendor;1.02;03/04/2005;Maker;Model X;SN-1;Board Co;B-1;BSN;");
}

TEST(SmbiosTest, IdentityTextMarksPlaceholdersAndMissingParts) {
    TableBuilder noBoard;
    noBoard.Add(Bios(), {"Vendor", "1.02", "03/04/2005"}).Add(System(), {"Maker", "Model X", "SN-1"});
    EXPECT_EQ(BiosInfo(noBoard),
              "12345678-9ABC-DEF0-0102-030405060708;Vendor;1.02;03/04/2005;Maker;Model X;SN-1;"
              "null;null;null;");
    EXPECT_EQ(BiosInfo(FullTable("To be filled by O.E.M.")),
              "12345678-9ABC-DEF0-0102-030405060708;;1.02;03/04/2005;Maker;Model X;SN-1;Board Co;B-1;BSN;");
    // Version 3.0 has minor version 0, which the system structure's conditions read as older than 2.1.
    EXPECT_EQ(BiosInfo(FullTable(), 3, 0),
              "00000000-0000-0000-0000-000000000000;Vendor;1.02;03/04/2005;null;null;null;Board Co;B-1;BSN;");
}

TEST(SmbiosTest, VersionConditionsKeepNewerFieldsZero) {
    TableBuilder builder;
    std::vector<BYTE> system = System();
    system[25] = 1;  // SKU
    system[26] = 2;  // family
    builder.Add(system, {"Maker", "Model X", "SN-1"});
    CSMBiosTable table;
    const auto& bytes = builder.Bytes();
    ASSERT_TRUE(table.Load(2, 4, bytes.data(), static_cast<DWORD>(bytes.size())));
    tagSMBSYSTEMINFO info;
    ASSERT_TRUE(table.GetSystemInfo(&info));
    EXPECT_STREQ(Text(info.m_pszProductName), "Model X");
    EXPECT_EQ(info.m_UUID[0], 0x78);
    EXPECT_EQ(info.m_bSKU, 0);
    EXPECT_EQ(Text(info.m_pszFamily), nullptr);
    ASSERT_TRUE(table.Load(2, 5, bytes.data(), static_cast<DWORD>(bytes.size())));
    ASSERT_TRUE(table.GetSystemInfo(&info));
    EXPECT_STREQ(Text(info.m_pszSKU), "Maker");
    EXPECT_STREQ(Text(info.m_pszFamily), "Model X");
}

TEST(SmbiosTest, WalksEveryStructureAndTheirStrings) {
    const TableBuilder builder = FullTable();
    CSMBiosTable table;
    ASSERT_TRUE(table.Load(2, 6, builder.Bytes().data(), static_cast<DWORD>(builder.Bytes().size())));
    std::vector<tagSMBSTRUCTINFO> seen;
    table.EnumStructures(
        [](void* context, const tagSMBSTRUCTINFO* info) {
            static_cast<std::vector<tagSMBSTRUCTINFO>*>(context)->push_back(*info);
        },
        &seen);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].m_dwOffset, 0u);
    EXPECT_EQ(seen[0].m_dwSize, 24u + 10 + 5 + 11);  // the strings with their zeros, less the final one
    EXPECT_EQ(seen[1].m_dwOffset, seen[0].m_dwSize + 1);
    EXPECT_EQ(seen[3].m_bType, 127);
    EXPECT_EQ(seen[3].m_dwSize, 5u);
    DWORD size = 0;
    const BYTE* board = table.FindStructure(nullptr, CSMBiosTable::kFindType, 2, &size);
    ASSERT_NE(board, nullptr);
    EXPECT_STREQ(table.GetString(board, 3), "BSN");
    EXPECT_EQ(table.GetString(board, 4), nullptr);
    EXPECT_EQ(table.GetString(board, 0), nullptr);
    EXPECT_EQ(table.FindStructure(board, CSMBiosTable::kFindType, 2, &size), nullptr);
}

TEST(SmbiosTest, ShortAndLyingTablesAreNeverReadPastTheirEnd) {
    const std::vector<BYTE> whole = FullTable().Bytes();
    // Each prefix goes into a heap block of exactly its size, so any read beyond it is caught.
    for (size_t length = 1; length < whole.size(); ++length) {
        CSMBiosTable table;
        ASSERT_TRUE(table.Load(2, 8, whole.data(), static_cast<DWORD>(length)));
        char text[2048];
        FormatBiosInfo(table, text, sizeof text);
        tagSMBOEMSTRINGS oem;
        table.GetOemStrings(&oem);
    }
    std::vector<BYTE> lying = whole;
    lying[1] = 0xFF;  // a length beyond the table
    CSMBiosTable table;
    ASSERT_TRUE(table.Load(2, 8, lying.data(), static_cast<DWORD>(lying.size())));
    tagSMBBIOSINFO bios;
    EXPECT_FALSE(table.GetBiosInfo(&bios));
    lying[1] = 2;  // shorter than the header
    ASSERT_TRUE(table.Load(2, 8, lying.data(), static_cast<DWORD>(lying.size())));
    EXPECT_FALSE(table.GetBiosInfo(&bios));
    // A board that counts more contained handles than its formatted part holds points at none beyond it.
    TableBuilder board;
    std::vector<BYTE> formatted = Board();
    formatted[14] = 200;
    formatted.push_back(0x34);
    formatted.push_back(0x12);
    board.Add(formatted, {"Board Co"});
    ASSERT_TRUE(table.Load(2, 8, board.Bytes().data(), static_cast<DWORD>(board.Bytes().size())));
    tagSMBBOARDINFO info;
    ASSERT_TRUE(table.GetBaseBoardInfo(&info));
    EXPECT_NE(static_cast<const BYTE*>(info.m_pObjectHandles[0]), nullptr);
    EXPECT_EQ(static_cast<const BYTE*>(info.m_pObjectHandles[1]), nullptr);
}

TEST(SmbiosTest, BiosAreaFindersAcceptOnlyTextsWithTheirMarks) {
    std::vector<char> area(0xFFFF, '\0');
    std::memcpy(&area[0xEC71], "12/31/99", 8);
    const char* view = area.data();
    EXPECT_TRUE(FindBiosDateSlash(view, 0xFFFF));
    EXPECT_STREQ(view, "12/31/99");
    view = area.data();
    EXPECT_FALSE(FindBiosDateDash(view, 0xFFFF));
    std::memcpy(&area[0x7196], "1.02.03.04.5", 12);  // dots at 1, 4, 7 and 10: not at 7 and 11
    EXPECT_FALSE(FindBiosVersionDots(view, 0xFFFF));
    std::memcpy(&area[0x7550], "ABCDEFG.IJK.M", 13);
    EXPECT_TRUE(FindBiosVersionDots(view, 0xFFFF));
    EXPECT_STREQ(view, "ABCDEFG.IJK.M");
    view = area.data();
    area[0xEC72] = '\x01';
    EXPECT_FALSE(FindBiosDateSlash(view, 0xFFFF));
    EXPECT_FALSE(FindBiosDateSlash(view, 0x100));  // a view too short for the offset
}

TEST(SmbiosTest, ReadersGiveTheFailureResultsWithoutATable) {
    char text[64] = "unchanged";
    CSMBiosTable table;
    if (table.Load()) GTEST_SKIP() << "this machine publishes an SMBIOS table";
    EXPECT_TRUE(ReadBiosInfo(text, sizeof text));
    EXPECT_STREQ(text, "");
    std::strcpy(text, "unchanged");
    EXPECT_FALSE(ReadBiosReleaseDate(text, sizeof text));
    EXPECT_STREQ(text, "");
}

}  // namespace
}  // namespace pavlet::test
