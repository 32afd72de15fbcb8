#include <cstring>
#include <string>

#include "pavlet/platform/own_module.h"
#include "pavlet/platform/system.h"
#include "support/fixtures.h"

namespace {

// The language pack format is the Linux form of a resource-only module; Windows loads real modules instead.
#define SKIP_ON_WINDOWS() \
    if (::pavlet::test::IsWindows()) GTEST_SKIP() << "language packs in the text format are a Linux module"

constexpr char kPack[] =
    "PAVLET LANGUAGE PACK\n"
    "# comment\n"
    "\n"
    "STRING 10090 \xE4\xB8\xAD\xE6\x96\x87 text\r\n"
    "STRING 7 tab\\there\\\\\n"
    "HTML 101 <p>A</p>\\n\n";

TEST(LanguagePacks, ServeStringsAndPages) {
    SKIP_ON_WINDOWS();
    pavlet::test::TempFolder folder;
    HMODULE pack = LoadLibraryA(folder.Write("chs", kPack).c_str());
    ASSERT_NE(pack, nullptr);
    char text[32];
    EXPECT_EQ(LoadStringA(pack, 10090, text, sizeof text), 9);
    EXPECT_STREQ(text, "\xD6\xD0\xCE\xC4 text");
    EXPECT_EQ(LoadStringA(pack, 7 + 0x10000 * 0, text, sizeof text), 9);
    EXPECT_STREQ(text, "tab\there\\");
    // Cut to fit, before a whole double-byte character.
    EXPECT_EQ(LoadStringA(pack, 10090, text, 4), 2);
    EXPECT_STREQ(text, "\xD6\xD0");
    EXPECT_EQ(LoadStringA(pack, 11, text, sizeof text), 0);
    EXPECT_STREQ(text, "");

    HRSRC page = FindResourceA(pack, MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(23));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(pack, page))), SizeofResource(pack, page)),
              "<p>A</p>\n");
    EXPECT_EQ(FindResourceA(pack, MAKEINTRESOURCEA(102), MAKEINTRESOURCEA(23)), nullptr);

    // String blocks are laid out as on Windows: block 10090 / 16 + 1, entry 10090 % 16.
    HRSRC block = FindResourceA(pack, MAKEINTRESOURCEA(10090 / 16 + 1), MAKEINTRESOURCEA(6));
    ASSERT_NE(block, nullptr);
    const auto* units = static_cast<const WCHAR*>(LockResource(LoadResource(pack, block)));
    size_t offset = 0;
    for (unsigned entry = 0; entry < 10090 % 16; ++entry) offset += 1 + units[offset];
    EXPECT_EQ(units[offset], 7);
    EXPECT_EQ(units[offset + 1], 0x4E2D);

    char path[MAX_PATH];
    EXPECT_GT(GetModuleFileNameA(pack, path, sizeof path), 0u);
    EXPECT_NE(std::strstr(path, "chs"), nullptr);
    EXPECT_TRUE(FreeLibrary(pack));
    EXPECT_EQ(LoadStringA(pack, 10090, text, sizeof text), 0);
    EXPECT_FALSE(FreeLibrary(pack));
}

TEST(LanguagePacks, MissingOrMalformedFilesAreRefused) {
    SKIP_ON_WINDOWS();
    pavlet::test::TempFolder folder;
    EXPECT_EQ(LoadLibraryA(folder.Path("missing").c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    for (const char* bad :
         {"not a pack\n", "PAVLET LANGUAGE PACK\nSTRING x text\n", "PAVLET LANGUAGE PACK\nSTRING 70000 text\n",
          "PAVLET LANGUAGE PACK\nSTRING 1 bad\\q\n", "PAVLET LANGUAGE PACK\nSTRING 1 cut\\\n",
          "PAVLET LANGUAGE PACK\nICON 1 x\n", "PAVLET LANGUAGE PACK\nSTRING 1 \xD6\xD0\n"}) {
        EXPECT_EQ(LoadLibraryA(folder.Write("bad", bad).c_str()), nullptr) << bad;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << bad;
    }
}

TEST(Modules, ProgramAndLibraryHaveFileNames) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(length, 0u);
    EXPECT_NE(std::strstr(path, "platform_tests"), nullptr);
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, 5), 5u);  // cut; Wine leaves it unterminated, as older Windows did
    EXPECT_GT(GetModuleFileNameA(pavlet::LibraryModule(), path, sizeof path), 0u);
    EXPECT_NE(std::strstr(path, "pavlet"), nullptr);
}

TEST(Modules, TheLibraryHasAVersionResourceOnWindowsAndItsStringsEverywhere) {
    if (pavlet::test::IsWindows()) {
        EXPECT_NE(FindResourceA(pavlet::LibraryModule(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16)), nullptr);
    }
    // Whatever the table holds, an id outside it is no string.
    char text[4] = "xyz";
    EXPECT_EQ(LoadStringA(pavlet::LibraryModule(), 65535, text, sizeof text), 0);
}

}  // namespace
