#pragma once

// What the XML tests share: a document's text as ANSI without a declaration, and loading from a string.

#include <string>

#include "pavlet/documents/xml/xml.h"

namespace pavlet::test {

// The document as written in code page 936, with the declaration line that saving adds.
inline std::string Saved(TXmlDoc& doc) {
    int size = 0;
    if (!doc.Serialize(nullptr, 0, &size, 936, 936)) return "(unwritable)";
    std::string text(size_t(size), '\0');
    int written = 0;
    if (!doc.Serialize(text.data(), size, &written, 936, 936)) return "(unwritable)";
    text.resize(size_t(written));
    return text;
}

// The same without the declaration line.
inline std::string BodyText(TXmlDoc& doc) {
    const std::string text = Saved(doc);
    const size_t line = text.find("\r\n");
    return line == std::string::npos ? text : text.substr(line + 2);
}

inline int Load(TXmlDoc& doc, const std::string& text) {
    return doc.LoadBuffer(text.data(), static_cast<int>(text.size()), 936);
}

}  // namespace pavlet::test
