// The SQL text scanner.

#include "database/sql_text.h"

#include "pavlet/platform/encoding.h"
#include "platform/ascii_case.h"

namespace pavlet::sql {
namespace {

// Finds which bytes of an SQL text are statement words and uses that to split statements, cut
// scripts into batches and turn named marks into "?". CodeMask makes one pass and returns a flag
// for each byte; the three functions after it compute this mask first and then walk text and mask
// with the same index. They act on a separator or mark only where its flag is set, so a ';' or '?'
// inside a literal or comment is copied like other text.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A zero byte counts as space too, so a "go" next to one can still separate batches.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

// Skips a delimited run that starts at `at` and ends at `close`, where a doubled `close` stands for itself.
size_t SkipQuoted(std::string_view text, size_t at, char close) {
    // For 'a''b' the scan starts behind the first quote, takes the doubled quote as one step and
    // returns 6, the index after the last quote. A run that is never closed reaches to the end of
    // the text.
    size_t i = at + 1;
    while (i < text.size()) {
        // The trail byte may have the value of ']', so both bytes are passed together before the
        // test for the closing character.
        if (IsLeadByte(text[i]) && i + 1 < text.size()) {
            i += 2;
        } else if (text[i] == close) {
            if (i + 1 < text.size() && text[i + 1] == close) {
                i += 2;
            } else {
                return i + 1;
            }
        } else {
            ++i;
        }
    }
    return text.size();
}

size_t SkipBlockComment(std::string_view text, size_t at) {
    int depth = 0;
    size_t i = at;
    while (i < text.size()) {
        if (text.compare(i, 2, "/*") == 0) {
            ++depth;
            i += 2;
        } else if (text.compare(i, 2, "*/") == 0) {
            i += 2;
            if (--depth == 0) return i;
        } else {
            i += IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
        }
    }
    return text.size();
}

}  // namespace

std::vector<bool> CodeMask(std::string_view text) {
    std::vector<bool> mask(text.size(), false);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        size_t end = i + 1;
        bool code = false;
        if (c == '\'' || c == '"') {
            end = SkipQuoted(text, i, c);
        } else if (c == '[') {
            end = SkipQuoted(text, i, ']');
        } else if (text.compare(i, 2, "--") == 0) {
            // The line feed is not part of the comment. It stays code and so still serves as white
            // space before a "go" on the next line.
            end = text.find('\n', i);
            end = end == std::string_view::npos ? text.size() : end;
        } else if (text.compare(i, 2, "/*") == 0) {
            end = SkipBlockComment(text, i);
        } else if (IsLeadByte(c) && i + 1 < text.size()) {
            mask[i] = true;  // the lead byte stands for the character; its trail byte is never code
            end = i + 2;
        } else {
            code = true;
        }
        if (code) mask[i] = true;
        i = end;
    }
    return mask;
}

std::vector<StatementPiece> SplitStatements(std::string_view text) {
    const std::vector<bool> code = CodeMask(text);
    std::vector<StatementPiece> pieces;
    StatementPiece current;
    // Runs at each separator and once more at the end, since the last statement needs no ';'.
    // Resetting the piece also sets its placeholder count back to zero.
    auto finish = [&] {
        if (current.text.find_first_not_of(" \t\r\n") != std::string::npos) pieces.push_back(current);
        current = StatementPiece();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (code[i] && text[i] == ';') {
            finish();
            continue;
        }
        // In "a=?; b='?'" the first piece counts one mark and the second none, because the quoted
        // one is masked.
        if (code[i] && text[i] == '?') ++current.placeholders;
        current.text += text[i];
    }
    finish();
    return pieces;
}

std::string BindNamedMarks(std::string_view text, const std::vector<std::string>& names,
                           std::vector<std::string>* order) {
    const std::vector<bool> code = CodeMask(text);
    std::string result;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (code[i] && c == '?') {
            // The empty name keeps the entries of `order` in step with the marks: with the name
            // "id", "x=@ID and y=?" gives "id" and "". The "?" itself is copied below.
            order->emplace_back();
        } else if (code[i] && (c == '@' || c == ':') && (i == 0 || (text[i - 1] != c && !IsNameChar(text[i - 1])))) {
            size_t end = i + 1;
            while (end < text.size() && code[end] && IsNameChar(text[end])) ++end;
            // The whole run of name characters is compared, so "@id2" does not match "id". A
            // doubled mark such as "@@rowcount" stays as it is: the first '@' has an empty name,
            // and the second follows its own kind.
            const std::string_view name = text.substr(i + 1, end - i - 1);
            for (const std::string& known : names) {
                if (!name.empty() && EqualNoCase(name, known)) {
                    order->push_back(known);
                    result += '?';
                    i = end;
                    break;
                }
            }
            // end is at least i + 1, so the two are equal only after a replacement. An unknown
            // name falls through and is copied as it stands.
            if (i == end) continue;
        }
        result += text[i++];
    }
    return result;
}

std::vector<std::string> SplitBatches(std::string_view script) {
    const std::vector<bool> code = CodeMask(script);
    std::vector<std::string> batches;
    // Trims the batch and drops a blank one, so a leading, trailing or repeated "go" yields no
    // empty batch.
    auto add = [&](std::string_view batch) {
        const size_t first = batch.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) return;
        const size_t last = batch.find_last_not_of(" \t\r\n");
        batches.emplace_back(batch.substr(first, last - first + 1));
    };
    size_t start = 0;
    for (size_t i = 0; i + 1 < script.size(); ++i) {
        // Both letters must be code, in either case. For "a\nGO\nb" the match is at 2, the first
        // batch is "a", and the next one starts at 4.
        if (!code[i] || !code[i + 1] || AsciiLower(script[i]) != 'g' || AsciiLower(script[i + 1]) != 'o') continue;
        const bool spaceBefore = i == start || IsSpace(script[i - 1]);
        const bool spaceAfter = i + 2 >= script.size() || IsSpace(script[i + 2]);
        if (!spaceBefore || !spaceAfter) continue;
        add(script.substr(start, i - start));
        start = i + 2;
        // Together with the loop's own step this passes the 'o' of the separator.
        ++i;
    }
    add(script.substr(start));
    return batches;
}

}  // namespace pavlet::sql
