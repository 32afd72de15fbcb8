#pragma once

// A module as the resource calls see it: the library itself, or a language pack loaded from a file.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pavlet/platform/system.h"

struct OpaqueResource {
    std::string bytes;
};

namespace pavlet::posix {

inline constexpr WORD kStringType = 6;
inline constexpr WORD kHtmlType = 23;

class Module {
public:
    // Null when the text is not a language pack. String texts become code page 936; HTML pages keep their bytes.
    PAVLET_INTERNAL_API static std::unique_ptr<Module> Parse(std::string_view pack, std::string path);

    const std::string& Path() const { return m_path; }
    // Null when the module has no such string.
    PAVLET_INTERNAL_API const std::string* FindString(WORD id) const;
    // Strings come in blocks of 16, each a length and UTF-16 units, named by id / 16 + 1, as on Windows.
    PAVLET_INTERNAL_API const OpaqueResource* FindResource(WORD type, WORD name) const;

private:
    explicit Module(std::string path) : m_path(std::move(path)) {}
    void BuildStringBlocks();

    std::string m_path;
    std::map<WORD, std::string> m_strings;
    std::map<std::pair<WORD, WORD>, OpaqueResource> m_resources;  // by type and name
};

// The text of the library's built-in strings and pages, in the language pack format.
std::string_view BuiltInResources();

}  // namespace pavlet::posix
