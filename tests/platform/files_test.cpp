#include "pavlet/platform/file_io.h"
#include "pavlet/platform/random.h"
#include "support/fixtures.h"

namespace {

TEST(NativePaths, KeepUtf8ReadOthersAs936AndTurnBackslashes) {
    if (pavlet::test::IsWindows()) GTEST_SKIP() << "Windows takes the paths as they are";
    EXPECT_EQ(pavlet::NativePath("a\\b/c"), "a/b/c");
    EXPECT_EQ(pavlet::NativePath("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
    EXPECT_EQ(pavlet::NativePath("d\\\xD6\xD0"), "d/\xE4\xB8\xAD");
}

TEST(WholeFiles, ReplaceAndReadBack) {
    pavlet::test::TempFolder folder;
    const std::string path = folder.Path("f.bin");
    EXPECT_FALSE(pavlet::ReadWholeFile(path.c_str()));
    const std::string content("a\0b\r\n", 5);
    ASSERT_TRUE(pavlet::WriteWholeFile(path.c_str(), content));
    EXPECT_EQ(pavlet::ReadWholeFile(path.c_str()), content);
    ASSERT_TRUE(pavlet::WriteWholeFile(path.c_str(), "", pavlet::FileAccess::kOwnerOnly));
    EXPECT_EQ(pavlet::ReadWholeFile(path.c_str()), "");
    EXPECT_FALSE(pavlet::WriteWholeFile(folder.Path("no\\such\\f").c_str(), "x"));
}

TEST(WholeFiles, ChinesePathsIn936AndUtf8NameOneFile) {
    if (pavlet::test::IsWindows()) GTEST_SKIP() << "Windows reads the names in its ANSI code page";
    pavlet::test::TempFolder folder;
    ASSERT_TRUE(pavlet::WriteWholeFile(folder.Path("\xD6\xD0").c_str(), "x"));
    EXPECT_EQ(pavlet::ReadWholeFile(folder.Path("\xE4\xB8\xAD").c_str()), "x");
}

TEST(SecureRandom, FillsLargeBuffers) {
    std::string a(100000, '\0'), b(100000, '\0');
    ASSERT_TRUE(pavlet::SecureRandom(a.data(), a.size()));
    ASSERT_TRUE(pavlet::SecureRandom(b.data(), b.size()));
    EXPECT_NE(a, b);
    EXPECT_NE(a.find_first_not_of('\0', 99000), std::string::npos);
}

}  // namespace
