// INI files: reading values and lists, and changes that keep the rest of the file as it was.

#include <string>

#include "host/host_fixtures.h"
#include "pavlet/host/file_helpers.h"
#include "pavlet/platform/system_services.h"

namespace pavlet::test {
namespace {

constexpr char kFile[] =
    "; settings of the test\r\n"
    "[Window]\r\n"
    "Left = 10\r\n"
    "Title=\"  quoted  \"\r\n"
    "\r\n"
    "; the next section\r\n"
    "[Paths]\r\n"
    "Home=C:\\home\r\n";

std::string Value(const std::string& path, const char* section, const char* key, const char* fallback = "none") {
    char value[64];
    GetPrivateProfileStringA(section, key, fallback, value, sizeof value, path.c_str());
    return value;
}

TEST(ProfileTest, ValuesAreTrimmedUnquotedAndFoundWithoutRegardToCase) {
    TempFolder folder;
    const std::string path = folder.Write("a.ini", kFile);
    EXPECT_EQ(Value(path, "window", "LEFT"), "10");
    EXPECT_EQ(Value(path, "Window", "Title"), "  quoted  ");
    EXPECT_EQ(Value(path, "Window", "Home"), "none");
    EXPECT_EQ(Value(path, "Nowhere", "Left", "fallback  "), "fallback");
    EXPECT_EQ(GetPrivateProfileIntA("Window", "Left", 5, path.c_str()), 10u);
    EXPECT_EQ(GetPrivateProfileIntA("Window", "Missing", 5, path.c_str()), 5u);
    EXPECT_EQ(GetPrivateProfileIntA("Paths", "Home", 5, path.c_str()), 0u);
    char cut[5];
    EXPECT_EQ(GetPrivateProfileStringA("Paths", "Home", "", cut, sizeof cut, path.c_str()), 4u);
    EXPECT_STREQ(cut, "C:\\h");
}

TEST(ProfileTest, ListsNameSectionsAndKeys) {
    TempFolder folder;
    const std::string path = folder.Write("a.ini", kFile);
    char names[64];
    const DWORD length = GetPrivateProfileSectionNamesA(names, sizeof names, path.c_str());
    EXPECT_EQ(std::string(names, length), std::string("Window\0Paths\0", 13));
    EXPECT_EQ(names[length], '\0');
    const DWORD keys = GetPrivateProfileStringA("Window", nullptr, "", names, sizeof names, path.c_str());
    EXPECT_EQ(std::string(names, keys), std::string("Left\0Title\0", 11));
}

TEST(ProfileTest, ChangesKeepCommentsOtherKeysAndOtherSections) {
    TempFolder folder;
    const std::string path = folder.Write("a.ini", kFile);
    EXPECT_TRUE(WritePrivateProfileStringA("Window", "Left", "20", path.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("Window", "Top", "30", path.c_str()));
    EXPECT_TRUE(WritePrivateProfileInt("New", "Count", -4, path.c_str()));
    const std::string text = folder.Read("a.ini");
    for (const char* line : {"; settings of the test\r\n", "; the next section\r\n", "Title=\"  quoted  \"\r\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Wine puts a new key after the comments that end its section; this layer leaves them with the next section.
    if (!IsWine()) {
        EXPECT_EQ(text,
                  "; settings of the test\r\n"
                  "[Window]\r\n"
                  "Left=20\r\n"
                  "Title=\"  quoted  \"\r\n"
                  "Top=30\r\n"
                  "\r\n"
                  "; the next section\r\n"
                  "[Paths]\r\n"
                  "Home=C:\\home\r\n"
                  "[New]\r\n"
                  "Count=-4\r\n");
    }
    EXPECT_TRUE(WritePrivateProfileStringA("Window", "Title", nullptr, path.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("Paths", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(Value(path, "Window", "Title"), "none");
    EXPECT_EQ(Value(path, "Paths", "Home"), "none");
    EXPECT_EQ(Value(path, "Window", "Top"), "30");
    EXPECT_EQ(Value(path, "New", "Count"), "-4");
}

TEST(ProfileTest, AMissingFileGivesDefaultsAndIsMadeByTheFirstWrite) {
    TempFolder folder;
    const std::string path = folder.Path("new.ini");
    EXPECT_EQ(Value(path, "A", "B"), "none");
    EXPECT_TRUE(WritePrivateProfileStringA("A", "B", "c", path.c_str()));
    EXPECT_EQ(Value(path, "a", "b"), "c");
}

}  // namespace
}  // namespace pavlet::test
