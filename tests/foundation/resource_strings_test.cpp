#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "pavlet/foundation/resource_strings.h"
#include "pavlet/platform/application.h"
#include "pavlet/platform/file_io.h"
#include "pavlet/platform/format.h"
#include "pavlet/platform/own_module.h"
#include "support/fixtures.h"

namespace {

// The tests' own module, made from data/strings.pack: the pack itself on Linux, a resource-only DLL on Windows.
std::string TestModulePath() {
    if (!pavlet::test::IsWindows()) return pavlet::test::DataPath("foundation/data/strings.pack");
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program - 1);
    std::string path = program;
    return path.substr(0, path.find_last_of("\\/") + 1) + "test_strings.dll";
}

class TestModule : public testing::Test {
protected:
    void SetUp() override {
        m_table.Init(pavlet::LibraryModule(), 2048);
        m_module = m_table.LoadResourceLibrary(TestModulePath().c_str());
        ASSERT_NE(m_module, nullptr) << TestModulePath();
    }
    void TearDown() override { m_table.LoadResourceLibrary(nullptr); }

    TResStringTable m_table;
    HMODULE m_module = nullptr;
};

TEST(ResStringTable, WithoutInitEverythingIsEmpty) {
    TResStringTable table;
    EXPECT_STREQ(table.LoadString(1), "");
    char page[4] = "xyz";
    EXPECT_STREQ(table.LoadHtml(1, page, sizeof page), "");
    EXPECT_EQ(table.GetResourceHandle(), nullptr);
}

TEST_F(TestModule, CachesEachIdOnceByItsLow16Bits) {
    EXPECT_EQ(m_table.GetResourceHandle(), m_module);
    const char* seven = m_table.LoadString(7);
    EXPECT_STREQ(seven, "seven");
    EXPECT_EQ(m_table.LoadString(7), seven);
    EXPECT_EQ(m_table.LoadString(7 + 0x10000), seven);
    // An id without a string is cached as the empty text.
    const char* missing = m_table.LoadString(6);
    EXPECT_STREQ(missing, "");
    EXPECT_EQ(m_table.LoadString(6), missing);
    EXPECT_STREQ(m_table.LoadString(10090), "\xCE\xB4\xD6\xAA\xD7\xB4\xCC\xAC");  // in code page 936
}

TEST_F(TestModule, SpentBudgetGivesEmptyTextsAndLongStringsAreCut) {
    m_table.LoadString(1);
    m_table.LoadString(2);
    m_table.LoadString(3);  // 1001 + 1001 + 45: 2047 of 2048 bytes used
    EXPECT_STREQ(m_table.LoadString(4), "");
    EXPECT_EQ(std::string(m_table.LoadString(1)), std::string(1000, 'a'));

    m_table.SetResourceHandle(m_module);  // emptied, same module
    m_table.LoadString(1);
    m_table.LoadString(2);
    m_table.LoadString(4);  // 2007 bytes used: 41 left
    EXPECT_EQ(std::string(m_table.LoadString(5)), std::string(20, 'e'));
    EXPECT_EQ(std::string(m_table.LoadString(3)), std::string(19, 'c'));  // 44 do not fit in 20 bytes
}

TEST_F(TestModule, MissingPackFallsBackAndSwitchesEmptyTheCache) {
    pavlet::test::TempFolder folder;
    EXPECT_STREQ(m_table.LoadString(7), "seven");
    char page[6];
    EXPECT_STREQ(m_table.LoadHtml(9, page, sizeof page), "<p>pa");
    EXPECT_EQ(m_table.LoadResourceLibrary(folder.Path("missing").c_str()), nullptr);
    EXPECT_EQ(m_table.GetResourceHandle(), pavlet::LibraryModule());
    EXPECT_STREQ(m_table.LoadString(7), "");  // read again, from the library
    EXPECT_STREQ(m_table.LoadHtml(9, page, sizeof page), "");
}

