#pragma once

// CHtmlParser reads an HTML page and renders it into an element tree: one item per text, tag, raw block or error,
// nested the way paired tags open and close. It forgives everything: tags outside its table of 142 names become
// error items, an end tag closes the open elements of lower level that it passes, and rendering a loaded text never
// fails. CHtmlTokenOption is the list of name/value pairs of one tag's parameter text.
// Neither class locks; each serves one thread at a time.

#include <string>
#include <unordered_map>

#include "pavlet/platform/system.h"

class CHtmlElemTree;

// One row of the tag table. The row index is stored in element records, so the order is part of the format.
#pragma pack(push, 1)
struct tagHTMLTAGDEF {
    char szName[64];
    char szEndName[64];  // empty for tags without an end tag
    int bRawContent;     // 1: all up to the end tag is one block
    BYTE nLevel;         // the rank by which end tags close open elements
};
#pragma pack(pop)

inline constexpr int HTML_TAG_COUNT = 142;
// Rows that other parts of the library use by number.
enum : int {
    HTMLTAG_TEXT = -1,
    HTMLTAG_TABLE = 4,
    HTMLTAG_TR = 5,
    HTMLTAG_TD = 6,
    HTMLTAG_HTML = 7,
    HTMLTAG_BODY = 10
};

// The element record of one tree item. Name and parameter are heap copies owned by the record.
struct tagHTMLELEM {
    int nError;      // 0, or -1 an empty tag name, -2 a name not in the table, -3 a raw block without its end tag
    int nTagIndex;   // the row of the table; -1 for a text
    char* pszName;   // the tag name as written, or the text
    char* pszParam;  // the rest of the tag; the whole block for raw content and comments
    int nKind;       // HTMLKIND_ below
    DWORD dwAttrib;  // 0 as rendered; read back as a cell's attribute word
};

enum : int {
    HTMLKIND_ERROR = 0,
    HTMLKIND_TEXT = 1,
    HTMLKIND_SINGLE = 2,   // a tag without end tag, and comments
    HTMLKIND_BLOCK = 3,    // a raw-content block
    HTMLKIND_OPEN = 4,     // a paired tag whose end is not (yet) found; it holds what follows
    HTMLKIND_CLOSED = 5,   // closed by its own end tag
    HTMLKIND_PASSED = 6,   // closed by the end tag of an enclosing element
    HTMLKIND_SKIPPED = 7,  // an end tag that matched nothing
};

PAVLET_API const tagHTMLTAGDEF* GetHtmlTagTable();

class PAVLET_API CHtmlParser {
public:
    CHtmlParser() = default;
    virtual ~CHtmlParser();
    CHtmlParser(const CHtmlParser&) = delete;
    CHtmlParser& operator=(const CHtmlParser&) = delete;

    // Replaces the loaded text; 0 when the file cannot be read or is empty.
    int LoadFromFile(const char* path);
    // Replaces the loaded text with a copy; 0 for a null or empty text.
    int LoadFromBuffer(const char* text);
    // Empties the tree and renders the loaded text into it; 0 when no text is loaded.
    int RenderParser(CHtmlElemTree* tree);

    static int IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    // Removes blanks at both ends in place; 1.
    static int TrimHtmlString(char* text);

protected:
    char* m_pText = nullptr;
    int m_nLength = 0;
};

class PAVLET_API CHtmlTokenOption {
public:
    CHtmlTokenOption() = default;
    virtual ~CHtmlTokenOption();
    CHtmlTokenOption(const CHtmlTokenOption&) = delete;
    CHtmlTokenOption& operator=(const CHtmlTokenOption&) = delete;

    void ResetOptions();
    // Adds the pairs of a parameter text such as `a=1 c='x y' d=`; 0 for a null text.
    int AddOptions(const char* text);
    // A PARAM tag's text: sets the option named by its "name" to its "value"; 0 without a "name".
    int AddParam(const char* text);
    int SetOption(const char* name, const char* value);
    int FindOption(const char* name) const;
    const char* GetOption(const char* name) const;
    int GetOptionCount() const { return m_nCount; }
    const char* GetOptionName(int index) const;
    const char* GetOptionValue(int index) const;
    // Grows (zero-filled) or shrinks (freeing pairs) the array: the capacity when unchanged, the old count when
    // shrinking, 0 when growing.
    int ReallocOptions(int capacity);

protected:
    struct tagPAIR {
        char* pszName;
        char* pszValue;
    };
    tagPAIR* m_pPairs = nullptr;
    int m_nCount = 0;
    int m_nCapacity = 0;
    // The place of each pair by its name with A-Z in lower case, so that a text of many pairs reads in linear time.
    // A derived class changes the pairs through SetOption and ReallocOptions, which keep it.
    std::unordered_map<std::string, int> m_index;
};
