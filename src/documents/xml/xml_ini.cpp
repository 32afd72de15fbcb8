// INI text into elements: each section an element, each key an empty element with its value in "Val".

#include <optional>
#include <string>
#include <unordered_map>

#include "documents/xml/xml_chars.h"
#include "pavlet/documents/xml/xml.h"
#include "pavlet/platform/file_io.h"
#include "platform/ascii_case.h"

namespace {

using pavlet::xml::IsBlank;

constexpr char kValueAttribute[] = "Val";

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

std::string Lower(const char* name) {
    std::string key(name ? name : "");
    for (char& c : key) c = pavlet::AsciiLower(c);
    return key;
}

// The children of the elements that an import fills, by name with A-Z in lower case: the first of each name, as
// FindChild finds it. An element's children are read once, when it is first met, so that finding or adding a
// section or key costs the same however many there are.
class ChildIndex {
public:
    explicit ChildIndex(TXmlDoc& doc) : m_doc(doc) {}

    tagXMLNODE* FindOrAdd(tagXMLNODE* parent, const std::string& name, int type) {
        auto [entry, fresh] = m_children.try_emplace(parent);
        std::unordered_map<std::string, tagXMLNODE*>& names = entry->second;
        if (fresh)
            for (tagXMLNODE* child = m_doc.FirstChild(parent); child; child = m_doc.NextSibling(child))
                names.emplace(Lower(m_doc.GetName(child)), child);
        const std::string key = Lower(name.c_str());
        if (const auto found = names.find(key); found != names.end()) return found->second;
        tagXMLNODE* node = m_doc.AddNode(parent, name.c_str(), type, XMLADD_NEW | 2);
        if (node != nullptr) names.emplace(key, node);
        return node;
    }

private:
    TXmlDoc& m_doc;
    std::unordered_map<tagXMLNODE*, std::unordered_map<std::string, tagXMLNODE*>> m_children;
};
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
    ChildIndex children(*this);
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
                section = children.FindOrAdd(target, std::string(name, size_t(end - name)), XMLNODE_ELEMENT);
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
        tagXMLNODE* key = children.FindOrAdd(section, std::string(line, size_t(keyEnd - line)), XMLNODE_EMPTY);
        SetAttribute(key, kValueAttribute, content.c_str());
    }
    return 1;
}