TEST(ResStringTable, PagesStopAtTheirZeroByteAndBuffersOfNoSizeAreLeftAlone) {
    TResStringTable table;
    table.Init(pavlet::LibraryModule(), 2048);
    char untouched[2] = "u";
    EXPECT_EQ(table.LoadHtml(9, untouched, 0), untouched);
    EXPECT_STREQ(untouched, "u");
    EXPECT_STREQ(table.LoadHtml(0xFFFF, untouched, sizeof untouched), "");
}

// The cache is shared by the client's worker threads, so it locks itself.
TEST_F(TestModule, ManyThreadsLoadingAtOnceEachGetTheirTexts) {
    m_table.Init(pavlet::LibraryModule(), 10240);
    ASSERT_TRUE(m_table.LoadResourceLibrary(TestModulePath().c_str()));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 200; ++n) {
                const int id = 100 + (n * 7 + t * 13) % 200;
                if (m_table.LoadString(static_cast<UINT>(id)) != pavlet::Format("text %d", id)) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The library's start-up installs its table over its own module; its shut-down removes it.
TEST(ModuleStartUp, InstallsAndRemovesTheGlobalTable) {
    CWinApp* app = AfxGetApp();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->m_hInstance, pavlet::LibraryModule());
    EXPECT_EQ(GetGlobalResourceHandle(), pavlet::LibraryModule());
    EXPECT_EQ(app->ExitInstance(), 0);
    EXPECT_EQ(GetGlobalResourceHandle(), nullptr);
    EXPECT_EQ(LoadGlobalResourceLibrary("x"), nullptr);
    EXPECT_STREQ(LoadResString(10090), "");
    char page[4] = "xyz";
    EXPECT_STREQ(LoadResHtml(1, page, sizeof page), "");
    EXPECT_TRUE(app->InitInstance());
    EXPECT_EQ(GetGlobalResourceHandle(), pavlet::LibraryModule());
}

TEST(LanguagePacks, SetLangIdLoadsThePackBesideTheProgram) {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program - 1);
    const auto folder = std::filesystem::path(program).parent_path() / "LangPack";
    std::filesystem::create_directories(folder);
    const std::string title = pavlet::test::IsWindows() ? "pavlet" : "libpavlet";
    std::filesystem::copy_file(TestModulePath(), folder / (title + ".chs"),
                               std::filesystem::copy_options::overwrite_existing);

    pavSetLangId(2052);
    EXPECT_NE(GetGlobalResourceHandle(), pavlet::LibraryModule());
    EXPECT_STREQ(LoadResString(7), "seven");
    pavSetLangId(1041);  // there is no pack for "1041": the library's own strings again
    EXPECT_EQ(GetGlobalResourceHandle(), pavlet::LibraryModule());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST(LanguageIds, CodesCodePagesAndNormalForms) {
    struct Case {
        WORD id;
        const char* code;
        UINT codePage;
        WORD normal;
    };
    const Case cases[] = {
        {1033, "enu", 1252, 1033}, {2057, "2057", 1252, 1033}, {4105, "4105", 1252, 1033}, {2052, "chs", 936, 2052},
        {1028, "cht", 950, 1028},  {3076, "3076", 950, 1028},  {1041, "1041", 936, 2052},  {0, "0", 936, 2052},
    };
    for (const Case& c : cases) {
        char code[8];
        EXPECT_STREQ(LangIdToCode(c.id, code, sizeof code), c.code) << c.id;
        EXPECT_EQ(LangIdToCodePage(c.id), c.codePage) << c.id;
        EXPECT_EQ(NormalizeLangId(c.id), c.normal) << c.id;
    }
    char small[3] = "zz";
    EXPECT_STREQ(LangIdToCode(1041, small, sizeof small), "10");
    EXPECT_STREQ(LangIdToCode(2052, small, 0), "10");
}

}  // namespace
