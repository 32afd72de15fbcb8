// Parsing criteria and sort texts.

#include <cstring>

#include "database/provider/criteria.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/variant_conversion.h"
#include "platform/ascii_case.h"

namespace pavlet::provider {
namespace {

// Turns filter and sort texts into structures that name columns by their index in a row store.
// Filters go through a recursive descent in which Disjunction calls Conjunction, Conjunction calls
// Factor, and Factor either reads one Comparison or returns to Disjunction inside parentheses. The
// methods share one cursor, m_at, so the order of calls is the order of the text. Finish or AtEnd
// has to follow, because the parsing methods stop quietly at text they cannot use. Sort texts are
// first cut at commas, and each part gets a parser of its own. Refused text ends in RaiseCriteria,
// which does not return.
[[noreturn]] void RaiseCriteria() {
    Raise(kErrInvalidArgument,
          "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.");
}

}  // namespace

namespace {

class Parser {
public:
    Parser(const std::string& text, const RowStore& store) : m_text(text), m_store(store) {}

    // "Or" binds loosest: `a=1 or b=2 and c=3` becomes a kOr node whose terms are a=1 and a kAnd
    // node. A single term is returned as it is, so a chain node has at least two terms. Chains are
    // flat: `a or b or c` gives one node with three terms.
    std::unique_ptr<Criteria> Disjunction() {
        std::unique_ptr<Criteria> first = Conjunction();
        if (!Keyword("or")) return first;
        auto chain = Chain(Criteria::Kind::kOr, std::move(first));
        do {
            chain->terms.push_back(Conjunction());
        } while (Keyword("or"));
        return chain;
    }

    // Without this check `a=1 b=2` would pass as `a=1`, since the descent just ends when no
    // keyword follows.
    void Finish() {
        SkipSpace();
        if (m_at != m_text.size()) RaiseCriteria();
    }

    std::unique_ptr<Criteria> Comparison() {
        auto node = std::make_unique<Criteria>();
        // Each of the three calls moves the cursor past what it read, so their order is the
        // grammar: column, operator, value.
        node->column = Column();
        node->op = Operator();
        node->value = Value();
        return node;
    }

    size_t Column() {
        SkipSpace();
        std::string name;
        // Brackets let a name hold blanks and operator signs: `[Unit Price]>=5` gives the name
        // "Unit Price" and leaves the cursor on '>'.
        if (Peek() == '[') {
            const size_t end = m_text.find(']', m_at);
            if (end == std::string::npos) RaiseCriteria();
            name = m_text.substr(m_at + 1, end - m_at - 1);
            m_at = end + 1;
        } else {
            while (m_at < m_text.size() && !std::strchr(" \t\r\n=<>()", m_text[m_at])) {
                const size_t size = CharacterSize(m_text, m_at);
                name.append(m_text, m_at, size);
                m_at += size;
            }
        }
        // The name is matched without regard to case, and the first match wins if two columns
        // share a name. The index returned counts from zero in the store's column order.
        for (size_t i = 0; i < m_store.columns.size(); ++i) {
            if (EqualNoCase(m_store.columns[i].name, name)) return i;
        }
        RaiseCriteria();
    }

    bool AtEnd() {
        SkipSpace();
        return m_at >= m_text.size();
    }

    // Blanks are skipped even when the character does not match. That costs nothing, as the other
    // readers skip them too.
    bool Consume(char c) {
        SkipSpace();
        if (Peek() != c) return false;
        ++m_at;
        return true;
    }

private:
    static std::unique_ptr<Criteria> Chain(Criteria::Kind kind, std::unique_ptr<Criteria> first) {
        auto node = std::make_unique<Criteria>();
        node->kind = kind;
        node->terms.push_back(std::move(first));
        return node;
    }

    std::unique_ptr<Criteria> Conjunction() {
        std::unique_ptr<Criteria> first = Factor();
        if (!Keyword("and")) return first;
        auto chain = Chain(Criteria::Kind::kAnd, std::move(first));
        do {
            chain->terms.push_back(Factor());
        } while (Keyword("and"));
        return chain;
    }

    std::unique_ptr<Criteria> Factor() {
        if (++m_depth > 64) RaiseCriteria();  // deep nesting is refused rather than followed down the stack
        std::unique_ptr<Criteria> node;
        if (Consume('(')) {
            node = Disjunction();
            if (!Consume(')')) RaiseCriteria();
        } else {
            node = Comparison();
        }
        // Taking the level back makes the limit one of nesting, not of the number of factors. The
        // innermost comparison counts as a level, so 63 parentheses around it pass and 64 are
        // refused. After a raise the count no longer matters, because the parser is abandoned.
        --m_depth;
        return node;
    }

    char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }

    // strchr also finds the terminator of its list, so the last test keeps a zero byte in the text
    // from counting as a blank.
    void SkipSpace() {
        while (m_at < m_text.size() && std::strchr(" \t\r\n", m_text[m_at]) && m_text[m_at]) ++m_at;
    }

    // Expects `word` in lower case and moves the cursor past it only on a full match. The
    // character after it must be a delimiter, so "order" is not read as "or"; the end of the text
    // counts as a blank.
    bool Keyword(const char* word) {
        SkipSpace();
        const size_t length = std::strlen(word);
        if (m_at + length > m_text.size()) return false;
        for (size_t i = 0; i < length; ++i) {
            if (AsciiLower(m_text[m_at + i]) != word[i]) return false;
        }
        const char after = m_at + length < m_text.size() ? m_text[m_at + length] : ' ';
        if (!std::strchr(" \t\r\n('#", after) && after != '-') return false;
        m_at += length;
        return true;
    }

