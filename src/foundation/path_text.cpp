#include <cstring>

#include "foundation/path_limits.h"
#include "pavlet/foundation/paths.h"
#include "platform/bounded_text.h"

namespace pavlet {
namespace {

constexpr std::string_view kTightCharacters = "/\\:?\";|<>";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Drops the blanks on both sides of each character that binds the parts of a path together.
std::string Tighten(std::string_view text) {
    std::string tight;
    for (size_t i = 0; i < text.size(); ++i) {
        if (kTightCharacters.find(text[i]) == std::string_view::npos) {
            tight += text[i];
            continue;
        }
        while (!tight.empty() && tight.back() == ' ') tight.pop_back();
        tight += text[i];
        while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return tight;
}

std::string Cleaned(const char* relative) {
    const std::string whole = PathText(relative);
    std::string_view text = Trim(whole);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = Trim(text.substr(1, text.size() - 2));
    return std::string(Trim(Tighten(text)));
}

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// The base one level up, with its trailing separator.
std::string Parent(std::string base) {
    if (!base.empty() && IsSeparator(base.back())) base.pop_back();
    base.resize(FileNameStart(base));
    return base;
}

std::string Joined(std::string_view base, std::string_view rest) {
    std::string joined(base);
    joined.append(rest);
    if (joined.size() > kPathLimit) joined.resize(kPathLimit);
    return joined;
}

std::string FullPath(const char* base, const char* relative) {
    std::string text = Cleaned(relative);
    if (text.find(':') != std::string::npos || (!text.empty() && IsSeparator(text[0]))) return text;
    const std::string start = PathText(base);
    if (StartsWith(text, "./") || StartsWith(text, ".\\")) return Joined(start, std::string_view(text).substr(2));
    if (StartsWith(text, "../") || StartsWith(text, "..\\"))
        return Joined(Parent(start), std::string_view(text).substr(3));
    return Joined(start, text);
}

// The offset of the file name's last dot, or npos.
size_t LastDot(std::string_view path) {
    const size_t dot = path.rfind('.');
    return dot != std::string_view::npos && dot >= FileNameStart(path) ? dot : std::string_view::npos;
}

}  // namespace

std::string PathText(const char* text) {
    if (!text) return {};
    return std::string(text, strnlen(text, kPathLimit));
}

bool WholePath(const char* path, std::string& text) {
    text = PathText(path);
    return Fits(text) && path[text.size()] == '\0';
}

size_t FileNameStart(std::string_view path) {
    const size_t last = path.find_last_of("/\\");
    return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace pavlet

using namespace pavlet;

char* MakeFullPath(const char* base, const char* relative, char* out, int size) {
    return CopyBounded(out, size, FullPath(base, relative));
}

char* MakeFullPathFromExeDir(const char* relative, char* out, int size) {
    char base[MAX_PATH];
    return MakeFullPath(GetModuleDirectory(nullptr, base, sizeof base), relative, out, size);
}

char* GetModuleDirectory(HMODULE module, char* buffer, int size) {
    static char s_shared[MAX_PATH];
    if (!buffer) buffer = s_shared, size = sizeof s_shared;
    if (size < 1) return buffer;
    const DWORD length = GetModuleFileNameA(module, buffer, static_cast<DWORD>(size));
    buffer[length < static_cast<DWORD>(size) ? length : size - 1] = '\0';
    if (const size_t start = FileNameStart(buffer)) buffer[start] = '\0';
    return buffer;
}

char* StripFileName(char* path) {
    if (!path) return path;
    char* cut = path;
    for (char* at = path; *at; ++at) {
        if (IsSeparator(*at)) cut = at + 1;
    }
    if (cut != path) *cut = '\0';
    return path;
}

char* GetDirectoryPart(const char* path, char* out, int size) {
    const std::string text = PathText(path);
    return CopyBounded(out, size, std::string_view(text).substr(0, FileNameStart(text)));
}

char* GetFileTitlePart(const char* path, char* out, int size) {
    const std::string text = PathText(path);
    const size_t start = FileNameStart(text), dot = LastDot(text);
    return CopyBounded(
        out, size, std::string_view(text).substr(start, dot == std::string::npos ? std::string::npos : dot - start));
}

char* GetFileExtension(const char* path, char* out, int size) {
    const std::string text = PathText(path);
    const size_t dot = LastDot(text);
    return CopyBounded(out, size,
                       dot == std::string::npos ? std::string_view() : std::string_view(text).substr(dot + 1));
}
