// The writer: one node per line, tab indentation, CR LF line ends, double quotes turned into apostrophes and nothing
// escaped, so that the reader gets back what was written. Subtrees are walked through their links, without recursion.

#include <cstring>

#include "documents/xml/xml_chars.h"
#include "documents/xml/xml_writer.h"
#include "pavlet/documents/xml/xml.h"

namespace pavlet {

void XmlWriter::Put(const char* text, size_t length) {
    if (m_pBuffer != nullptr && m_nPosition < m_nSize) {
        const size_t room = m_nSize - m_nPosition;
        std::memcpy(m_pBuffer + m_nPosition, text, length < room ? length : room);
    }
    m_nPosition += length;
}

void XmlWriter::PutMended(const char* text, bool name) {
    for (const char* at = text; *at != '\0';) {
        bool clean = true;
        const size_t step = m_pClean->Step(at, clean);
        if (!clean)
            Put(name ? "_" : "?", 1);
        else if (*at == '"')
            Put("'", 1);
        else
            Put(at, step);
        at += step;
    }
}

// A name must come back whole: not empty, and without a character that ends a name for the reader. The double
// quote is the exception, since it is written as an apostrophe.
void XmlWriter::CheckName(const char* name) {
    if (name == nullptr || *name == '\0') m_bUnreadable = true;
    for (const char* at = name; at != nullptr && *at != '\0'; ++at) {
        if (*at != '"' && xml::IsNameEnd(*at)) m_bUnreadable = true;
    }
}

void XmlWriter::PutQuoted(const char* text, bool name) {
    if (name) CheckName(text);
    if (text == nullptr) return;
    if (m_pClean != nullptr) {
        PutMended(text, name);
        return;
    }
    for (;;) {
        const char* quote = std::strchr(text, '"');
        if (quote == nullptr) break;
        Put(text, size_t(quote - text));
        Put("'", 1);
        text = quote + 1;
    }
    Put(text, std::strlen(text));
}

void XmlWriter::PutText(const char* text) {
    if (text != nullptr && std::strchr(text, '<') != nullptr) m_bUnreadable = true;
    PutQuoted(text);
}

void XmlWriter::Indent(int depth) {
    static const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    int count = depth < kMaxIndent ? depth : kMaxIndent;
    for (; count > 16; count -= 16) Put(kTabs, 16);
    if (count > 0) Put(kTabs, size_t(count));
}

void XmlWriter::OpenTag(const tagXMLNODE* node, int depth, const char* lead) {
    Indent(depth);
    Put(lead, std::strlen(lead));
    PutQuoted(node->name.pszText, true);
    for (const tagXMLATTR* attr = node->pFirstAttr; attr != nullptr; attr = attr->pNext) {
        Put(" ", 1);
        PutQuoted(attr->name.pszText, true);
        Put("=\"", 2);
        PutQuoted(attr->value.pszText);
        Put("\"", 1);
    }
}

void XmlWriter::CloseTag(const tagXMLNODE* node, int depth) {
    Indent(depth);
    Put("</", 2);
    PutQuoted(node->name.pszText, true);
    Put(">\r\n", 3);
}

const tagXMLNODE* XmlWriter::Enter(const tagXMLNODE* node, int depth) {
    static constexpr char kLineEnd[] = "\r\n";
    switch (node->nType) {
        case XMLNODE_INSTRUCTION:
            OpenTag(node, depth, "<?");
            Put("?>\r\n", 4);
            return nullptr;
        case XMLNODE_EMPTY:
            OpenTag(node, depth, "<");
            Put("/>\r\n", 4);
            return nullptr;
        case XMLNODE_ELEMENT:
            break;
        case XMLNODE_TEXT:
            Indent(depth);
            PutText(node->name.pszText);
            Put(kLineEnd, 2);
            return nullptr;
        default:
            return nullptr;
    }
    OpenTag(node, depth, "<");
    const tagXMLNODE* first = node->pFirstChild;
    if (first == nullptr) {
        Put("/>\r\n", 4);
        return nullptr;
    }
    if (first->nType != XMLNODE_TEXT) {
        Put(">\r\n", 3);
        return first;
    }
    const char* text = first->name.pszText;
    if ((text == nullptr || *text == '\0') && first->pNext == nullptr) {
        Put("/>\r\n", 4);
        return nullptr;
    }
    Put(">", 1);
    PutText(text);
    if (first->pNext == nullptr) {
        Put("</", 2);
        PutQuoted(node->name.pszText, true);
        Put(">\r\n", 3);
        return nullptr;
    }
    // Children after the first text go on lines of their own, and the end tag too.
    Put(kLineEnd, 2);
    return first->pNext;
}

void XmlWriter::WriteSubtree(const tagXMLNODE* top, int depth) {
    const tagXMLNODE* node = top;
    for (;;) {
        if (const tagXMLNODE* child = Enter(node, depth)) {
            node = child;
            ++depth;
            continue;
        }
        // Climb until a node with a next sibling is found, closing the elements that are left on the way.
        for (;;) {
            if (node == top) return;
            if (node->pNext != nullptr) {
                node = node->pNext;
                break;
            }
            node = node->pParent;
            --depth;
            CloseTag(node, depth);
        }
    }
}

}  // namespace pavlet

int TXmlDoc::WriteNode(tagXMLNODE* node, char* buffer, int size, int* position, int depth) {
    if (node == nullptr || position == nullptr) return 1;
    pavlet::XmlWriter writer(buffer, buffer && size > 0 ? size_t(size) : 0, size_t(*position > 0 ? *position : 0));
    writer.WriteSubtree(node, depth < 0 ? 0 : depth);
    *position = static_cast<int>(writer.Position());
    return writer.Unreadable() ? 0 : 1;
}
