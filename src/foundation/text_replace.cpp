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

}  // namespace

BOOL StrReplaceInPlace(char* buffer, int size, const char* search, const char* replacement) {
    if (replacement == nullptr) replacement = "";
    size_t length = std::strlen(buffer);
    const size_t searchLength = std::strlen(search);
    const size_t replacementLength = std::strlen(replacement);
    if (NothingToReplace(length, search, searchLength, replacement)) return TRUE;
    for (char* hit = std::strstr(buffer, search); hit != nullptr; hit = std::strstr(hit + replacementLength, search)) {
        const size_t newLength = length + replacementLength - searchLength;
        if (size < 1 || newLength >= static_cast<size_t>(size)) return FALSE;
        const size_t tail = length - static_cast<size_t>(hit - buffer) - searchLength;
        std::memmove(hit + replacementLength, hit + searchLength, tail + 1);
        std::memcpy(hit, replacement, replacementLength);
        length = newLength;
    }
    return TRUE;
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
    size_t hits = 0;
    for (const char* hit = std::strstr(text, search); hit != nullptr; hit = std::strstr(hit + searchLength, search)) {
        ++hits;
    }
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
