// A small XML reader for rowset files: well-formed elements and attributes, bounded depth, no external entities.

#include <cstring>

#include <algorithm>

#include "database/provider/persistence.h"

namespace pavlet::provider {
namespace {

// Turns the text of a rowset file into a tree of XmlElement objects, keeping element names,
// attributes and child elements and dropping the character data between tags. One cursor moves
// forward over a borrowed view: Document deals with what surrounds the root, Element reads a tag
// with its attributes, and Content reads the children by calling Element again. A failed check
// ends in RaiseBadXml, which does not return, so a caller gets a finished tree or an error, never
// half a tree. The lookups on XmlElement work on that finished tree.
constexpr int kMostDepth = 64;

[[noreturn]] void RaiseBadXml() {
    Raise(E_FAIL, "Recordset cannot be created. Source XML is incomplete or invalid.");
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// Zero, the surrogate range and codes above 0x10FFFF are refused. Otherwise the lead byte tells
// the length and each later byte carries six bits: 0x20AC is split into 2, 2 and 0x2C and becomes
// E2 82 AC.
void AppendUtf8(std::string* out, unsigned long code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) RaiseBadXml();
    if (code < 0x80) {
        *out += static_cast<char>(code);
    } else if (code < 0x800) {
        *out += static_cast<char>(0xC0 | code >> 6);
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += static_cast<char>(0xE0 | code >> 12);
        *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | code >> 18);
        *out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        *out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// m_at never passes m_text.size(). At depends on this, because string_view::compare throws for a
// start beyond the end.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    std::unique_ptr<XmlElement> Document() {
        // A UTF-8 byte order mark has to be stepped over first, since SkipSpace does not take it
        // for white space and the test for '<' would fail.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_at = 3;
        SkipMisc();
        if (Peek() != '<') RaiseBadXml();
        std::unique_ptr<XmlElement> root = Element(0);
        SkipMisc();
        // Whatever is left here, such as a second root element or loose text, makes the document
        // invalid.
        if (m_at != m_text.size()) RaiseBadXml();
        return root;
    }

private:
    // The end of the text reads as '\0', which equals none of the delimiters that callers test
    // for, so a file that is cut short fails their ordinary checks.
    char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    bool At(const char* word) const { return m_text.compare(m_at, std::strlen(word), word) == 0; }

    // strchr also finds the terminator of its list, so the last test keeps a zero byte from
    // counting as white space.
    void SkipSpace() {
        while (m_at < m_text.size() && std::strchr(" \t\r\n", m_text[m_at]) && m_text[m_at]) ++m_at;
    }

    void SkipPast(const char* end) {
        const size_t found = m_text.find(end, m_at);
        if (found == std::string_view::npos) RaiseBadXml();
        m_at = found + std::strlen(end);
    }

    // White space, comments, processing instructions and a document type outside the root element.
    void SkipMisc() {
        for (;;) {
            SkipSpace();
            if (At("<?")) {
                SkipPast("?>");
            } else if (At("<!--")) {
                SkipPast("-->");
            } else if (At("<!DOCTYPE")) {
                SkipPast(">");
            } else {
                return;
            }
        }
    }

    std::string Name() {
        const size_t start = m_at;
        while (m_at < m_text.size() && IsNameChar(m_text[m_at])) ++m_at;
        // An empty name means that something else stands where a name must begin, as in "< a>".
        if (m_at == start) RaiseBadXml();
        return std::string(m_text.substr(start, m_at - start));
    }

