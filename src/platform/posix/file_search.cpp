#include "platform/posix/file_search.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/ascii_case.h"
#include "platform/posix/errors.h"

namespace pavlet::posix {
namespace {

// Iterative, with one step back to the last "*", so a hostile pattern cannot make it recurse or run long.
bool Matches(std::string_view name, std::string_view pattern) {
    size_t n = 0, p = 0, starName = 0, star = std::string_view::npos;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
            ++n, ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starName = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string> ReadNames(const std::string& folder, std::string_view pattern) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(folder.empty() ? "." : folder.c_str()), closedir);
    if (!directory) return names;
    while (const dirent* entry = readdir(directory.get())) {
        if (MatchesPattern(entry->d_name, pattern)) names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    if (Matches(name, pattern)) return true;
    const bool optionalExtension = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
    return optionalExtension && name.find('.') == std::string_view::npos &&
           Matches(name, pattern.substr(0, pattern.size() - 2));
}

std::shared_ptr<DirectorySearch> DirectorySearch::Start(const char* pattern) {
    const std::string path = SystemPath(pattern);
    const size_t cut = path.rfind('/');
    std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string last = path.substr(folder.size());
    if (last.empty()) return Fail(ERROR_FILE_NOT_FOUND), nullptr;
    PathState state;
    if (!folder.empty() && !(ReadPathState(folder, state) && S_ISDIR(state.target.st_mode))) {
        return Fail(ERROR_PATH_NOT_FOUND), nullptr;
    }
    std::vector<std::string> names = ReadNames(folder, last);
    if (names.empty()) return Fail(ERROR_FILE_NOT_FOUND), nullptr;
    return std::shared_ptr<DirectorySearch>(new DirectorySearch(std::move(folder), std::move(names)));
}

bool DirectorySearch::Next(FoundEntry& entry) {
    while (m_next < m_names.size()) {
        entry.name = m_names[m_next++];
        if (ReadPathState(m_folder + entry.name, entry.state)) return true;
    }
    return Fail(ERROR_NO_MORE_FILES);
}

}  // namespace pavlet::posix
