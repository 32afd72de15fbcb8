// A language pack at work: after pavSetLangId its texts are the library's, and without it the library's own again.

#include <filesystem>
#include <string>

#include "host/host_fixtures.h"
#include "pavlet/foundation/resource_strings.h"
#include "pavlet/platform/own_module.h"

namespace pavlet::test {
namespace {

constexpr WORD kEnglish = 1033;
constexpr WORD kJapanese = 1041;  // no pack for it

std::filesystem::path ProgramFolder() {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program - 1);
    return std::filesystem::path(program).parent_path();
}

// The pack as this target loads one: the pack file on Linux, a DLL made from it on Windows.
std::filesystem::path BuiltPack() {
    if (!IsWindows()) return DataPath("host/data/english.pack");
    return ProgramFolder() / "host_english_pack.dll";
}

std::string OwnText(UINT id) {
    char text[256] = {};
    LoadStringA(LibraryModule(), id, text, sizeof text);
    return text;
}

TEST(LanguagePackTest, TextsComeFromThePackAndFromTheLibraryWithoutIt) {
    const std::filesystem::path folder = ProgramFolder() / "LangPack";
    const std::filesystem::path pack = folder / ((IsWindows() ? "pavlet" : "libpavlet") + std::string(".enu"));
    // The folder beside the program is shared with other test programs, which may empty it while this one runs; a
    // pack that vanished before it was loaded is put back.
    std::error_code ignored;
    for (int attempt = 0; attempt < 5 && GetGlobalResourceHandle() == LibraryModule(); ++attempt) {
        std::filesystem::create_directories(folder, ignored);
        std::filesystem::remove(pack, ignored);
        std::filesystem::copy_file(BuiltPack(), pack, ignored);
        pavSetLangId(kEnglish);
    }
    EXPECT_NE(GetGlobalResourceHandle(), LibraryModule());
    EXPECT_STREQ(LoadResString(10090), "Unknown state");
    EXPECT_STREQ(LoadResString(10091), "Connecting");

    pavSetLangId(kJapanese);
    EXPECT_EQ(GetGlobalResourceHandle(), LibraryModule());
    EXPECT_EQ(LoadResString(10090), OwnText(10090));
    EXPECT_STRNE(LoadResString(10090), "Unknown state");
    std::filesystem::remove(pack, ignored);
    std::filesystem::remove(folder, ignored);
}

}  // namespace
}  // namespace pavlet::test