    // Expects m_at on the '&' and leaves it just after the ';'. For "&#x41;" the entity is "#x41",
    // the digits are "41", and code 65 is appended as 'A'.
    void Entity(std::string* out) {
        const size_t end = m_text.find(';', m_at);
        // The limit keeps a stray '&' from reaching for a distant ';'. The highest code,
        // "&#x10FFFF;", has its ';' at offset 9, so three leading zeros still fit.
        if (end == std::string_view::npos || end - m_at > 12) RaiseBadXml();
        const std::string_view entity = m_text.substr(m_at + 1, end - m_at - 1);
        m_at = end + 1;
        if (entity == "amp") return *out += '&', void();
        if (entity == "lt") return *out += '<', void();
        if (entity == "gt") return *out += '>', void();
        if (entity == "quot") return *out += '"', void();
        if (entity == "apos") return *out += '\'', void();
        if (entity.size() < 2 || entity[0] != '#') RaiseBadXml();
        const bool hex = entity[1] == 'x';
        unsigned long code = 0;
        const std::string_view digits = entity.substr(hex ? 2 : 1);
        if (digits.empty()) RaiseBadXml();
        for (char c : digits) {
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (hex && c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (hex && c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                RaiseBadXml();
            }
            code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
            // Tested after each digit, so that code stays small enough for the next multiplication
            // not to overflow.
            if (code > 0x10FFFF) RaiseBadXml();
        }
        AppendUtf8(out, code);
    }

    std::string AttributeValue() {
        const char quote = Peek();
        if (quote != '"' && quote != '\'') RaiseBadXml();
        ++m_at;
        std::string value;
        for (;;) {
            if (m_at >= m_text.size()) RaiseBadXml();
            const char c = m_text[m_at];
            if (c == quote) break;
            // A bare '<' is refused, while "&lt;" passes because Entity consumes it whole.
            if (c == '<') RaiseBadXml();
            if (c == '&') {
                Entity(&value);
            } else {
                // Line ends and tabs in attribute values read as spaces, as XML says; entities keep them.
                value += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
                ++m_at;
            }
        }
        ++m_at;
        return value;
    }

    void Content(XmlElement* element, int depth) {
        for (;;) {
            // Character data is jumped over unread, so entities in it are not checked either. An
            // element that is never closed shows up here, when no further '<' is found.
            const size_t next = m_text.find('<', m_at);
            if (next == std::string_view::npos) RaiseBadXml();
            m_at = next;
            if (At("</")) {
                m_at += 2;
                // The end tag must repeat the full name with its prefix: "<a:x></x>" is refused.
                if (Name() != element->name) RaiseBadXml();
                SkipSpace();
                if (Peek() != '>') RaiseBadXml();
                ++m_at;
                return;
            }
            if (At("<!--")) {
                SkipPast("-->");
            } else if (At("<![CDATA[")) {
                // The section is skipped as a whole, so that a '<' inside it is not taken for a
                // tag.
                SkipPast("]]>");
            } else if (At("<?")) {
                SkipPast("?>");
            } else {
                element->children.push_back(Element(depth + 1));
            }
        }
    }

    // An element may not name an attribute twice. A row can carry many, so they are sorted rather than each
    // compared with all the others.
    static void RefuseRepeatedAttributes(const XmlElement& element) {
        std::vector<std::string_view> names;
        names.reserve(element.attributes.size());
        // The views point into the element's own strings, which must not change until the
        // comparison is done.
        for (const auto& attribute : element.attributes) names.emplace_back(attribute.first);
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end()) RaiseBadXml();
    }

    std::unique_ptr<XmlElement> Element(int depth) {
        // Element and Content call each other, so this bound also limits the stack that a deeply
        // nested file can use. The root has depth 0, so 65 levels pass and the 66th is refused.
        if (depth > kMostDepth) RaiseBadXml();
        ++m_at;  // '<'
        auto element = std::make_unique<XmlElement>();
        element->name = Name();
        for (;;) {
            SkipSpace();
            if (At("/>")) {
                m_at += 2;
                RefuseRepeatedAttributes(*element);
                return element;
            }
            if (Peek() == '>') {
                ++m_at;
                RefuseRepeatedAttributes(*element);
                Content(element.get(), depth);
                return element;
            }
            std::string name = Name();
            SkipSpace();
            if (Peek() != '=') RaiseBadXml();
            ++m_at;
            SkipSpace();
            std::string value = AttributeValue();
            element->attributes.emplace_back(std::move(name), std::move(value));
        }
    }

    std::string_view m_text;
    size_t m_at = 0;
};

}  // namespace

// Compares the whole name, prefix included and case respected. Null means that the attribute is
// absent, whereas an empty value gives a pointer to an empty string. The pointer leads into this
// element and holds only while its attributes stay unchanged.
const std::string* XmlElement::Attribute(std::string_view wanted) const {
    for (const auto& [key, value] : attributes) {
        if (key == wanted) return &value;
    }
    return nullptr;
}

// Cuts at the first colon: "rs:data" gives "data", and a name without a prefix comes back whole.
// The view refers to the element's name and must not outlive it.
std::string_view XmlElement::LocalName() const {
    const size_t colon = name.find(':');
    return colon == std::string::npos ? std::string_view(name) : std::string_view(name).substr(colon + 1);
}

std::unique_ptr<XmlElement> ParseXml(std::string_view text) {
    return Reader(text).Document();
}

}  // namespace pavlet::provider
