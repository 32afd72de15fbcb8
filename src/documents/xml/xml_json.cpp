// JSON-like text into elements: members become child elements, values their "Val" attribute, arrays "ITEM"
// children. Only \uXXXX is unescaped; numbers, true, false and null are texts like any other.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documents/xml/xml_chars.h"
#include "pavlet/documents/xml/xml.h"
#include "pavlet/foundation/text_edit.h"
#include "pavlet/foundation/text_encoding.h"

namespace {

using pavlet::xml::IsWhite;

constexpr char kValueAttribute[] = "Val";
constexpr int kAppend = XMLADD_NEW | 2;
constexpr int kMaxDepth = 1000;
constexpr size_t kMaxName = 259;

std::string Stripped(std::string text) {
    StrTrimSpaces(text.data());
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

// Turns the \\uXXXX escapes of a name or value into text of code page 936 and keeps every other byte as it is, so
// that the document's own characters and long texts come through whole. Runs of escapes go to the text helper a
// piece at a time, well within what it converts at once; an escape cut short by the end ends the text, as there.
std::string Unescaped(const std::string& text) {
    constexpr size_t kEscape = 6;
    constexpr size_t kPiece = 256 * kEscape;
    const auto isEscape = [&](size_t at) { return text.compare(at, 2, "\\u") == 0; };
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (!isEscape(at)) {
            out += text[at++];
            continue;
        }
        size_t end = at;
        while (end < text.size() && isEscape(end) && end - at < kPiece) end += kEscape;
        const bool cut = end > text.size();
        std::string piece = text.substr(at, (cut ? end - kEscape : end) - at);
        UnescapeUnicode(piece.data());
        out += piece.c_str();
        if (cut) break;
        at = end;
    }
    return out;
}

// Reads the JSON-like text into a document. The reader looks at one range of the text at a time (an array's
// inside while its entries are read), so nothing is copied as arrays nest; brackets are matched once, up front.
class JsonReader {
public:
    JsonReader(TXmlDoc& doc, const std::string& text);

    bool Members(size_t& at, tagXMLNODE* element);
    // Reads the entries of the array that opens at `at`, which moves past its closing bracket.
    bool Array(size_t& at, tagXMLNODE* list);

private:
    char Peek(size_t at) const { return at < m_nEnd ? m_text[at] : '\0'; }
    void SkipWhite(size_t& at) const {
        while (IsWhite(Peek(at))) ++at;
    }
    bool Quoted(size_t& at, std::string& out) const;
    bool Value(size_t& at, tagXMLNODE* element, const std::string& name);
    bool Entries(size_t at, tagXMLNODE* list);

    TXmlDoc& m_doc;
    const std::string& m_text;
    std::vector<std::pair<size_t, size_t>> m_brackets;  // each '[' with its matching ']', by position
    size_t m_nEnd;
    int m_nDepth = 0;
};

JsonReader::JsonReader(TXmlDoc& doc, const std::string& text) : m_doc(doc), m_text(text), m_nEnd(text.size()) {
    std::vector<size_t> open;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') {
            open.push_back(m_brackets.size());
            m_brackets.emplace_back(i, std::string::npos);
        } else if (text[i] == ']' && !open.empty()) {
            m_brackets[open.back()].second = i;
            open.pop_back();
        }
    }
}

bool JsonReader::Array(size_t& at, tagXMLNODE* list) {
    const auto found = std::lower_bound(m_brackets.begin(), m_brackets.end(), std::make_pair(at, size_t{0}));
    if (found == m_brackets.end() || found->first != at || found->second >= m_nEnd) return false;
    const size_t close = found->second;
    // The inside, stripped of blanks at both ends.
    size_t first = at + 1, last = close;
    while (first < last && m_text[first] == ' ') ++first;
    while (last > first && m_text[last - 1] == ' ') --last;
    const size_t end = m_nEnd;
    m_nEnd = last;
    const bool read = Entries(first, list);
    m_nEnd = end;
    at = close + 1;
    return read;
}

