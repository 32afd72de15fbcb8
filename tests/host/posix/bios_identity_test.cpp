// The firmware facts of the DMI identity files, which every user may read, as the SMBIOS table they stand for.

#include <optional>
#include <string>

#include "host/host_fixtures.h"
#include "host/smbios.h"
#include "pavlet/host/hardware_id.h"
#include "pavlet/platform/file_io.h"
#include "platform/posix/smbios_identity.h"

namespace pavlet::test {
namespace {

std::string BiosInfo(const RawSmbiosTable& raw) {
    CSMBiosTable table;
    EXPECT_TRUE(table.Load(raw.major, raw.minor, raw.data.data(), static_cast<DWORD>(raw.data.size())));
    char text[2048];
    FormatBiosInfo(table, text, sizeof text);
    return text;
}

TEST(BiosIdentityTest, IdentityFilesMakeTheTableOfTheirFacts) {
    TempFolder folder;
    const struct {
        const char* name;
        const char* text;
    } files[] = {
        {"bios_vendor", "Vendor Inc.\n"}, {"bios_version", "1.02\n"},
        {"bios_date", "03/04/2005\n"},    {"sys_vendor", "Maker\n"},
        {"product_name", "Model X\n"},    {"board_vendor", "Board Co\n"},
        {"board_name", "B-1\n"},          {"product_serial", "SN-1\n"},
        {"board_serial", "BSN\n"},        {"product_uuid", "12345678-9abc-def0-0102-030405060708\n"},
    };
    for (const auto& file : files) folder.Write(file.name, file.text);
    RawSmbiosTable raw;
    ASSERT_TRUE(posix::SmbiosFromIdentityFiles(folder.Path(""), raw));
    EXPECT_EQ(BiosInfo(raw),
              "12345678-9ABC-DEF0-0102-030405060708;Vendor Inc.;1.02;03/04/2005;Maker;Model X;SN-1;Board Co;B-1;BSN;");
    CSMBiosTable table;
    ASSERT_TRUE(table.Load(raw.major, raw.minor, raw.data.data(), static_cast<DWORD>(raw.data.size())));
    tagSMBBIOSINFO bios;
    ASSERT_TRUE(table.GetBiosInfo(&bios));
    EXPECT_STREQ(bios.m_pszReleaseDate, "03/04/2005");
}

// An ordinary user reads neither the serial numbers nor the UUID: those pieces are missing, the rest is there.
TEST(BiosIdentityTest, FilesForRootAloneAreLeftOut) {
    TempFolder folder;
    folder.Write("bios_vendor", "Vendor\n");
    folder.Write("bios_date", "12/31/2020\n");
    folder.Write("product_name", "Model\n");
    RawSmbiosTable raw;
    ASSERT_TRUE(posix::SmbiosFromIdentityFiles(folder.Path(""), raw));
    EXPECT_EQ(BiosInfo(raw),
              "00000000-0000-0000-0000-000000000000;Vendor;null;12/31/2020;null;Model;null;null;null;null;");

    TempFolder empty;
    EXPECT_FALSE(posix::SmbiosFromIdentityFiles(empty.Path(""), raw));
    EXPECT_FALSE(posix::SmbiosFromIdentityFiles(empty.Path("missing"), raw));
}

// Where the machine shows its identity files, the release date reads for every user, whoever may read the raw table.
TEST(BiosIdentityTest, ReleaseDateReadsWhereverTheIdentityFilesDo) {
    const std::optional<std::string> date = ReadWholeFile("/sys/class/dmi/id/bios_date");
    if (!date || date->empty()) GTEST_SKIP() << "this machine shows no DMI identity files";
    char text[64];
    ASSERT_TRUE(ReadBiosReleaseDate(text, sizeof text));
    EXPECT_EQ(std::string(text) + "\n", *date);
}

}  // namespace
}  // namespace pavlet::test
