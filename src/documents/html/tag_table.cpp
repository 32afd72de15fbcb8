// The tag table. Rows other than those listed below have the same end name as name, no raw content and level 1.

#include <cstring>
#include <string_view>

#include "pavlet/documents/html/html_parser.h"

namespace {

constexpr const char* kNames[HTML_TAG_COUNT] = {"!--",         "SCRIPT",
                                                "STYLE",       "TITLE",
                                                "TABLE",       "TR",
                                                "TD",          "HTML",
                                                "THEAD",       "HEAD",
                                                "BODY",        "IMG",
                                                "A",           "P",
                                                "BR",          "HR",
                                                "PARAM",       "!DOCTYPE",
                                                "CENTER",      "PRE",
                                                "DIV",         "NOBR",
                                                "WBR",         "STRONG",
                                                "B",           "EM",
                                                "I",           "TT",
                                                "U",           "H1",
                                                "H2",          "H3",
                                                "H4",          "H5",
                                                "H6",          "FONT",
                                                "BASEFONT",    "BIG",
                                                "SMALL",       "STRIKE",
                                                "CODE",        "KBD",
                                                "SAMP",        "VAR",
                                                "CITE",        "BLOCKQUOTE",
                                                "DFN",         "ADDRESS",
                                                "SUB",         "SUP",
                                                "OL",          "UL",
                                                "LI",          "MENU",
                                                "DIR",         "DL",
                                                "DT",          "DD",
                                                "COL",         "CAPTION",
                                                "TH",          "THREAD",
                                                "TBODY",       "BUTTON",
                                                "FORM",        "TEXTAREA",
                                                "INPUT",       "SELECT",
                                                "OPTION",      "BASE",
                                                "FRAMESET",    "FRAME",
                                                "IFRAME",      "NOFRAMES",
                                                "MAP",         "AREA",
                                                "BGSOUND",     "EMBED",
                                                "MARQUEE",     "BLINK",
                                                "ISINDEX",     "META",
                                                "LINK",        "SPAN",
                                                "ABSBOTTOM",   "ABSMIDDLE",
                                                "ALINK",       "BGCOLOR",
                                                "CELLPADDING", "CELLSPACING",
                                                "CGI",         "CHECKBOX",
                                                "COLS",        "COLSPAN",
                                                "GIF",         "GT",
                                                "H",           "HREF",
                                                "HSPACE",      "HTTP",
                                                "IMAGEMAP",    "ISMAP",
                                                "JPG",         "NETSCAPE",
                                                "WWW",         "LOWSRC",
                                                "MAILTO",      "MAXLENGTH",
                                                "NCSA",        "NEWSGROUP",
                                                "NEXTID",      "NIC",
                                                "NOSHADE",     "NOWRAP",
                                                "ORG",         "PREFORMATTED",
                                                "QUOT",        "REL",
                                                "RFC",         "ROWSPAN",
                                                "S",           "SGML",
                                                "SRC",         "TELNET",
                                                "TEXTTOP",     "UIUC",
                                                "URL",         "USENET",
                                                "VALIGN",      "VLINK",
                                                "VSPACE",      "WAIS",
                                                "XMP",         "TEMPLATE",
                                                "OBJECT",      "EVENTMAP",
                                                "ATTRIBMAP",   "MAPEVENT",
                                                "MAPATTRIB",   "NOSCRIPT",
                                                "o:p",         "?xml:namespace"};

constexpr std::string_view kWithoutEnd[] = {
    "!--",   "IMG",     "P",    "BR",    "HR",       "PARAM",     "!DOCTYPE",      "BASEFONT", "LI",
    "DT",    "DD",      "COL",  "INPUT", "OPTION",   "BASE",      "FRAME",         "AREA",     "BGSOUND",
    "EMBED", "ISINDEX", "META", "LINK",  "MAPEVENT", "MAPATTRIB", "?xml:namespace"};
constexpr std::string_view kRaw[] = {"!--", "SCRIPT", "STYLE", "NOSCRIPT", "o:p"};
constexpr struct {
    std::string_view name;
    BYTE level;
} kLevels[] = {{"HTML", 6},     {"THEAD", 5},  {"HEAD", 5},     {"BODY", 5}, {"TITLE", 4}, {"TABLE", 4},
               {"FRAMESET", 4}, {"IFRAME", 4}, {"NOFRAMES", 4}, {"TR", 3},   {"TD", 2}};

template <size_t N>
bool Listed(const std::string_view (&list)[N], std::string_view name) {
    for (std::string_view entry : list)
        if (entry == name) return true;
    return false;
}

struct TagTable {
    tagHTMLTAGDEF rows[HTML_TAG_COUNT] = {};
    TagTable() {
        for (int i = 0; i < HTML_TAG_COUNT; ++i) {
            tagHTMLTAGDEF& row = rows[i];
            const std::string_view name = kNames[i];
            name.copy(row.szName, sizeof(row.szName) - 1);
            const bool single = Listed(kWithoutEnd, name);
            if (!single) name.copy(row.szEndName, sizeof(row.szEndName) - 1);
            row.bRawContent = Listed(kRaw, name) ? 1 : 0;
            row.nLevel = single || row.bRawContent ? 0 : 1;
            for (const auto& entry : kLevels)
                if (entry.name == name) row.nLevel = entry.level;
        }
    }
};

}  // namespace

const tagHTMLTAGDEF* GetHtmlTagTable() {
    static const TagTable table;
    return table.rows;
}
