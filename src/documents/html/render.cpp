// Rendering a page into an element tree, in one pass over its text.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pavlet/documents/html/html_elem_tree.h"
#include "pavlet/platform/encoding.h"
#include "platform/ascii_case.h"

namespace {

constexpr size_t kMaxEndWord = 63;

struct Replacement {
    std::string_view from;
    std::string_view to;
};
constexpr Replacement kReplacements[] = {
    {"&lt;", "<"},    {"&#60;", "<"}, {"&gt;", ">"},     {"&#62;", ">"}, {"&amp;", "&"}, {"&#38;", "&"},
    {"&quot;", "\""}, {"&#64;", "@"}, {"&copy;", "(c)"}, {"&reg;", ""},  {"&nbsp;", ""}, {"\xA1\xA1", ""},
};

bool IsBlank(char c) {
    return CHtmlParser::IsBlankChar(c) != 0;
}

// The rows of the tag table by the first letter of their names, in row order, so that the first row that matches a
// name is the first match of the whole table.
struct TagIndex {
    const tagHTMLTAGDEF* table = GetHtmlTagTable();
    std::array<std::vector<int>, 256> byFirst;
    TagIndex() {
        for (int i = 0; i < HTML_TAG_COUNT; ++i)
            byFirst[static_cast<unsigned char>(pavlet::AsciiLower(table[i].szName[0]))].push_back(i);
    }
};

int FindTag(std::string_view name) {
    static const TagIndex index;
    for (int i : index.byFirst[static_cast<unsigned char>(pavlet::AsciiLower(name[0]))])
        if (pavlet::EqualNoCase(index.table[i].szName, name)) return i;
    return -1;
}

// A text up to its first zero byte, which ends the texts that the page's items keep.
std::string_view UpToZero(std::string_view text) {
    if (const void* zero = std::memchr(text.data(), '\0', text.size()))
        text = text.substr(0, size_t(static_cast<const char*>(zero) - text.data()));
    return text;
}

// A text without blanks at either end.
std::string_view Trimmed(std::string_view text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// One replacement over the whole text, in place, stepping by whole characters so that a pattern is only found where
// a character starts: the bytes A1 A1 that end one character and begin the next are no full-width space.
void ReplaceAll(std::string& text, const Replacement& r) {
    if (text.find(r.from) == std::string::npos) return;
    size_t out = 0;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, r.from.size(), r.from) == 0) {
            r.to.copy(&text[out], r.to.size());
            out += r.to.size();
            at += r.from.size();
            continue;
        }
        const size_t step = pavlet::CharacterSize(text, at);
        for (size_t i = 0; i < step; ++i) text[out++] = text[at + i];
        at += step;
    }
    text.resize(out);
}

BYTE HighestLevel() {
    BYTE highest = 0;
    for (int i = 0; i < HTML_TAG_COUNT; ++i)
        if (GetHtmlTagTable()[i].nLevel > highest) highest = GetHtmlTagTable()[i].nLevel;
    return highest;
}

class Renderer {
public:
    Renderer(CHtmlElemTree& tree, const char* text, int length)
        : m_tree(tree), m_text(text, size_t(length)), m_bZeros(std::memchr(text, '\0', size_t(length)) != nullptr) {}
    void Run();

private:
    void Text(size_t& at);
    void Comment(size_t& at);
    // False when the tag does not end: the rendering stops there.
    bool Tag(size_t& at);
    size_t RawEnd(size_t from, const char* endName) const;
    void EndTag(int tagIndex, std::string_view name, std::string_view param);
    // The item text is `lead`, then the name and " PARAM:" and the parameter when `lead` is given, else the name.
    HTITEM Add(int error, int tagIndex, std::string_view name, std::string_view param, int kind,
               std::string_view lead = std::string_view());
    void AddError(int error, int tagIndex, std::string_view name, std::string_view param);

    void Open(HTITEM item, int tagIndex);

    // A piece of the page as its items keep it: up to a zero byte, which only a page read from a file can hold.
    std::string_view Piece(size_t at, size_t length) const {
        const std::string_view piece = m_text.substr(at, length);
        return m_bZeros ? UpToZero(piece) : piece;
    }

