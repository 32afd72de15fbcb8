#pragma once

// The document's text writer. Bytes beyond the buffer's size are counted but not stored, so one walk without a
// buffer measures what a walk with one writes.

#include <cstddef>

#include "pavlet/documents/xml/xml.h"

namespace pavlet {

class XmlWriter {
public:
    static constexpr int kMaxIndent = 259;

    XmlWriter(char* buffer, size_t size, size_t position) : m_pBuffer(buffer), m_nSize(size), m_nPosition(position) {}

    void WriteSubtree(const tagXMLNODE* node, int depth);
    size_t Position() const { return m_nPosition; }
    // A text held '<', which the reader would take for a tag.
    bool Unreadable() const { return m_bUnreadable; }

private:
    void Put(const char* text, size_t length);
    void PutQuoted(const char* text);
    void PutText(const char* text);
    void Indent(int depth);
    void OpenTag(const tagXMLNODE* node, int depth, const char* lead);
    void CloseTag(const tagXMLNODE* node, int depth);
    // Writes the node's opening part; the first child to be written on lines of its own, or null.
    const tagXMLNODE* Enter(const tagXMLNODE* node, int depth);

    char* m_pBuffer;
    size_t m_nSize;
    size_t m_nPosition;
    bool m_bUnreadable = false;
};

}  // namespace pavlet
