// TPavStr: trimming, deleting, inserting and replacing in place.

#include <string>

#include "foundation/pav_str_internal.h"

using pavlet::CharSize;

namespace {

bool IsSpace(const char* ch, int size) {
    return size == 1 && (*ch == ' ' || (*ch >= '\t' && *ch <= '\r'));
}

bool IsChar(const char* ch, int size, char target) {
    return size == 1 && *ch == target;
}

// The bytes of the leading characters that match.
template <class Match>
int LeadingRun(const char* text, Match match) {
    const char* p = text;
    while (*p != '\0' && match(p, CharSize(p))) p += CharSize(p);
    return static_cast<int>(p - text);
}

// Where the trailing run of matching characters begins.
template <class Match>
int TrailingRunStart(const char* text, Match match) {
    const char* p = text;
    const char* run = nullptr;
    for (; *p != '\0'; p += CharSize(p)) {
        if (!match(p, CharSize(p)))
            run = nullptr;
        else if (run == nullptr)
            run = p;
    }
    return static_cast<int>((run ? run : p) - text);
}

}  // namespace

void TPavStr::TrimLeft() {
    Delete(0, LeadingRun(m_pchData, IsSpace));
}

void TPavStr::TrimLeft(char target) {
    Delete(0, LeadingRun(m_pchData, [target](const char* ch, int size) { return IsChar(ch, size, target); }));
}

void TPavStr::TrimLeft(const char* targets) {
    Delete(0, LeadingRun(m_pchData, [targets](const char* ch, int size) { return pavlet::InSet(ch, size, targets); }));
}

void TPavStr::TrimRight() {
    const int start = TrailingRunStart(m_pchData, IsSpace);
    Delete(start, GetLength() - start);
}

void TPavStr::TrimRight(char target) {
    const int start =
        TrailingRunStart(m_pchData, [target](const char* ch, int size) { return IsChar(ch, size, target); });
    Delete(start, GetLength() - start);
}

void TPavStr::TrimRight(const char* targets) {
    const int start =
        TrailingRunStart(m_pchData, [targets](const char* ch, int size) { return pavlet::InSet(ch, size, targets); });
    Delete(start, GetLength() - start);
}

int TPavStr::Delete(int index, int count) {
    const int length = GetLength();
    if (index < 0) index = 0;
    if (count <= 0 || index >= length) return length;
    if (count > length - index) count = length - index;
    CopyBeforeWrite();
    std::memmove(m_pchData + index, m_pchData + index + count, size_t(length - index - count) + 1);
    GetData()->nDataLength = length - count;
    return length;
}

int TPavStr::Insert(int index, char ch) {
    return Insert(index, std::string(1, ch).c_str());
}

int TPavStr::Insert(int index, const char* text) {
    const int length = GetLength();
    const int size = pavlet::SafeLength(text);
    if (size == 0) return length;
    if (index < 0) index = 0;
    if (index > length) index = length;
    const int total = pavlet::CheckedSum(length, size);
    // A text that lies inside this string must survive the move below.
    const std::string inserted(text, size_t(size));
    Reserve(total);
    std::memmove(m_pchData + index + size, m_pchData + index, size_t(length - index) + 1);
    std::memcpy(m_pchData + index, inserted.data(), size_t(size));
    GetData()->nDataLength = total;
    return total;
}

int TPavStr::Replace(char oldChar, char newChar) {
    if (oldChar == newChar) return 0;
    int count = 0;
    const int length = GetLength();
    for (int i = 0; i < length; i += CharSize(m_pchData, i, length)) {
        if (m_pchData[i] != oldChar || CharSize(m_pchData, i, length) != 1) continue;
        if (count++ == 0) CopyBeforeWrite();
        m_pchData[i] = newChar;
    }
    return count;
}

// Occurrences begin on character boundaries and do not overlap; the text may hold zeros of its own.
int TPavStr::Replace(const char* oldText, const char* newText) {
    const int oldSize = pavlet::SafeLength(oldText);
    if (oldSize == 0) return 0;
    const int newSize = pavlet::SafeLength(newText);
    const int length = GetLength();
    std::string result;
    int count = 0;
    for (int i = 0; i < length;) {
        if (length - i >= oldSize && std::memcmp(m_pchData + i, oldText, size_t(oldSize)) == 0) {
            result.append(newText ? newText : "", size_t(newSize));
            i += oldSize;
            ++count;
            continue;
        }
        const int size = CharSize(m_pchData, i, length);
        result.append(m_pchData + i, size_t(size));
        i += size;
    }
    if (count == 0) return 0;
    if (result.size() > 0x7FFFFFF0u) throw std::bad_alloc();
    AssignCopy(static_cast<int>(result.size()), result.data());
    return count;
}

int TPavStr::Remove(char ch) {
    const int length = GetLength();
    int found = 0;
    for (int i = 0; i < length && found == 0; i += CharSize(m_pchData, i, length))
        found = IsChar(m_pchData + i, CharSize(m_pchData, i, length), ch);
    if (found == 0) return 0;
    CopyBeforeWrite();
    int kept = 0;
    for (int i = 0; i < length;) {
        const int size = CharSize(m_pchData, i, length);
        if (!IsChar(m_pchData + i, size, ch)) {
            std::memmove(m_pchData + kept, m_pchData + i, size_t(size));
            kept += size;
        }
        i += size;
    }
    m_pchData[kept] = '\0';
    GetData()->nDataLength = kept;
    return length - kept;
}
