#include <cstring>
#include <string>

#include "pavlet/foundation/resource_strings.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/platform/own_module.h"

namespace {

constexpr WORD kEnglishUs = 1033;
constexpr WORD kChineseSimplified = 2052;
constexpr WORD kChineseTraditional = 1028;
constexpr WORD kPrimaryEnglish = 9;
constexpr WORD kPrimaryChinese = 4;

constexpr WORD Primary(WORD langId) {
    return langId & 0x3FF;
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, sizeof path - 1);
    return path;
}

size_t AfterLastSeparator(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? 0 : separator + 1;
}

// The file's name without directory and extension; a shared object's version numbers count as its extension.
std::string FileTitle(const std::string& path) {
    std::string name = path.substr(AfterLastSeparator(path));
    const size_t sharedObject = name.find(".so");
    return name.substr(0, sharedObject != std::string::npos ? sharedObject : name.rfind('.'));
}

}  // namespace

char* LangIdToCode(WORD langId, char* buffer, int size) {
    if (!buffer || size < 1) return buffer;
    const char* code = langId == kEnglishUs            ? "enu"
                       : langId == kChineseSimplified  ? "chs"
                       : langId == kChineseTraditional ? "cht"
                                                       : nullptr;
    if (code) {
        SafeSprintf(buffer, size, "%s", code);
    } else {
        SafeSprintf(buffer, size, "%d", langId);
    }
    return buffer;
}

UINT LangIdToCodePage(WORD langId) {
    if (Primary(langId) == kPrimaryEnglish) return 1252;
    if (langId == kChineseSimplified) return 936;
    return Primary(langId) == kPrimaryChinese ? 950 : 936;
}

WORD NormalizeLangId(WORD langId) {
    if (Primary(langId) == kPrimaryEnglish) return kEnglishUs;
    if (langId == kChineseSimplified) return kChineseSimplified;
    return Primary(langId) == kPrimaryChinese ? kChineseTraditional : kChineseSimplified;
}

void pavSetLangId(WORD langId) {
    const std::string program = ModulePath(nullptr);
    const std::string folder = program.substr(0, AfterLastSeparator(program));
    char code[32] = {};
    LangIdToCode(langId, code, sizeof code);
    char path[MAX_PATH] = {};
    SafeSprintf(path, sizeof path, "%sLangPack\\%s.%s", folder.c_str(),
                FileTitle(ModulePath(pavlet::LibraryModule())).c_str(), code);
    LoadGlobalResourceLibrary(path);
}
