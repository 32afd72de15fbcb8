#pragma once

// An INI file as its lines, so that a change can keep everything it does not touch.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pavlet::posix {

class ProfileDocument {
public:
    explicit ProfileDocument(std::string_view text);

    std::string Text() const;

    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    void SetValue(std::string_view section, std::string_view key, std::string_view value);
    // Each true when it removed something.
    bool RemoveKey(std::string_view section, std::string_view key);
    bool RemoveSection(std::string_view section);

private:
    struct Line {
        std::string text;     // as it stood in the file, without its line end
        std::string section;  // for a section line, its name
        std::string key;      // for a key line, its name
        bool isSection = false;
        bool isKey = false;
    };
    static Line Classify(std::string text);

    // Index of the first line of the section with that name (its header), or npos.
    size_t FindSection(std::string_view section) const;
    // The end of the section that starts at the header: the next header or the end of the file.
    size_t SectionEnd(size_t header) const;
    size_t FindKey(size_t header, std::string_view key) const;

    std::vector<Line> m_lines;
    std::string m_lineEnd = "\r\n";
    bool m_endsWithLineEnd = true;
};

}  // namespace pavlet::posix
