/*
 * Prepares caller text for SQL statements in two ways. Bracketed and Literal change the text,
 * doubling the closing mark through Doubled, while the two predicates only accept or refuse it.
 */
#include "database/admin_text.h"

#include <cstring>

#include "pavlet/platform/encoding.h"

namespace pavlet::admin {
namespace {

// With quote ']' the text "a]b" becomes "a]]b"; a null text becomes an empty string, so Bracketed
// gives "[]" for it.
CString Doubled(const char* text, char quote) {
    std::string out;
    const std::string_view view(text ? text : "");
    for (size_t i = 0; i < view.size();) {
        const size_t size = CharacterSize(view, i);
        out.append(view.substr(i, size));
        // Only single-byte characters are doubled, since the second byte of a double-byte one can
        // have the value of the quote.
        if (size == 1 && view[i] == quote) out += quote;
        i += size;
    }
    return CString(out);
}

}  // namespace

CString Bracketed(const char* name) {
    return CString("[") + Doubled(name, ']') + "]";
}

CString Literal(const char* text, bool unicode) {
    if (!text) return CString("NULL");
    return CString(unicode ? "N'" : "'") + Doubled(text, '\'') + "'";
}

bool IsPlainWord(const char* text, bool allowSign) {
    if (!text || !*text) return false;
    for (const char* at = text; *at; ++at) {
        const char c = *at;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == ' ' || (allowSign && c == '-' && at == text);
        if (!plain) return false;
    }
    return true;
}

bool IsSafePlaceholderValue(const char* text) {
    if (!text) return false;
    const std::string_view view(text);
    // Blank and tab are enough, because line breaks are refused before this is asked.
    auto isBreak = [&](size_t at) { return at >= view.size() || view[at] == ' ' || view[at] == '\t'; };
    for (size_t i = 0; i < view.size(); i += CharacterSize(view, i)) {
        if (CharacterSize(view, i) != 1) continue;
        if (std::strchr("'\"[];\r\n", view[i])) return false;
        // A comment would hide the rest of its line or batch, and "go" on its own would end the batch.
        if (view.compare(i, 2, "--") == 0 || view.compare(i, 2, "/*") == 0 || view.compare(i, 2, "*/") == 0)
            return false;
        // Setting bit 0x20 folds case. "GO" and "let go now" are refused, "good" and "cargo" pass.
        const bool go = (view[i] | 0x20) == 'g' && i + 1 < view.size() && (view[i + 1] | 0x20) == 'o';
        if (go && (i == 0 || isBreak(i - 1)) && isBreak(i + 2)) return false;
    }
    return true;
}

}  // namespace pavlet::admin
