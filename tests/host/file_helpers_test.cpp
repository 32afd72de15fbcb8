// Whole files, key selection, version words and the clipboard.

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/host_fixtures.h"
#include "pavlet/host/file_helpers.h"

namespace pavlet::test {
namespace {

TEST(WholeFilesTest, TextFilesGetCrLfAndTheirLengthCountsTheTerminator) {
    TempFolder folder;
    unsigned long length = 0;
    char* text = ReadTextFile(folder.Write("a.txt", "a\nb\r\nc\n").c_str(), &length);
    EXPECT_STREQ(text, "a\r\nb\r\nc\r\n");
    EXPECT_EQ(length, 10u);
    std::free(text);
    for (const std::string& path : {folder.Path("missing.txt"), folder.Write("empty.txt", ""), std::string()}) {
        text = ReadTextFile(path.c_str(), &length);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(length, 1u);
        std::free(text);
    }
}

TEST(WholeFilesTest, BinaryFilesRoundTrip) {
    TempFolder folder;
    const std::string bytes("\0\x01\xFFz", 4);
    WriteBinaryFile(folder.Path("b.bin").c_str(), bytes.data(), 4);
    unsigned long length = 0;
    void* read = ReadBinaryFile(folder.Path("b.bin").c_str(), &length);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(read), length), bytes);
    std::free(read);
    length = 99;
    EXPECT_EQ(ReadBinaryFile(folder.Write("e.bin", "").c_str(), &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(ReadBinaryFile(folder.Path("missing").c_str(), &length), nullptr);
    WriteBinaryFile(folder.Path("no/such/folder").c_str(), "x", 1);  // ignored
}

TEST(KeySelectionTest, SelectorsIncludeExcludeOrTakeAll) {
    const unsigned short keys[] = {31, 10, 20, 12, 10};
    struct Case {
        const char* selection;
        std::vector<unsigned short> expected;
    } cases[] = {
        {"F10-F20", {10, 12, 20}},
        {"+, F31 ,F10", {10, 31}},
        {"-,F12", {10, 10, 20, 31}},
        {"F12,X20,F5-F6-F7,F40-F50", {12}},
        {"*", {31, 10, 20, 12, 10}},
        {"-", {10, 10, 12, 20, 31}},
        {"", {}},
    };
    for (const Case& test : cases) {
        unsigned short out[8] = {};
        const long written = EnumWordKeyToArray(test.selection, 'F', keys, 5, out, 8);
        EXPECT_EQ(std::vector<unsigned short>(out, out + (written > 0 ? written : 0)), test.expected) << test.selection;
        EXPECT_EQ(written, static_cast<long>(test.expected.size())) << test.selection;
    }
    const DWORD wide[] = {70000, 5};
    DWORD out[2];
    EXPECT_EQ(EnumDwordKeyToArray("K1-K70000", 'K', wide, 2, out, 2), 2);
    EXPECT_EQ(out[0], 5u);
    EXPECT_EQ(out[1], 70000u);
}

TEST(KeySelectionTest, TooManyKeysOrItemsFail) {
    const unsigned short keys[] = {10, 12, 20, 31};
    unsigned short out[2];
    EXPECT_EQ(EnumWordKeyToArray("F10-F20", 'F', keys, 4, out, 2), -1);
    EXPECT_EQ(EnumWordKeyToArray("*", 'F', keys, 4, out, 2), -1);
    EXPECT_EQ(EnumWordKeyToArray("-,F10", 'F', keys, 4, out, 2), -1);
    EXPECT_EQ(EnumWordKeyToArray("F10", '\0', keys, 4, out, 2), 0);
    std::string many = "F1";
    for (int i = 0; i < 1024; ++i) many += ",F1";
    EXPECT_EQ(EnumWordKeyToArray(many.c_str(), 'F', keys, 4, out, 2), -1);
    unsigned short sorted[] = {3, 1, 2};
    SortWordEnumKey(sorted, 3);
    EXPECT_EQ(std::vector<unsigned short>(sorted, sorted + 3), (std::vector<unsigned short>{1, 2, 3}));
}

TEST(VersionWordsTest, TextsAndFloatsBecomeWordsAndBack) {
    unsigned short build = 0;
    EXPECT_EQ(VersionString2Word("5.12.157", &build), 0x050C);
    EXPECT_EQ(build, 157);
    EXPECT_EQ(VersionString2Word("7", nullptr), 0x0700);
    char text[16];
    VersionWordString(0x050C, 157, text, sizeof text);
    EXPECT_STREQ(text, "5.12.157");
    VersionWordString(0x0102, 3, text, sizeof text);
    EXPECT_STREQ(text, "1.02.3");
    VersionWordString(0x0102, 3, text, 3);
    EXPECT_STREQ(text, "1.");
    EXPECT_EQ(FloatVersionToWord(5.12f), 0x050C);
    EXPECT_EQ(FloatVersionToWord(2.0f), 0x0200);
}

TEST(NetDrivesTest, PathsOnNoNetworkDriveAreConnected) {
    int reconnected = -1;
    EXPECT_EQ(GetRemovableFileStatus("C:\\data\\file.txt"), NETUSE_CONNECTED);
    EXPECT_EQ(GetRemovableFileStatus("x"), NETUSE_CONNECTED);
    EXPECT_EQ(RemovableFileVerifyReconnect("C:\\data\\file.txt", &reconnected), NETUSE_CONNECTED);
    EXPECT_EQ(reconnected, 0);
}

TEST(ClipboardTest, TextGoesInAndComesOutCutToFit) {
    SetStringToClipboard(nullptr, "clipped text");
    char text[64] = "x";
    GetStringFromClipboard(nullptr, text, sizeof text);
    EXPECT_STREQ(text, "clipped text");
    GetStringFromClipboard(nullptr, text, 5);
    EXPECT_STREQ(text, "clip");
    GetStringFromClipboard(nullptr, text, 1);
    EXPECT_STREQ(text, "");
    SetStringToClipboard(nullptr, "second");
    GetStringFromClipboard(nullptr, text, sizeof text);
    EXPECT_STREQ(text, "second");
}

TEST(ClipboardTest, AnotherThreadCannotUseItWhileItIsOpen) {
    SKIP_UNDER_WINE("Wine lets a second thread open the clipboard that a first one holds open");
    SetStringToClipboard(nullptr, "before");
    ASSERT_TRUE(OpenClipboard(nullptr));
    std::thread([] {
        SetStringToClipboard(nullptr, "while open");
        char text[16] = "x";
        GetStringFromClipboard(nullptr, text, sizeof text);
        EXPECT_STREQ(text, "");
    }).join();
    CloseClipboard();
    char text[16];
    GetStringFromClipboard(nullptr, text, sizeof text);
    EXPECT_STREQ(text, "before");
}

}  // namespace
}  // namespace pavlet::test