bool JsonReader::Quoted(size_t& at, std::string& out) const {
    ++at;
    while (Peek(at) == ' ') ++at;
    const size_t start = at;
    while (at < m_nEnd && !(m_text[at] == '"' && m_text[at - 1] != '\\')) ++at;
    if (at >= m_nEnd) return false;
    out = Unescaped(Stripped(m_text.substr(start, at - start)));
    ++at;
    return true;
}

bool JsonReader::Members(size_t& at, tagXMLNODE* element) {
    if (++m_nDepth > kMaxDepth) return false;
    for (;;) {
        SkipWhite(at);
        char c = Peek(at);
        if (c == '}' || c == '\0') break;
        std::string name;
        bool direct = false;
        if (c == '[' || c == '{') {
            name = "NONAME";
            direct = true;
        } else if (c == '"') {
            if (!Quoted(at, name)) return false;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
            const size_t start = at;
            while (std::isalnum(static_cast<unsigned char>(Peek(at))) || Peek(at) == '-') ++at;
            if (at - start > kMaxName) return false;
            name = m_text.substr(start, at - start);
        } else {
            return false;
        }
        SkipWhite(at);
        c = Peek(at);
        if (!direct && c == ':') {
            ++at;
            SkipWhite(at);
        } else if (!direct && c != ']' && c != '}' && c != ',' && c != '\0') {
            return false;
        }
        if (!Value(at, element, name)) return false;
        SkipWhite(at);
        if (Peek(at) != ',') break;
        ++at;
    }
    --m_nDepth;
    return true;
}

bool JsonReader::Value(size_t& at, tagXMLNODE* element, const std::string& name) {
    const char c = Peek(at);
    if (c == '{') {
        tagXMLNODE* child = m_doc.AddNode(element, name.c_str(), XMLNODE_ELEMENT, kAppend);
        ++at;
        if (!Members(at, child) || Peek(at) != '}') return false;
        ++at;
        return true;
    }
    if (c == '[') return Array(at, m_doc.AddNode(element, name.c_str(), XMLNODE_ELEMENT, kAppend));
    std::string value;
    if (c == '"') {
        if (!Quoted(at, value)) return false;
    } else if (c != ']' && c != '}' && c != ',' && c != '\0') {
        const size_t start = at;
        while (at < m_nEnd && std::string_view(",{}\"").find(m_text[at]) == std::string_view::npos) ++at;
        value = Unescaped(Stripped(m_text.substr(start, at - start)));
    }
    m_doc.SetAttribute(m_doc.AddNode(element, name.c_str(), XMLNODE_EMPTY, kAppend), kValueAttribute, value.c_str());
    return true;
}

bool JsonReader::Entries(size_t at, tagXMLNODE* list) {
    if (++m_nDepth > kMaxDepth) return false;
    for (;;) {
        SkipWhite(at);
        if (at >= m_nEnd) break;
        const bool braced = m_text[at] == '{';
        if (braced) ++at;
        tagXMLNODE* item = m_doc.AddNode(list, "ITEM", XMLNODE_ELEMENT, kAppend);
        if (!Members(at, item)) return false;
        if (braced) {
            if (Peek(at) != '}') return false;
            ++at;
        }
        SkipWhite(at);
        if (Peek(at) == ',')
            ++at;
        else if (at < m_nEnd && !braced)
            return false;
    }
    --m_nDepth;
    return true;
}

}  // namespace

int TXmlDoc::ImportJsonText(tagXMLNODE* target, const char* source, int length) {
    if (target == nullptr) target = GetRootElement();
    if (target == nullptr || source == nullptr || length < 0) return 0;
    DeleteChildren(target, nullptr);
    std::string text(source, size_t(length));
    text.resize(std::char_traits<char>::length(text.c_str()));
    size_t at = 0;
    while (at < text.size() && IsWhite(text[at])) ++at;
    JsonReader reader(*this, text);
    if (at < text.size() && text[at] == '{') {
        ++at;
        if (!reader.Members(at, target)) return 0;
        return at < text.size() && text[at] == '}' ? 1 : 0;
    }
    if (at < text.size() && text[at] == '[') {
        return reader.Array(at, AddNode(target, "Array", XMLNODE_ELEMENT, kAppend)) ? 1 : 0;
    }
    return 0;
}
