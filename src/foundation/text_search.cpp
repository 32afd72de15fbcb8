// Searching and counting.

#include <cstring>

#include "pavlet/foundation/text_edit.h"

namespace {

// The index of a hit found from text + start, or -1; -1 too for a start outside the text.
template <class Search>
int FindFrom(const char* text, int start, Search search) {
    if (start < 0 || static_cast<size_t>(start) > std::strlen(text)) return -1;
    const char* hit = search(text + start);
    return hit == nullptr ? -1 : static_cast<int>(hit - text);
}

}  // namespace

int StrFind(const char* text, const char* substring, int start) {
    return FindFrom(text, start, [substring](const char* from) { return std::strstr(from, substring); });
}

int StrFindChar(const char* text, char character, int start) {
    return FindFrom(text, start, [character](const char* from) { return std::strchr(from, character); });
}

int StrFindOneOf(const char* text, const char* set, int start) {
    return FindFrom(text, start, [set](const char* from) { return std::strpbrk(from, set); });
}

int StrFindLast(const char* text, const char* substring) {
    int last = -1;
    for (int hit = StrFind(text, substring, 0); hit >= 0; hit = StrFind(text, substring, hit + 1)) last = hit;
    return last;
}

int StrFindLastChar(const char* text, char character) {
    for (int i = static_cast<int>(std::strlen(text)); i >= 0; --i) {
        if (text[i] == character) return i;
    }
    return -1;
}

const char* StrFindN(const char* text, int n, const char* substring) {
    const size_t wanted = std::strlen(substring);
    if (wanted == 0) return text;
    if (*text == '\0') return nullptr;
    for (size_t i = 0; text[i] != '\0' && i + wanted <= static_cast<size_t>(n < 0 ? 0 : n); ++i) {
        if (std::strncmp(text + i, substring, wanted) == 0) return text + i;
    }
    return nullptr;
}

// On a mismatch after a star, the star takes one more byte and the rest of the pattern is tried again from there.
BOOL WildcardMatch(const char* text, const char* pattern) {
    const char* star = nullptr;    // the pattern just after the last "*"
    const char* anchor = nullptr;  // where the text stood when that star was tried last
    while (*text != '\0') {
        if (*pattern == '*') {
            star = ++pattern;
            anchor = text;
        } else if (*pattern != '\0' && (*pattern == '?' || *pattern == *text)) {
            ++text;
            ++pattern;
        } else if (star != nullptr) {
            pattern = star;
            text = ++anchor;
        } else {
            return FALSE;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

BOOL StrEndsWithChar(const char* text, char character) {
    const size_t length = std::strlen(text);
    return length > 0 && text[length - 1] == character;
}

BOOL IsDigits(const char* text) {
    if (text == nullptr) return TRUE;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return FALSE;
    }
    return TRUE;
}

int CountChar(const char* text, char character) {
    int count = 0;
    if (character == '\0') return 0;
    for (; *text != '\0'; ++text) count += *text == character;
    return count;
}

int CountString(const char* text, const char* substring) {
    const size_t length = std::strlen(substring);
    if (length == 0) return 0;
    int count = 0;
    for (const char* hit = std::strstr(text, substring); hit != nullptr; hit = std::strstr(hit + length, substring)) {
        ++count;
    }
    return count;
}