    Criteria::Op Operator() {
        SkipSpace();
        if (Keyword("like")) return Criteria::Op::kLike;
        const char first = Peek();
        const char second = m_at + 1 < m_text.size() ? m_text[m_at + 1] : '\0';
        // Two-character operators are tried first. Otherwise `<=5` would be read as '<' and leave
        // "=5" as the value.
        if (first == '<' && second == '>') return m_at += 2, Criteria::Op::kNotEqual;
        if (first == '<' && second == '=') return m_at += 2, Criteria::Op::kLessEqual;
        if (first == '>' && second == '=') return m_at += 2, Criteria::Op::kGreaterEqual;
        if (first == '<') return ++m_at, Criteria::Op::kLess;
        if (first == '>') return ++m_at, Criteria::Op::kGreater;
        if (first == '=') return ++m_at, Criteria::Op::kEqual;
        RaiseCriteria();
    }

    _variant_t Value() {
        SkipSpace();
        const char first = Peek();
        if (first == '\'' || first == '#') {
            std::string text;
            ++m_at;
            for (;;) {
                if (m_at >= m_text.size()) RaiseCriteria();
                if (m_text[m_at] == first) {
                    // A doubled quote stands for one quote: `'it''s'` gives it's. Text between '#'
                    // signs has no such escape, so the next '#' closes it.
                    if (first == '\'' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '\'') {
                        text += '\'';
                        m_at += 2;
                        continue;
                    }
                    ++m_at;
                    break;
                }
                const size_t size = CharacterSize(m_text, m_at);
                text.append(m_text, m_at, size);
                m_at += size;
            }
            if (first == '\'') return _variant_t(text.c_str());
            DATE date;
            if (!ParseDateText(text, &date)) RaiseCriteria();
            return _variant_t(date, VT_DATE);
        }
        // Only the bare word gives VT_NULL; `'null'` in quotes was already returned as text above.
        if (Keyword("null")) {
            _variant_t null;
            null.vt = VT_NULL;
            return null;
        }
        // The scan is loose and gathers signs, digits, points and exponents in any order;
        // ParseDecimal then decides whether they form a number. A bare word such as `abc` gathers
        // nothing and raises.
        const size_t start = m_at;
        while (m_at < m_text.size() && std::strchr("+-0123456789.eE", m_text[m_at]) && m_text[m_at]) ++m_at;
        if (m_at == start) RaiseCriteria();
        DECIMAL number;
        if (!ParseDecimal(m_text.substr(start, m_at - start), &number)) RaiseCriteria();
        return _variant_t(number);
    }

    const std::string& m_text;
    const RowStore& m_store;
    size_t m_at = 0;
    int m_depth = 0;
};

}  // namespace

// With `single`, exactly one comparison is accepted: for `a=1 and b=2` Finish meets "and" and
// raises. Blank text raises in both modes, while ParseSort takes it as no keys.
std::unique_ptr<Criteria> ParseCriteria(const std::string& text, const RowStore& store, bool single) {
    Parser parser(text, store);
    std::unique_ptr<Criteria> criteria = single ? parser.Comparison() : parser.Disjunction();
    parser.Finish();
    return criteria;
}

// Keys come back in the order of the text. An empty part raises, so `a,,b` and `a,` are both
// refused.
std::vector<SortKey> ParseSort(const std::string& text, const RowStore& store) {
    std::vector<SortKey> keys;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return keys;
    size_t at = 0;
    for (;;) {
        size_t end = at;
        bool bracket = false;
        // A comma inside brackets belongs to the name: `[Last, First] desc, Id` has two parts, not
        // three.
        while (end < text.size() && (bracket || text[end] != ',')) {
            if (text[end] == '[') bracket = true;
            if (text[end] == ']') bracket = false;
            end += CharacterSize(text, end);
        }
        std::string part = text.substr(at, end - at);
        const size_t first = part.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) RaiseCriteria();
        part = part.substr(first, part.find_last_not_of(" \t\r\n") - first + 1);
        bool descending = false;
        const size_t space = part.find_last_of(" \t");
        // A part that ends in ']' has no direction word, so `[sort desc]` stays a column name.
        // `[Ship date] DESC` is cut at its last blank, giving "desc" and "[Ship date]". A lone
        // `desc` holds no blank and is taken as a column.
        if (space != std::string::npos && part.back() != ']') {
            std::string word = part.substr(space + 1);
            for (char& c : word) c = AsciiLower(c);
            if (word == "desc" || word == "asc") {
                descending = word == "desc";
                part = part.substr(0, part.find_last_not_of(" \t", space) + 1);
            }
        }
        // The parser keeps a reference to `part`, which therefore must not change until AtEnd has
        // run. AtEnd refuses leftovers after the name, as in `a b`.
        Parser parser(part, store);
        const size_t column = parser.Column();
        if (!parser.AtEnd()) RaiseCriteria();
        keys.push_back({column, descending});
        if (end >= text.size()) break;
        at = end + 1;
    }
    return keys;
}

}  // namespace pavlet::provider
