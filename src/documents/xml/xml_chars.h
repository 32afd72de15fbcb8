#pragma once

// The white space of the document's texts: the reader, the declaration and the JSON-like importer skip space, tab,
// CR and LF; paths and INI lines skip only the blanks, space and tab, since a line break ends an INI line.

namespace pavlet::xml {

constexpr bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// What ends a name for the reader: white space, '<', '>', '/', '?', '=', the double quote and the end of the text.
// The writer refuses a name that holds one, since it would not come back as written.
constexpr bool IsNameEnd(char c) {
    return IsWhite(c) || c == '<' || c == '>' || c == '/' || c == '?' || c == '=' || c == '"' || c == '\0';
}

inline const char* SkipWhite(const char* at) {
    while (IsWhite(*at)) ++at;
    return at;
}

}  // namespace pavlet::xml