    CHtmlElemTree& m_tree;
    std::string_view m_text;
    const bool m_bZeros;
    const tagHTMLTAGDEF* const m_table = GetHtmlTagTable();
    HTITEM m_hParent = TVI_ROOT;
    // The open elements from the top down to m_hParent, and for each level the places in that chain of the open
    // elements of that level, so that an end tag finds what it closes without walking the chain.
    std::vector<HTITEM> m_open;
    std::vector<std::vector<size_t>> m_openByLevel = std::vector<std::vector<size_t>>(size_t(HighestLevel()) + 1);
    std::string m_itemText;  // kept from item to item, so that building an item's text costs no allocation
    std::string m_replaced;
};

void Renderer::Open(HTITEM item, int tagIndex) {
    m_openByLevel[m_table[tagIndex].nLevel].push_back(m_open.size());
    m_open.push_back(item);
    m_hParent = item;
}

HTITEM Renderer::Add(int error, int tagIndex, std::string_view name, std::string_view param, int kind,
                     std::string_view lead) {
    const tagHTMLELEM record = {error, tagIndex, nullptr, nullptr, kind, 0};
    // An item without a lead shows its name, whose copy the record holds.
    if (lead.empty()) return m_tree.InsertElement(m_hParent, nullptr, record, name, param);
    m_itemText.assign(lead);
    m_itemText.append(name).append(" PARAM:").append(param);
    return m_tree.InsertElement(m_hParent, m_itemText.c_str(), record, name, param);
}

void Renderer::Run() {
    for (size_t at = 0; at < m_text.size();) {
        if (m_text[at] != '<') {
            Text(at);
        } else if (m_text.compare(at + 1, 3, "!--") == 0) {
            Comment(at);
        } else if (!Tag(at)) {
            return;
        }
    }
}

void Renderer::Text(size_t& at) {
    size_t end = m_text.find('<', at);
    if (end == std::string_view::npos) end = m_text.size();
    std::string_view text = Trimmed(Piece(at, end - at));
    at = end;
    // Every replaced pattern begins with '&' or the byte A1.
    if (std::any_of(text.begin(), text.end(), [](char c) { return c == '&' || c == '\xA1'; })) {
        m_replaced.assign(text);
        for (const Replacement& r : kReplacements) ReplaceAll(m_replaced, r);
        text = m_replaced;
    }
    if (!text.empty()) Add(0, HTMLTAG_TEXT, text, std::string_view(""), HTMLKIND_TEXT);
}

void Renderer::Comment(size_t& at) {
    size_t end = m_text.find("-->", at + 4);
    end = end == std::string_view::npos ? m_text.size() : end + 3;
    const std::string_view comment = Trimmed(Piece(at, end - at));
    at = end;
    Add(0, 0, "!--", comment, HTMLKIND_SINGLE, "TAG:");
}

// Quoted parts and comments are skipped; a quote or comment that does not close is an ordinary character there, as
// in "// don't", so that the block still ends at its own end tag. Once a quote has not closed, none of its kind
// after it can, so the search for one runs once.
size_t Renderer::RawEnd(size_t from, const char* endName) const {
    bool unclosed[2] = {false, false};  // the double quote, the apostrophe
    bool unclosedComment = false;
    for (size_t at = from; at < m_text.size(); ++at) {
        const char c = m_text[at];
        if (c == '"' || c == '\'') {
            bool& open = unclosed[c == '\''];
            const size_t close = open ? std::string_view::npos : m_text.find(c, at + 1);
            if (close == std::string_view::npos)
                open = true;
            else
                at = close;
        } else if (c == '<' && m_text.compare(at + 1, 3, "!--") == 0 && !unclosedComment) {
            const size_t close = m_text.find("-->", at + 4);
            if (close == std::string_view::npos)
                unclosedComment = true;
            else
                at = close + 2;
        } else if (c == '<') {
            size_t i = at + 1;
            auto word = [&]() {
                while (i < m_text.size() && IsBlank(m_text[i])) ++i;
                const size_t start = i;
                while (i < m_text.size() && !IsBlank(m_text[i]) && m_text[i] != '>' && i - start < kMaxEndWord) ++i;
                return std::string(m_text.substr(start, i - start));
            };
            std::string read = word();
            if (read == "/") read += word();
            if (read.size() < 2 || read[0] != '/' || !pavlet::EqualNoCase(std::string_view(read).substr(1), endName))
                continue;
            while (i < m_text.size() && IsBlank(m_text[i])) ++i;
            if (i < m_text.size() && m_text[i] == '>') return i + 1;
        }
    }
    return std::string_view::npos;
}

