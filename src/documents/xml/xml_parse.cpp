// The reader: elements, attributes in either quote, trimmed texts and processing instructions. Nothing else is
// recognised and nothing is unescaped; stored files rely on texts and values coming back as they were written.

#include <cstdint>
#include <cstring>

#include "documents/xml/xml_chars.h"
#include "pavlet/documents/xml/xml.h"

namespace {

using pavlet::xml::IsWhite;
using pavlet::xml::SkipWhite;

constexpr size_t kRootNameMax = 255;  // as the tree keeps the root's name

// The name ends of the reader, as a table: names are read a byte at a time.
struct DelimiterTable {
    bool is[256] = {};
    DelimiterTable() {
        for (int c = 0; c < 256; ++c) is[c] = pavlet::xml::IsNameEnd(static_cast<char>(c));
    }
};
const DelimiterTable kDelimiters;

inline bool IsDelimiter(char c) {
    return kDelimiters.is[static_cast<unsigned char>(c)];
}

// A name at `at`; its end, or null when it is empty or runs into a line break or the end of the text.
const char* ScanName(const char* at) {
    const char* end = at;
    while (!IsDelimiter(*end)) ++end;
    if (end == at || *end == '\r' || *end == '\n' || *end == '\0') return nullptr;
    return end;
}

// A text that starts at `at` and runs to the next tag: its end, or null when no tag follows. `last` gets the end of
// its part without trailing white space.
const char* ScanText(const char* at, const char** last) {
    const char* end = std::strchr(at, '<');
    if (end == nullptr) return nullptr;
    *last = end;
    while (IsWhite((*last)[-1])) --*last;
    return end;
}

// A closing tag at `at`, "</" then the name and optional white space, then ">": the position after it when it
// closes the element of that name, or null. The root element's name is cut to `rootMax` characters, and so is
// the name that closes it.
const char* ScanClosingTag(const char* at, const char* openName, size_t rootMax) {
    const char* name = SkipWhite(at + 2);
    const char* close = std::strchr(name, '>');
    if (close == nullptr) return nullptr;
    const char* end = close;
    while (end > name && IsWhite(end[-1])) --end;
    const size_t length = size_t(end - name) < rootMax ? size_t(end - name) : rootMax;
    if (end == name || !pavlet::XmlNameEqualN(openName, name, length)) return nullptr;
    return close + 1;
}

// The end of a tag after its attributes settles the node's kind: "?>" ends an instruction, "/>" an empty element,
// ">" opens an element, which becomes the parent. The position after it, or null when it does not suit the tag.
const char* EndTag(tagXMLNODE* node, bool instruction, const char* at, tagXMLNODE*& parent, tagXMLNODE*& after) {
    if (at[0] == '?' && at[1] == '>') {
        if (!instruction) return nullptr;
        after = node;
        return at + 2;
    }
    if (instruction) return nullptr;
    if (at[0] == '/' && at[1] == '>') {
        node->nType = XMLNODE_EMPTY;
        after = node;
        return at + 2;
    }
    if (at[0] != '>') return nullptr;
    node->nType = XMLNODE_ELEMENT;
    parent = node;
    after = node->pLastChild;
    return at + 1;
}

}  // namespace

const char* TXmlDoc::ParseAttributes(tagXMLNODE* node, const char* at, tagXMLATTR*& lastAttr) {
    while (!IsDelimiter(*at)) {
        const char* attrName = at;
        const char* attrEnd = ScanName(attrName);
        if (attrEnd == nullptr) return nullptr;
        at = SkipWhite(attrEnd);
        if (*at != '=') return nullptr;
        at = SkipWhite(at + 1);
        const char quote = *at;
        if (quote != '"' && quote != '\'') return nullptr;
        const char* value = at + 1;
        const char* valueEnd = std::strchr(value, quote);
        if (valueEnd == nullptr) return nullptr;
        lastAttr = AddAttributeAfter(node, lastAttr);
        MakeText(lastAttr->name, attrName, static_cast<int>(attrEnd - attrName));
        MakeText(lastAttr->value, value, static_cast<int>(valueEnd - value));
        at = SkipWhite(valueEnd + 1);
    }
    return at;
}

int TXmlDoc::Parse(char* text, UINT memoryCodePage, UINT fileCodePage, float version) {
    DeleteNode(AllNodes());
    m_nMemoryCodePage = memoryCodePage;
    m_nFileCodePage = fileCodePage;
    m_fVersion = version;
    if (text == nullptr) return 1;
    tagXMLNODE* parent = nullptr;
    tagXMLNODE* after = nullptr;
    // Every top-level element re-enters the root, which keeps what the earlier ones gave it: its last attribute is
    // kept here, so that appending to it needs no walk of a list that grows with the text.
    tagXMLNODE* root = nullptr;
    tagXMLATTR* rootLastAttr = nullptr;
    const char* at = text;
    for (;;) {
        at = SkipWhite(at);
        if (*at == '\0') break;
        if (*at != '<') {
            const char* last = nullptr;
            const char* end = parent ? ScanText(at, &last) : nullptr;
            if (end == nullptr) return 0;
            after = AddNodeN(parent, after, at, static_cast<int>(last - at), XMLNODE_TEXT);
            at = end;
            continue;
        }
        if (at[1] == '/') {
            const size_t rootMax = parent && parent->pParent == nullptr ? kRootNameMax : SIZE_MAX;
            at = parent ? ScanClosingTag(at, parent->name.pszText, rootMax) : nullptr;
            if (at == nullptr) return 0;
            parent = parent->pParent;
            after = LastChild(parent);
            continue;
        }
        const bool instruction = at[1] == '?';
        const char* name = SkipWhite(at + (instruction ? 2 : 1));
        const char* end = ScanName(name);
        if (end == nullptr) return 0;
        tagXMLNODE* node = AddNodeN(parent, after, name, static_cast<int>(end - name),
                                    instruction ? XMLNODE_INSTRUCTION : XMLNODE_OPEN);
        tagXMLATTR* lastAttr = node == root ? rootLastAttr : nullptr;
        at = ParseAttributes(node, SkipWhite(end), lastAttr);
        if (at == nullptr) return 0;
        if (parent == nullptr && !instruction) {
            root = node;
            rootLastAttr = lastAttr;
        }
        at = EndTag(node, instruction, at, parent, after);
        if (at == nullptr) return 0;
    }
    return parent == nullptr ? 1 : 0;
}
