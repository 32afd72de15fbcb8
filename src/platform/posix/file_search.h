#pragma once

// One directory search, behind both _findfirst and FindFirstFileA.

#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/files.h"
#include "platform/posix/handles.h"

namespace pavlet::posix {

// Whether the name matches the pattern as the searches match: ignoring ASCII case, "*" for any run, "?" for one
// character, and a trailing ".*" that also matches nothing.
bool MatchesPattern(std::string_view name, std::string_view pattern);

struct FoundEntry {
    std::string name;
    PathState state;
};

class DirectorySearch : public KernelObject {
public:
    // Null, with the Windows error set, when the directory cannot be read or nothing in it matches.
    static std::shared_ptr<DirectorySearch> Start(const char* pattern);

    // The next entry that still exists; false at the end.
    bool Next(FoundEntry& entry);

private:
    DirectorySearch(std::string folder, std::vector<std::string> names)
        : m_folder(std::move(folder)), m_names(std::move(names)) {}

    const std::string m_folder;  // with a trailing separator, or empty for the current directory
    const std::vector<std::string> m_names;
    size_t m_next = 0;  // guarded by the callers: a search belongs to one thread at a time
};

}  // namespace pavlet::posix
