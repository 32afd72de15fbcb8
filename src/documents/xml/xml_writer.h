#pragma once

// The document's text writer. Bytes beyond the buffer's size are counted but not stored, so one walk without a
// buffer measures what a walk with one writes.

#include <cstddef>
#include <string>
#include <vector>

#include "pavlet/documents/xml/xml.h"

namespace pavlet {

// Which characters of a double-byte code page convert to a character of their own. A lead byte without its trail
// byte takes the next byte with it when converted, which may be the '<' of a tag, and a character that converts to
// '?' ends a name; text that goes into another encoding is mended so that it still reads back.
class CleanCharacters {
public:
    explicit CleanCharacters(UINT codePage);
    // The bytes of the character at `text` (1 or 2), and whether it converts cleanly.
    size_t Step(const char* text, bool& clean) const;

private:
    std::basic_string<bool> m_pairs;  // lead 0x81-0xFE by trail 0x40-0xFE, for the code page's own lead bytes
    bool m_leads[256] = {};
    bool m_singles[256] = {};
};
// The table of a double-byte code page, built once; null for any other code page, whose text is not mended.
const CleanCharacters* CleanCharactersOf(UINT codePage);

class XmlWriter {
public:
    static constexpr int kMaxIndent = 259;

    // With `clean`, characters that would not convert cleanly are replaced: by '_' in names, '?' elsewhere.
    XmlWriter(char* buffer, size_t size, size_t position, const CleanCharacters* clean = nullptr)
        : m_pBuffer(buffer), m_nSize(size), m_nPosition(position), m_pClean(clean) {}

    void WriteSubtree(const tagXMLNODE* node, int depth);
    size_t Position() const { return m_nPosition; }
    // A text held '<', which the reader would take for a tag, or a name would not read back as written.
    bool Unreadable() const { return m_bUnreadable; }

private:
    void Put(const char* text, size_t length);
    void PutQuoted(const char* text, bool name = false);
    void PutMended(const char* text, bool name);
    void PutText(const char* text);
    void CheckName(const char* name);
    void Indent(int depth);
    void OpenTag(const tagXMLNODE* node, int depth, const char* lead);
    void CloseTag(const tagXMLNODE* node, int depth);
    // Writes the node's opening part; the first child to be written on lines of its own, or null.
    const tagXMLNODE* Enter(const tagXMLNODE* node, int depth);

    char* m_pBuffer;
    size_t m_nSize;
    size_t m_nPosition;
    const CleanCharacters* m_pClean;
    bool m_bUnreadable = false;
};

}  // namespace pavlet
