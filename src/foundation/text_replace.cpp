// Replacing, line-end conversion and directory texts.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pavlet/foundation/text_edit.h"

namespace {

// Whether a replacement would change nothing: an empty text, a search text longer than the text, or equal texts.
bool NothingToReplace(size_t length, const char* search, size_t searchLength, const char* replacement) {
    return length == 0 || searchLength > length || std::strcmp(search, replacement) == 0;
}

// The occurrences that do not overlap, counted from the left.
size_t CountHits(const char* text, const char* search, size_t searchLength) {
    size_t hits = 0;
    for (const char* hit = std::strstr(text, search); hit != nullptr; hit = std::strstr(hit + searchLength, search)) {
        ++hits;
    }
    return hits;
}

}  // namespace

// Each byte moves once, whatever the number of hits: the replacements that fit are counted first, and a text that
// grows is moved to the end of the buffer so that the result can be written from the front without overtaking it.
BOOL StrReplaceInPlace(char* buffer, int size, const char* search, const char* replacement) {
    if (replacement == nullptr) replacement = "";
    const size_t length = std::strlen(buffer);
    const size_t searchLength = std::strlen(search);
    const size_t replacementLength = std::strlen(replacement);
    if (NothingToReplace(length, search, searchLength, replacement)) return TRUE;
    // An empty search text is found again right after each insertion, so it inserts until the buffer is full.
    const size_t hits = searchLength == 0 ? SIZE_MAX : CountHits(buffer, search, searchLength);
    if (hits == 0) return TRUE;
    if (size < 1 || length >= static_cast<size_t>(size)) return FALSE;
    size_t made = hits;
    const char* from = buffer;
    if (replacementLength > searchLength) {
        const size_t room = static_cast<size_t>(size) - 1 - length;
        made = room / (replacementLength - searchLength);
        if (made > hits) made = hits;
        from = buffer + room;
        std::memmove(buffer + room, buffer, length + 1);
    }
    char* out = buffer;
    for (size_t i = 0; i < made; ++i) {
        const char* hit = std::strstr(from, search);
        std::memmove(out, from, static_cast<size_t>(hit - from));
        out += hit - from;
        std::memcpy(out, replacement, replacementLength);
        out += replacementLength;
        from = hit + searchLength;
    }
    std::memmove(out, from, std::strlen(from) + 1);
    return made == hits ? TRUE : FALSE;
}

char* StrReplaceDup(const char* text, const char* search, const char* replacement) {
    if (replacement == nullptr) replacement = "";
    const size_t length = std::strlen(text);
    const size_t searchLength = std::strlen(search);
    const size_t replacementLength = std::strlen(replacement);
    if (searchLength == 0 || NothingToReplace(length, search, searchLength, replacement)) {
        char* copy = static_cast<char*>(std::malloc(length + 1));
        if (copy != nullptr) std::memcpy(copy, text, length + 1);
        return copy;
    }
    const size_t hits = CountHits(text, search, searchLength);
    // Counted in 64 bits: in a 32-bit process many hits of a long replacement add up past what a size holds.
    const unsigned long long size = length - hits * searchLength + 1ull * hits * replacementLength + 1;
    if (size > SIZE_MAX) return nullptr;
    char* result = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (result == nullptr) return nullptr;
    char* out = result;
    for (const char* from = text;;) {
        const char* hit = std::strstr(from, search);
        const size_t kept = hit == nullptr ? std::strlen(from) : static_cast<size_t>(hit - from);
        std::memcpy(out, from, kept);
        out += kept;
        if (hit == nullptr) break;
        std::memcpy(out, replacement, replacementLength);
        out += replacementLength;
        from = hit + searchLength;
    }
    *out = '\0';
    return result;
}

// Rebuilds the text from its end toward the end of the buffer, so that each byte moves once, then moves the result
// to the front. When room runs out, the bytes not yet moved still stand where they were.
char* StrLfToCrLf(char* buffer, int size) {
    if (size < 1) return buffer;
    long long read = static_cast<long long>(std::strlen(buffer));
    long long write = size - 1;
    for (; read >= 0; --read) {
        const bool needsReturn = buffer[read] == '\n' && (read == 0 || buffer[read - 1] != '\r');
        if (needsReturn) {
            if (write < read + 1) return buffer;
            buffer[write] = '\n';
            buffer[write - 1] = '\r';
            write -= 2;
        } else {
            if (write <= read) return buffer;
            buffer[write--] = buffer[read];
        }
    }
    std::memmove(buffer, buffer + write + 1, static_cast<size_t>(size - write - 1));
    return buffer;
}

char* MakeSlashDirPath(char* text, int size) {
    StrTrimSpaces(text);
    StrReplaceInPlace(text, size, "\\", "/");
    const size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] != '/' && static_cast<long long>(length) + 1 < size) {
        text[length] = '/';
        text[length + 1] = '\0';
    }
    return text;
}
