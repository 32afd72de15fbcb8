// TPavStr: parts, searches and case.

#include "foundation/pav_str_internal.h"
#include "platform/ascii_case.h"

using pavlet::CharSize;

TPavStr TPavStr::Mid(int first) const {
    return Mid(first, GetLength() - (first < 0 ? 0 : first));
}

TPavStr TPavStr::Mid(int first, int count) const {
    const int length = GetLength();
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    if (first > length) first = length;
    if (count > length - first) count = length - first;
    if (first == 0 && count == length) return *this;
    TPavStr result;
    AllocCopy(result, count, first);
    return result;
}

TPavStr TPavStr::Left(int count) const {
    if (count < 0) count = 0;
    if (count >= GetLength()) return *this;
    TPavStr result;
    AllocCopy(result, count, 0);
    return result;
}

TPavStr TPavStr::Right(int count) const {
    if (count < 0) count = 0;
    if (count >= GetLength()) return *this;
    TPavStr result;
    AllocCopy(result, count, GetLength() - count);
    return result;
}

TPavStr TPavStr::SpanIncluding(const char* set) const {
    return Left(pavlet::SpanLength(m_pchData, set, true));
}

TPavStr TPavStr::SpanExcluding(const char* set) const {
    return Left(pavlet::SpanLength(m_pchData, set, false));
}

int TPavStr::Find(char ch, int start) const {
    if (start < 0) start = 0;
    if (start >= GetLength()) return -1;
    for (const char* p = m_pchData + start; *p != '\0'; p += CharSize(p))
        if (*p == ch && CharSize(p) == 1) return static_cast<int>(p - m_pchData);
    return -1;
}

// A match begins on a character boundary, counted from `start`.
int TPavStr::Find(const char* text, int start) const {
    if (text == nullptr || start > GetLength()) return -1;
    if (start < 0) start = 0;
    const size_t size = std::strlen(text);
    for (const char* p = m_pchData + start;; p += CharSize(p)) {
        if (std::strncmp(p, text, size) == 0) return static_cast<int>(p - m_pchData);
        if (*p == '\0') return -1;
    }
}

int TPavStr::ReverseFind(char ch) const {
    int found = -1;
    for (const char* p = m_pchData; *p != '\0'; p += CharSize(p))
        if (*p == ch && CharSize(p) == 1) found = static_cast<int>(p - m_pchData);
    return found;
}

int TPavStr::FindOneOf(const char* set) const {
    for (const char* p = m_pchData; *p != '\0'; p += CharSize(p))
        if (pavlet::InSet(p, CharSize(p), set)) return static_cast<int>(p - m_pchData);
    return -1;
}

namespace {

// Changes single-byte letters only; a double-byte character is stepped over whole.
template <class Change>
void ChangeCase(char* text, int length, Change change) {
    for (int i = 0; i < length;) {
        const int size = CharSize(text, i, length);
        if (size == 1) text[i] = change(text[i]);
        i += size;
    }
}

}  // namespace

void TPavStr::MakeUpper() {
    CopyBeforeWrite();
    ChangeCase(m_pchData, GetLength(), pavlet::AsciiUpper);
}

void TPavStr::MakeLower() {
    CopyBeforeWrite();
    ChangeCase(m_pchData, GetLength(), pavlet::AsciiLower);
}

// Swapping the two bytes of every double-byte character first makes the whole reversal keep them in order.
void TPavStr::MakeReverse() {
    CopyBeforeWrite();
    const int length = GetLength();
    for (int i = 0; i < length;) {
        const int size = CharSize(m_pchData, i, length);
        if (size == 2) std::swap(m_pchData[i], m_pchData[i + 1]);
        i += size;
    }
    for (int i = 0, j = length - 1; i < j; ++i, --j) std::swap(m_pchData[i], m_pchData[j]);
}
