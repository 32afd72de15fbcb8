// Cutting parts out of texts, and padding.

#include <cstring>

#include "pavlet/foundation/text_edit.h"

namespace {

// The part's offset and length within a text of the given length.
struct Part {
    size_t offset;
    size_t length;
};

Part MidPart(size_t length, long long start, long long count) {
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) >= length) return {0, 0};
    const size_t rest = length - static_cast<size_t>(start);
    return {static_cast<size_t>(start), count < 0 || static_cast<size_t>(count) >= rest ? rest : size_t(count)};
}

long long RightStart(size_t length, int count) {
    const long long start = static_cast<long long>(length) - count;
    return start < 0 ? 0 : start;
}

char* CopyPart(const char* source, Part part, char* destination) {
    std::memmove(destination, source + part.offset, part.length);
    destination[part.length] = '\0';
    return destination;
}

}  // namespace

char* StrMid(const char* source, int start, int count, char* destination) {
    return CopyPart(source, MidPart(std::strlen(source), start, count), destination);
}

char* StrLeft(const char* source, int count, char* destination) {
    return StrMid(source, 0, count, destination);
}

char* StrRight(const char* source, int count, char* destination) {
    const size_t length = std::strlen(source);
    return CopyPart(source, MidPart(length, RightStart(length, count), count), destination);
}

char* StrMidInPlace(char* text, int start, int count) {
    return StrMid(text, start, count, text);
}

char* StrLeftInPlace(char* text, int count) {
    return StrMid(text, 0, count, text);
}

char* StrRightInPlace(char* text, int count) {
    return StrRight(text, count, text);
}

char* StrPadZeros(char* destination, const char* text, int width) {
    if (width < 1) return destination;
    const size_t digits = static_cast<size_t>(width) - 1;
    std::memset(destination, '0', digits);
    destination[digits] = '\0';
    const size_t length = std::strlen(text);
    if (length > digits) {
        std::memmove(destination, text, digits);
    } else {
        std::memmove(destination + digits - length, text, length);
    }
    return destination;
}
