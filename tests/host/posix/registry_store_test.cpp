// The registry's store on this system: shared between processes, atomic, and closed to names that look like paths.

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "host/host_fixtures.h"
#include "pavlet/platform/system_services.h"

namespace pavlet::test {
namespace {

class RegistryStoreTest : public RegistryFixture {
protected:
    HKEY Create(const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    static void SetNumber(HKEY key, const std::string& name, DWORD value) {
        ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
                  ERROR_SUCCESS);
    }
    static LONG GetNumber(HKEY key, const char* name, DWORD& value) {
        DWORD size = sizeof value, type = 0;
        return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    }
    std::set<std::string> Entries(const std::string& folder) const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(RegistryStoreTest, WritersInTwoProcessesLoseNothing) {
    constexpr int kEach = 40;
    HKEY key = Create("Software\\Shared");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HKEY own = nullptr;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\shared", 0, KEY_ALL_ACCESS, &own);
        for (int i = 0; i < kEach; ++i) {
            const DWORD value = i;
            RegSetValueExA(own, ("child" + std::to_string(i)).c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&value), 4);
        }
        ::_exit(0);
    }
    for (int i = 0; i < kEach; ++i) SetNumber(key, "parent" + std::to_string(i), i);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u * kEach);
    DWORD value = 0;
    EXPECT_EQ(GetNumber(key, "CHILD39", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 39u);
    RegCloseKey(key);
}

TEST_F(RegistryStoreTest, AWriteCutShortByACrashLeavesTheStoreAsItWas) {
    HKEY key = Create("Software\\Crash");
    SetNumber(key, "kept", 7);
    // What a writer that died half-way leaves behind: a partial new store beside the old one.
    m_folder.Write("registry/registry.new", "PAVREG 1\nK HKEY_LOCAL_MACHINE\\Software\\Crash\nV 4 0800");
    DWORD value = 0;
    EXPECT_EQ(GetNumber(key, "kept", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    SetNumber(key, "next", 8);
    EXPECT_EQ(GetNumber(key, "kept", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    RegCloseKey(key);
}

TEST_F(RegistryStoreTest, NamesThatLookLikePathsStayInsideTheStore) {
    const std::string parent = m_folder.Path();
    const std::set<std::string> before = Entries(parent);
    for (const char* path : {"..\\..\\escape", "../../escape", "/etc/escape", "Software\\..\\%2e%2e"}) {
        HKEY key = Create(path);
        ASSERT_NE(key, nullptr) << path;
        SetNumber(key, "../../value", 1);
        SetNumber(key, "a\\b\nc d%", 2);
        RegCloseKey(key);
    }
    EXPECT_EQ(Entries(m_folder.Path("registry")), (std::set<std::string>{"registry.dat", "registry.lock"}));
    std::set<std::string> after = Entries(parent);
    after.erase("registry");
    EXPECT_EQ(after, before);
    // Each name comes back exactly as it was given.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "..\\..\\escape", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(GetNumber(key, "a\\b\nc d%", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    RegCloseKey(key);
}

TEST_F(RegistryStoreTest, ADamagedLineCostsOnlyItself) {
    RegCloseKey(Create("Software\\Init"));  // makes the store's folder
    m_folder.Write("registry/registry.dat",
                   "PAVREG 1\n"
                   "K HKEY_LOCAL_MACHINE\\Software\\Damaged\n"
                   "V 4 0100000 broken\n"
                   "V 4 02000000 good\n"
                   "K HKEY_LOCAL_MACHINE\\\\\n"
                   "V 4 03000000 orphan\n"
                   "garbage\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Damaged", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(GetNumber(key, "broken", value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetNumber(key, "good", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(GetNumber(key, "orphan", value), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryStoreTest, HandlesKeepTheirRights) {
    HKEY key = Create("Software\\Rights\\Child");
    RegCloseKey(key);
    HKEY reader = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Rights", 0, KEY_READ, &reader), ERROR_SUCCESS);
    const DWORD value = 1;
    EXPECT_EQ(RegSetValueExA(reader, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_ACCESS_DENIED);
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyExA(reader, "New", 0, nullptr, 0, KEY_READ, nullptr, &created, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE);
    DWORD ignored = 0;
    EXPECT_EQ(GetNumber(reader, "x", ignored), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace pavlet::test
