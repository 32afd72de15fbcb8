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

// Language packs in the text format are what LoadLibraryA reads on Linux; Windows loads modules.
#define SKIP_ON_WINDOWS() \
    if (::pavlet::test::IsWindows()) GTEST_SKIP() << "language packs in the text format are a Linux module"

std::string Pack(const std::vector<std::pair<int, std::string>>& strings, const std::string& extra = "") {
    std::string pack = "PAVLET LANGUAGE PACK\n";
    for (const auto& [id, text] : strings) pack += pavlet::Format("STRING %d %s\n", id, text.c_str());
    return pack + extra;
}

TEST(ResStringTable, WithoutInitEverythingIsEmpty) {
    TResStringTable table;
    EXPECT_STREQ(table.LoadString(1), "");
    char page[4] = "xyz";
    EXPECT_STREQ(table.LoadHtml(1, page, sizeof page), "");
    EXPECT_EQ(table.GetResourceHandle(), nullptr);
}

TEST(ResStringTable, CachesEachIdOnceByItsLow16Bits) {
    SKIP_ON_WINDOWS();
    pavlet::test::TempFolder folder;
    TResStringTable table;
    table.Init(pavlet::LibraryModule(), 2048);
    HMODULE pack = table.LoadResourceLibrary(folder.Write("p", Pack({{5, "five"}})).c_str());
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(table.GetResourceHandle(), pack);
    const char* five = table.LoadString(5);
    EXPECT_STREQ(five, "five");
    EXPECT_EQ(table.LoadString(5), five);
    EXPECT_EQ(table.LoadString(5 + 0x10000), five);
    // An id without a string is cached as the empty text.
    const char* missing = table.LoadString(6);
    EXPECT_STREQ(missing, "");
    EXPECT_EQ(table.LoadString(6), missing);
    table.LoadResourceLibrary(nullptr);
}

TEST(ResStringTable, SpentBudgetGivesEmptyTextsAndLongStringsAreCut) {
    SKIP_ON_WINDOWS();
    pavlet::test::TempFolder folder;
    TResStringTable table;
    table.Init(pavlet::LibraryModule(), 2048);
    ASSERT_TRUE(table.LoadResourceLibrary(folder
                                              .Write("p", Pack({{1, std::string(1000, 'a')},
                                                                {2, std::string(1000, 'b')},
                                                                {3, std::string(44, 'c')},
                                                                {4, "late"},
                                                                {5, std::string(20, 'e')}}))
                                              .c_str()));
    table.LoadString(1);
    table.LoadString(2);
    table.LoadString(3);  // 2047 bytes used
    EXPECT_STREQ(table.LoadString(4), "");
    EXPECT_EQ(std::string(table.LoadString(1)), std::string(1000, 'a'));

    table.SetResourceHandle(table.GetResourceHandle());  // emptied, same pack
    table.LoadString(1);
    table.LoadString(2);
    table.LoadString(4);  // 2007 bytes used: 41 left
    EXPECT_EQ(std::string(table.LoadString(5)), std::string(20, 'e'));
    table.LoadString(3);  // 44 bytes do not fit in 20: cut to 19
    EXPECT_EQ(std::string(table.LoadString(3)), std::string(19, 'c'));
    table.LoadResourceLibrary(nullptr);
}

TEST(ResStringTable, MissingPackFallsBackAndSwitchesEmptyTheCache) {
    SKIP_ON_WINDOWS();
    pavlet::test::TempFolder folder;
    TResStringTable table;
    table.Init(pavlet::LibraryModule(), 4096);
    ASSERT_TRUE(table.LoadResourceLibrary(folder.Write("p", Pack({{7, "seven"}}, "HTML 9 <p>page</p>\n")).c_str()));
    EXPECT_STREQ(table.LoadString(7), "seven");
    char page[6];
    EXPECT_STREQ(table.LoadHtml(9, page, sizeof page), "<p>pa");
    EXPECT_EQ(table.LoadResourceLibrary(folder.Path("missing").c_str()), nullptr);
    EXPECT_EQ(table.GetResourceHandle(), pavlet::LibraryModule());
    EXPECT_STREQ(table.LoadString(7), "");  // read again, from the library
    EXPECT_STREQ(table.LoadHtml(9, page, sizeof page), "");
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
TEST(ResStringTable, ManyThreadsLoadingAtOnceEachGetTheirTexts) {
    SKIP_ON_WINDOWS();
    pavlet::test::TempFolder folder;
    std::vector<std::pair<int, std::string>> strings;
    for (int id = 0; id < 200; ++id) strings.emplace_back(id, pavlet::Format("text %d", id));
    TResStringTable table;
    table.Init(pavlet::LibraryModule(), 10240);
    ASSERT_TRUE(table.LoadResourceLibrary(folder.Write("p", Pack(strings)).c_str()));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 200; ++n) {
                const int id = (n * 7 + t * 13) % 200;
                if (table.LoadString(static_cast<UINT>(id)) != strings[static_cast<size_t>(id)].second) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    table.LoadResourceLibrary(nullptr);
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
    SKIP_ON_WINDOWS();
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program - 1);
    const auto folder = std::filesystem::path(program).parent_path() / "LangPack";
    std::filesystem::create_directories(folder);
    const std::string pack = (folder / "libpavlet.chs").string();
    ASSERT_TRUE(pavlet::WriteWholeFile(pack.c_str(), Pack({{10090, "\xE6\x9C\xAA\xE7\x9F\xA5"}})));

    pavSetLangId(2052);
    EXPECT_NE(GetGlobalResourceHandle(), pavlet::LibraryModule());
    EXPECT_STREQ(LoadResString(10090), "\xCE\xB4\xD6\xAA");  // in code page 936
    pavSetLangId(1041);                                      // no "libpavlet.1041": the library's own strings again
    EXPECT_EQ(GetGlobalResourceHandle(), pavlet::LibraryModule());
    std::filesystem::remove_all(folder);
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
