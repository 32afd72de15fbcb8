// Splitting texts in place.

#include <cstring>

#include "pavlet/foundation/text_edit.h"
#include "pavlet/foundation/text_split.h"

namespace {

// The index of the "]" that closes the "[" at `open`, or -1.
long long MatchingBracket(const char* text, long long open, long long length) {
    int depth = 0;
    for (long long i = open; i < length; ++i) {
        if (text[i] == '[') ++depth;
        if (text[i] == ']' && --depth == 0) return i;
    }
    return -1;
}

// The walk behind both splits; `separatorAt` gives the separator's length at a position, or 0.
template <class SeparatorAt>
int Split(char* text, BOOL brackets, char** parts, int maxParts, SeparatorAt separatorAt) {
    const long long length = static_cast<long long>(std::strlen(text));
    int count = 0;
    char* start = text;
    for (long long i = 0; i <= length;) {
        if (brackets && i < length && text[i] == '[') {
            const long long close = MatchingBracket(text, i, length);
            if (close < 0) return -1;
            text[i] = text[close] = ' ';
            i = close + 1;
            continue;
        }
        const size_t separator = i < length ? separatorAt(text + i) : 0;
        if (i < length && separator == 0) {
            ++i;
            continue;
        }
        if (count >= maxParts) return -1;
        parts[count++] = start;
        text[i] = '\0';
        if (i == length) break;
        i += static_cast<long long>(separator);
        start = text + i;
    }
    for (int k = 0; k < count; ++k) StrTrim(parts[k]);
    return count;
}

}  // namespace

int SplitByChar(char* text, char separator, BOOL brackets, char** parts, int maxParts) {
    return Split(text, brackets, parts, maxParts, [separator](const char* at) -> size_t { return *at == separator; });
}

int SplitByString(char* text, const char* separator, BOOL brackets, char** parts, int maxParts) {
    const size_t length = std::strlen(separator);
    if (length == 0) return 0;
    return Split(text, brackets, parts, maxParts, [separator, length](const char* at) -> size_t {
        return std::strncmp(at, separator, length) == 0 ? length : 0;
    });
}

int SplitIntoN(char* text, const char* separator, int n, char** parts) {
    if (n < 1) return -1;
    const size_t length = std::strlen(separator);
    char* current = text;
    for (int k = 0; k < n - 1; ++k) {
        char* hit = std::strstr(current, separator);
        if (hit == nullptr) return -1;
        *hit = '\0';
        parts[k] = current;
        current = hit + length;
        // An empty separator stands at the cut itself, which now ends the text.
        if (length == 0) current = hit;
    }
    parts[n - 1] = current;
    return n;
}

int SplitKeyValues(char* text, int maxItems, char** keys, char** values, const char* itemSeparator,
                   const char* keyValueSeparator) {
    const int count = SplitByString(text, itemSeparator, FALSE, keys, maxItems);
    const size_t length = std::strlen(keyValueSeparator);
    for (int k = 0; k < count; ++k) {
        char* hit = length == 0 ? nullptr : std::strstr(keys[k], keyValueSeparator);
        if (hit != nullptr) {
            *hit = '\0';
            values[k] = hit + length;
        } else {
            values[k] = keys[k] + std::strlen(keys[k]);
        }
        StrTrim(keys[k]);
        StrTrim(values[k]);
    }
    return count;
}

int SplitHeadedBlocks(char* text, int maxBlocks, char** heads, char** bodies) {
    int count = 0;
    char* floor = text;  // where the previous body starts: no head reaches back before it
    for (char* colon = std::strstr(text, ":\r\n"); colon != nullptr && count < maxBlocks;
         colon = std::strstr(colon + 3, ":\r\n")) {
        char* head = colon;
        while (head > floor && head[-1] != '\n') --head;
        if (head > text && head[-1] == '\n') head[-1] = '\0';
        *colon = '\0';
        heads[count] = head;
        bodies[count] = colon + 3;
        floor = colon + 3;
        ++count;
    }
    return count;
}
