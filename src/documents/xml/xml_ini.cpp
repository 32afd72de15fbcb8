// INI text into elements: each section an element, each key an empty element with its value in "Val".

#include <optional>
#include <string>

#include "documents/xml/xml_chars.h"
#include "pavlet/documents/xml/xml.h"
#include "pavlet/platform/file_io.h"

namespace {

using pavlet::xml::IsBlank;

constexpr char kValueAttribute[] = "Val";

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}
}  // namespace

int TXmlDoc::ImportIniFile(tagXMLNODE* target, const char* path, UINT codePage) {
    std::optional<std::string> text = path ? pavlet::ReadWholeFile(path) : std::nullopt;
    if (!text) return 0;
    if (text->empty()) return target != nullptr;
    return ImportIniText(target, text->data(), static_cast<int>(text->size()), codePage);
}

int TXmlDoc::ImportIniText(tagXMLNODE* target, const char* source, int length, UINT codePage) {
    if (target == nullptr || source == nullptr || length < 1) return 0;
    std::string text(source, size_t(length));
    text.resize(std::char_traits<char>::length(text.c_str()));
    text.push_back('\0');
    // Towards the display code page, the same step as loading a document takes.
    ConvertScript(text.data(), static_cast<int>(text.size()), codePage, 1);
    tagXMLNODE* section = nullptr;
    for (const char* at = text.c_str(); *at != '\0';) {
        at = pavlet::xml::SkipWhite(at);
        if (*at == '\0') break;
        const char* line = at;
        while (!IsLineEnd(*at)) ++at;  // `at` is the end of the line now
        if (*line == ';' || *line == '\\' || *line == '/') continue;
        if (*line == '[') {
            const char* name = line + 1;
            while (IsBlank(*name)) ++name;
            const char* end = name;
            while (end < at && *end != ']' && !IsBlank(*end)) ++end;
            const char* close = end;
            while (close < at && IsBlank(*close)) ++close;
            if (close < at && *close == ']')
                section = AddNode(target, std::string(name, size_t(end - name)).c_str(), XMLNODE_ELEMENT, 2);
            continue;
        }
        const char* keyEnd = line;
        while (keyEnd < at && *keyEnd != '=' && !IsBlank(*keyEnd)) ++keyEnd;
        const char* equal = keyEnd;
        while (equal < at && IsBlank(*equal)) ++equal;
        if (equal >= at || *equal != '=' || section == nullptr) continue;
        const char* value = equal + 1;
        while (value < at && IsBlank(*value)) ++value;
        std::string content(value, size_t(at - value));
        for (char& c : content)
            if (c == '"') c = '\'';
        tagXMLNODE* key = AddNode(section, std::string(line, size_t(keyEnd - line)).c_str(), XMLNODE_EMPTY, 2);
        SetAttribute(key, kValueAttribute, content.c_str());
    }
    return 1;
}