bool Renderer::Tag(size_t& at) {
    const size_t open = at;
    size_t close = at + 1;
    while (close < m_text.size() && m_text[close] != '>') {
        if (m_text[close] == '"' || m_text[close] == '\'') {
            close = m_text.find(m_text[close], close + 1);
            if (close == std::string_view::npos) return false;
        }
        ++close;
    }
    if (close >= m_text.size()) return false;
    std::string_view content = Trimmed(Piece(at + 1, close - at - 1));
    const bool end = !content.empty() && content[0] == '/';
    if (end) content = Trimmed(content.substr(1));
    size_t split = 0;
    while (split < content.size() && !IsBlank(content[split])) ++split;
    const std::string_view name = content.substr(0, split);
    const std::string_view param = split < content.size() ? content.substr(split + 1) : std::string_view("");
    const int index = name.empty() ? -1 : FindTag(name);
    const tagHTMLTAGDEF* row = index >= 0 ? &m_table[index] : nullptr;
    at = close + 1;
    if (row == nullptr) {
        AddError(name.empty() ? -1 : -2, -1, name, param);
    } else if (row->szEndName[0] == '\0') {
        Add(0, index, name, param, HTMLKIND_SINGLE, "TAG:");
    } else if (end) {
        EndTag(index, name, param);
    } else if (row->bRawContent) {
        const size_t stop = RawEnd(close + 1, row->szEndName);
        const size_t last = stop == std::string_view::npos ? m_text.size() : stop;
        // The whole block, as the record keeps it: up to a zero byte, like every text of the page.
        const std::string_view block = Piece(open, last - open);
        at = last;
        if (stop == std::string_view::npos)
            AddError(-3, index, name, block);
        else
            Add(0, index, name, block, HTMLKIND_BLOCK, "BLOCK:");
    } else {
        Open(Add(0, index, name, param, HTMLKIND_OPEN, "TOKEN:"), index);
    }
    return true;
}

void Renderer::AddError(int error, int tagIndex, std::string_view name, std::string_view param) {
    static const std::string kSyntaxError = PAV_TEXT("语法错误");
    const tagHTMLELEM record = {error, tagIndex, nullptr, nullptr, HTMLKIND_ERROR, 0};
    m_tree.InsertElement(m_hParent, kSyntaxError.c_str(), record, name, param);
}

// Going up from the current parent, the first open element of the end tag's level or higher decides: it is the
// match when it is of the end tag's own row, and otherwise nothing is closed.
void Renderer::EndTag(int tagIndex, std::string_view name, std::string_view param) {
    const tagHTMLTAGDEF* table = m_table;
    const BYTE level = table[tagIndex].nLevel;
    size_t nearest = m_open.size();
    for (size_t l = level; l < m_openByLevel.size(); ++l) {
        const std::vector<size_t>& places = m_openByLevel[l];
        if (!places.empty() && (nearest == m_open.size() || places.back() > nearest)) nearest = places.back();
    }
    if (nearest == m_open.size() || m_tree.GetElem(m_open[nearest])->nTagIndex != tagIndex) {
        Add(0, tagIndex, name, param, HTMLKIND_SKIPPED, "SKIP /TOKEN:");
        return;
    }
    while (m_open.size() > nearest) {
        const HTITEM open = m_open.back();
        tagHTMLELEM* record = m_tree.GetElem(open);
        record->nKind = m_open.size() - 1 == nearest ? HTMLKIND_CLOSED : HTMLKIND_PASSED;
        m_openByLevel[table[record->nTagIndex].nLevel].pop_back();
        m_open.pop_back();
    }
    m_hParent = m_open.empty() ? TVI_ROOT : m_open.back();
}

}  // namespace

int CHtmlParser::RenderParser(CHtmlElemTree* tree) {
    if (tree == nullptr) return 0;
    tree->DeleteAllItems();
    if (m_pText == nullptr) return 0;
    Renderer(*tree, m_pText, m_nLength).Run();
    return 1;
}
