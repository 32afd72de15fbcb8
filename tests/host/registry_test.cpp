// CRegistry over the registry calls: names, the value kinds, and what the readers make of unexpected values.

#include <cstring>

#include "host/host_fixtures.h"
#include "pavlet/host/registry.h"

namespace pavlet::test {
namespace {

constexpr char kCompany[] = "PavletTests";

// A registry whose company is the test's own, removed with everything below it at the end.
class RegistryTest : public RegistryFixture {
protected:
    void SetUp() override {
        RegistryFixture::SetUp();
        m_registry.SetRegistryKey((std::string(kCompany) + "\\" + Product()).c_str());
    }
    void TearDown() override { DeleteTree(HKEY_LOCAL_MACHINE, (std::string("Software\\") + kCompany).c_str()); }

    static std::string Product() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }
    // The section's own key, for writing values of kinds that CRegistry does not write.
    HKEY Section(const char* section) {
        HKEY key = nullptr;
        const std::string path = std::string("Software\\") + kCompany + "\\" + Product() + "\\" + section;
        EXPECT_EQ(
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        return key;
    }
    void SetRaw(const char* section, const char* entry, DWORD type, const void* data, DWORD size) {
        HKEY key = Section(section);
        EXPECT_EQ(RegSetValueExA(key, entry, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void DeleteTree(HKEY parent, const char* path);

    CRegistry m_registry;
};

// Deletes the key's sub-keys, deepest first, then the key.
void RegistryTest::DeleteTree(HKEY parent, const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    for (const char* child : {"SetRegistryKeyParts", "Section", "Other", "Strings", "Arrays", "Values", "Child"}) {
        DeleteTree(key, child);
    }
    std::string product = Product();
    DeleteTree(key, product.c_str());
    RegCloseKey(key);
    RegDeleteKeyA(parent, path);
}

class NamedRegistry : public CRegistry {
public:
    const CString& Company() const { return m_strCompany; }
    const CString& Product() const { return m_strProduct; }
};

TEST(RegistryNames, CompanyAndProductSplitAtTheFirstSeparator) {
    struct Case {
        const char* key;
        const char* company;
        const char* product;
    } cases[] = {
        {"P/Q\\R", "P", "Q\\R"},
        {"P", "P", "Unknown Product"},
        {"/X", "Unknown Company", "X"},
        {"A\\B/C", "A", "B/C"},
        {"", "Unknown Company", "Unknown Product"},
    };
    for (const Case& test : cases) {
        NamedRegistry registry;
        registry.SetRegistryKey(test.key);
        EXPECT_STREQ(registry.Company(), test.company) << test.key;
        EXPECT_STREQ(registry.Product(), test.product) << test.key;
    }
}

TEST_F(RegistryTest, IntegersAndStringsRoundTripAndFallBack) {
    EXPECT_EQ(m_registry.GetProfileInt("Section", "Missing", -3), static_cast<UINT>(-3));
    EXPECT_TRUE(m_registry.WriteProfileInt("Section", "Count", 42));
    EXPECT_EQ(m_registry.GetProfileInt("SECTION", "count", 0), 42u);
    EXPECT_STREQ(m_registry.GetProfileString("Section", "Name", "fallback"), "fallback");
    EXPECT_TRUE(m_registry.WriteProfileString("Section", "Name", "value"));
    EXPECT_STREQ(m_registry.GetProfileString("Section", "Name", "fallback"), "value");
    EXPECT_TRUE(m_registry.WriteProfileString("Section", "Name", nullptr));
    EXPECT_STREQ(m_registry.GetProfileString("Section", "Name", "gone"), "gone");
}

TEST_F(RegistryTest, ReadersLookAtTheBytesNotTheType) {
    const BYTE four[] = {0x01, 0x02, 0x03, 0x04};
    SetRaw("Values", "Four", REG_BINARY, four, 4);
    EXPECT_EQ(m_registry.GetProfileInt("Values", "Four", 7), 0x04030201u);
    const BYTE five[] = {1, 2, 3, 4, 5};
    SetRaw("Values", "Five", REG_BINARY, five, 5);
    EXPECT_EQ(m_registry.GetProfileInt("Values", "Five", 7), 7u);
    const BYTE two[] = {0x34, 0x12};
    SetRaw("Values", "Two", REG_BINARY, two, 2);
    EXPECT_EQ(m_registry.GetProfileInt("Values", "Two", 7), 0x1234u);
    // A string stored without its terminator is read whole and ends where it ends.
    SetRaw("Values", "Bare", REG_SZ, "abc", 3);
    EXPECT_STREQ(m_registry.GetProfileString("Values", "Bare", "x"), "abc");
    SetRaw("Values", "Cut", REG_SZ, "ab\0cd", 6);
    EXPECT_STREQ(m_registry.GetProfileString("Values", "Cut", "x"), "ab");
}

TEST_F(RegistryTest, BinaryValuesFillTheWholeBuffer) {
    const BYTE stored[] = {9, 8, 7, 6};
    EXPECT_TRUE(m_registry.WriteProfileBinary("Values", "Bytes", stored, 4));
    BYTE buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(m_registry.GetProfileBinary("Values", "Bytes", buffer, 16), 16u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 16),
              std::string("\x09\x08\x07\x06", 4) + std::string(12, '\0'));
    EXPECT_EQ(m_registry.GetProfileBinary("Values", "Bytes", buffer, 2), 2u);
    EXPECT_EQ(m_registry.GetProfileBinary("Values", "Missing", buffer, 16), 0u);
    CByteArray bytes;
    EXPECT_TRUE(m_registry.GetProfileBinary("Values", "Bytes", bytes));
    ASSERT_EQ(bytes.GetSize(), 4);
    EXPECT_EQ(bytes[3], 6);
    EXPECT_FALSE(m_registry.GetProfileBinary("Values", "Missing", bytes));
}

TEST_F(RegistryTest, StructuresFallBackToTheirDefaults) {
    struct Point {
        int x, y;
    } point{1, 2};
    const Point defaults{5, 6};
    EXPECT_TRUE(m_registry.GetProfileStruct("Values", "Missing", &point, 0, nullptr));
    EXPECT_FALSE(m_registry.GetProfileStruct("Values", "Missing", &point, sizeof point, &defaults));
    EXPECT_EQ(point.y, 6);
    EXPECT_FALSE(m_registry.GetProfileStruct("Values", "Missing", &point, sizeof point, nullptr));
    EXPECT_EQ(point.x, 0);
    EXPECT_TRUE(m_registry.WriteProfileStruct("Values", "Point", &defaults, sizeof defaults));
    EXPECT_TRUE(m_registry.GetProfileStruct("Values", "Point", &point, sizeof point, nullptr));
    EXPECT_EQ(point.x, 5);
}

TEST_F(RegistryTest, StringArraysStopAtTheFirstEmptyString) {
    CStringArray written;
    written.Add("first");
    written.Add("");
    written.Add("third");
    EXPECT_TRUE(m_registry.WriteProfileStringArray("Arrays", "List", written));
    HKEY key = Section("Arrays");
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "List", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(size, 14u);  // "first", 0, 0, "third", 0, 0
    RegCloseKey(key);
    CStringArray read;
    read.Add("old");
    EXPECT_TRUE(m_registry.GetProfileStringArray("Arrays", "List", read));
    ASSERT_EQ(read.GetSize(), 1);
    EXPECT_STREQ(read[0], "first");
    EXPECT_TRUE(m_registry.WriteProfileString("Arrays", "Text", "not a list"));
    EXPECT_FALSE(m_registry.GetProfileStringArray("Arrays", "Text", read));
    EXPECT_EQ(read.GetSize(), 1);
    EXPECT_TRUE(m_registry.WriteProfileStringArray("Arrays", "Empty", CStringArray()));
    EXPECT_TRUE(m_registry.GetProfileStringArray("Arrays", "Empty", read));
    EXPECT_EQ(read.GetSize(), 0);
}

TEST_F(RegistryTest, DeletingASectionFailsWhileItHasSubKeys) {
    EXPECT_TRUE(m_registry.WriteProfileInt("Section", "Count", 1));
    RegCloseKey(Section("Section\\Child"));
    EXPECT_FALSE(m_registry.WriteProfileString("Section", nullptr, nullptr));
    EXPECT_EQ(m_registry.GetProfileInt("Section", "Count", 0), 1u);
    HKEY key = Section("Section");
    EXPECT_EQ(RegDeleteKeyA(key, "Child"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(m_registry.WriteProfileString("Section", nullptr, nullptr));
    EXPECT_EQ(m_registry.GetProfileInt("Section", "Count", 0), 0u);
}

}  // namespace
}  // namespace pavlet::test
