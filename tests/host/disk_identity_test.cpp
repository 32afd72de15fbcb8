// Disk identities from IDENTIFY data and storage descriptors, and the order in which the methods are tried.

#include <cstring>
#include <string>
#include <vector>

#include "host/disk_identity.h"
#include "host/host_fixtures.h"
#include "pavlet/host/hardware_id.h"

namespace pavlet::test {
namespace {

// IDENTIFY words with the texts at their places, each word holding two characters high byte first.
std::vector<WORD> Identify(const std::string& serial, const std::string& firmware, const std::string& model) {
    std::vector<WORD> words(kIdentifyWords, 0);
    const auto put = [&words](int first, int count, std::string text) {
        text.resize(count * 2, ' ');
        for (int i = 0; i < count; ++i) {
            words[first + i] =
                static_cast<WORD>(static_cast<BYTE>(text[2 * i]) << 8 | static_cast<BYTE>(text[2 * i + 1]));
        }
    };
    put(10, 10, serial);
    put(23, 4, firmware);
    put(27, 20, model);
    return words;
}

TEST(DiskIdentityTest, IdentifyDataGivesTrimmedTexts) {
    const std::vector<WORD> words = Identify("     WD-WCC4E1234567", "80.00A80", "WDC WD10EZEX-08WN4A0");
    EXPECT_EQ(IdentifyWordsToText(words.data(), 10, 19), "     WD-WCC4E1234567");
    tagDISKINFO info{};
    StoreIdeIdentity(words.data(), &info);
    EXPECT_STREQ(info.m_szSerialNumber, "WD-WCC4E1234567");
    EXPECT_STREQ(info.m_szFirmwareRev, "80.00A80");
    EXPECT_STREQ(info.m_szModel, "WDC WD10EZEX-08WN4A0");
    // A second identity does not replace the first.
    StoreIdeIdentity(Identify("OTHER", "1", "Other").data(), &info);
    EXPECT_STREQ(info.m_szSerialNumber, "WD-WCC4E1234567");
}

TEST(DiskIdentityTest, IdentifyDataWithoutASerialNumberIsRefused) {
    tagDISKINFO info{};
    StoreIdeIdentity(Identify("", "1.0", "Model").data(), &info);
    EXPECT_STREQ(info.m_szSerialNumber, "");
    EXPECT_STREQ(info.m_szModel, "");
    // The serial number may start with blanks when its last character is a letter or digit.
    StoreIdeIdentity(Identify("                 AB7", "1.0", "Model").data(), &info);
    EXPECT_STREQ(info.m_szSerialNumber, "AB7");
}

TEST(DiskIdentityTest, StorageTextsAreReadAsHexadecimalOrAsTheyStand) {
    struct Case {
        std::string text;
        bool swap;
        std::string expected;
    } cases[] = {
        {"3132", false, "12"},      {"3132", true, "21"},
        {"3132  ", false, "12"},  // blanks count as the digit 0, and a zero ends the text
        {"  3132", false, ""},      {"41423g", false, "41423g"},  // a letter beyond f: the text itself
        {"4101", false, "4101"},                                  // 0x01 is not printable: the text itself
        {"abc\x01", false, ""},                                   // neither hexadecimal nor printable
        {"BA21", true, "AB12"},                                   // an ATA serial number as the stack gives it
        {"abc", true, "ba"},                                      // an odd last byte trades places with the terminator
        {"  S3Z9 ", false, "S3Z9"},
    };
    for (const Case& test : cases) {
        std::string descriptor(8, '\0');
        descriptor += test.text;
        descriptor.push_back('\0');
        const auto* bytes = reinterpret_cast<const BYTE*>(descriptor.data());
        EXPECT_EQ(DecodeStorageText(bytes, descriptor.size(), 8, test.swap), test.expected) << test.text;
    }
    const BYTE unterminated[] = {0, 0, 0, 0, 'A', 'B'};
    EXPECT_EQ(DecodeStorageText(unterminated, sizeof unterminated, 4, false), "AB");
    EXPECT_EQ(DecodeStorageText(unterminated, sizeof unterminated, 0, false), "");
    EXPECT_EQ(DecodeStorageText(unterminated, sizeof unterminated, 6, false), "");
    EXPECT_EQ(DecodeStorageText(unterminated, sizeof unterminated, -4, false), "");
}

TEST(DiskIdentityTest, ADescriptorWithOffsetsBeyondItsEndGivesNothing) {
    std::vector<BYTE> descriptor(40, 0);
    const DWORD beyond = 0x7FFFFFF0, product = 36;
    std::memcpy(&descriptor[16], &product, 4);
    std::memcpy(&descriptor[20], &beyond, 4);
    std::memcpy(&descriptor[24], &beyond, 4);
    std::memcpy(&descriptor[36], "Disk", 4);  // unterminated, at the very end
    tagDISKINFO info{};
    EXPECT_TRUE(StoreStorageIdentity(descriptor.data(), descriptor.size(), &info));
    EXPECT_STREQ(info.m_szModel, "Disk");
    EXPECT_STREQ(info.m_szFirmwareRev, "");
    EXPECT_STREQ(info.m_szSerialNumber, "");
    EXPECT_FALSE(StoreStorageIdentity(descriptor.data(), 20, &info));  // too short for any offset it names
}

TEST(DiskIdentityTest, MethodsAreTriedUntilOneLeavesASerialNumber) {
    static std::vector<int> called;
    called.clear();
    const DriveMethod methods[] = {
        [](int, tagDISKINFO*) -> BOOL { return called.push_back(1), FALSE; },
        [](int, tagDISKINFO* info) -> BOOL { return called.push_back(2), std::strcpy(info->m_szModel, "M"), TRUE; },
        [](int, tagDISKINFO* info) -> BOOL {
            return called.push_back(3), std::strcpy(info->m_szSerialNumber, "S"), TRUE;
        },
        [](int, tagDISKINFO*) -> BOOL { return called.push_back(4), TRUE; },
    };
    tagDISKINFO info{};
    EXPECT_TRUE(TryDriveMethods(methods, std::size(methods), 0, &info));
    EXPECT_EQ(called, (std::vector<int>{1, 2, 3}));
    EXPECT_STREQ(info.m_szSerialNumber, "S");
}

TEST(DiskIdentityTest, TheNineXDriverAnswerNeedsDriveAndController) {
    std::vector<BYTE> answer(4108, 0);
    const std::vector<WORD> words = Identify("SER3", "F", "Model3");
    std::memcpy(&answer[12 + 3 * 512], words.data(), 512);
    answer[4 + 3] = 1;  // drive 3 present
    tagDISKINFO info{};
    EXPECT_FALSE(StoreVxdIdentity(answer.data(), answer.size(), 3, &info));
    answer[1] = 1;  // its controller, 3 / 2
    EXPECT_TRUE(StoreVxdIdentity(answer.data(), answer.size(), 3, &info));
    EXPECT_STREQ(info.m_szSerialNumber, "SER3");
    EXPECT_FALSE(StoreVxdIdentity(answer.data(), answer.size(), 8, &info));
    EXPECT_FALSE(StoreVxdIdentity(answer.data(), 100, 3, &info));
}

TEST(DiskIdentityTest, ANullInfoIsReported) {
    MessageCatcher catcher;
    EXPECT_FALSE(ReadDriveInfo(0, nullptr));
    EXPECT_EQ(catcher.Verifies(), std::vector<std::string>{"pDiskInfo!=NULL"});
}

TEST(DiskIdentityTest, SerialNumberCallsEmptyTheBufferAndFailCleanly) {
    char serial[64] = "unchanged";
    if (ReadPhysicalDiskSerialNumber(0, serial, sizeof serial)) {
        EXPECT_NE(serial[0], '\0');
    } else {
        EXPECT_STREQ(serial, "");
    }
    std::strcpy(serial, "unchanged");
    EXPECT_FALSE(ReadPhysicalDiskSerialNumber(99, serial, sizeof serial));
    EXPECT_STREQ(serial, "");
}

}  // namespace
}  // namespace pavlet::test
