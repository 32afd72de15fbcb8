// CString's searching, trimming, formatting and buffer access.

#include <cstring>

#include "pavlet/platform/classlib/cstring.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/format.h"

namespace {
constexpr char kWhiteSpace[] = " \t\r\n\v\f";
}

int CString::Find(char c, int start) const {
    const char text[2] = {c, '\0'};
    return c ? Find(text, start) : -1;
}

int CString::Find(const char* text, int start) const {
    if (!text || start < 0 || start > GetLength()) return -1;
    const size_t hit = FindFrom(text, static_cast<size_t>(start));
    return hit == std::string::npos ? -1 : static_cast<int>(hit);
}

int CString::ReverseFind(char c) const {
    int last = -1;
    for (size_t i = 0; i < m_text.size(); i += pavlet::CharacterSize(m_text, i)) {
        if (m_text[i] == c && pavlet::CharacterSize(m_text, i) == 1) last = static_cast<int>(i);
    }
    return last;
}

int CString::FindOneOf(const char* set) const {
    if (!set) return -1;
    for (size_t i = 0; i < m_text.size(); i += pavlet::CharacterSize(m_text, i)) {
        if (pavlet::CharacterSize(m_text, i) == 1 && m_text[i] && std::strchr(set, m_text[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

CString& CString::Trim() {
    return Trim(kWhiteSpace);
}
CString& CString::Trim(char c) {
    return TrimRight(c).TrimLeft(c);
}
CString& CString::Trim(const char* set) {
    return TrimRight(set).TrimLeft(set);
}
CString& CString::TrimLeft() {
    return TrimLeft(kWhiteSpace);
}
CString& CString::TrimLeft(char c) {
    const char set[2] = {c, '\0'};
    return TrimLeft(set);
}
CString& CString::TrimRight() {
    return TrimRight(kWhiteSpace);
}
CString& CString::TrimRight(char c) {
    const char set[2] = {c, '\0'};
    return TrimRight(set);
}

CString& CString::TrimLeft(const char* set) {
    if (!set || !*set) return *this;
    size_t at = 0;
    while (at < m_text.size() && pavlet::CharacterSize(m_text, at) == 1 && std::strchr(set, m_text[at]) &&
           m_text[at] != '\0') {
        ++at;
    }
    m_text.erase(0, at);
    return *this;
}

CString& CString::TrimRight(const char* set) {
    if (!set || !*set) return *this;
    // Walks forward so that a trail byte that looks like a set member is never taken for one.
    size_t keep = 0;
    for (size_t i = 0; i < m_text.size();) {
        const size_t size = pavlet::CharacterSize(m_text, i);
        if (size != 1 || m_text[i] == '\0' || !std::strchr(set, m_text[i])) keep = i + size;
        i += size;
    }
    m_text.erase(keep);
    return *this;
}

void CString::Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    FormatV(format, arguments);
    va_end(arguments);
}

void CString::FormatV(const char* format, va_list arguments) {
    m_text = pavlet::FormatV(format ? format : "", arguments);
}

void CString::AppendFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    m_text += pavlet::FormatV(format ? format : "", arguments);
    va_end(arguments);
}

char* CString::GetBuffer(int minimum) {
    if (minimum > GetLength()) m_text.resize(static_cast<size_t>(minimum));
    return &m_text[0];
}

char* CString::GetBufferSetLength(int length) {
    m_text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return &m_text[0];
}

void CString::ReleaseBuffer(int length) {
    if (length < 0) {
        m_text.resize(std::strlen(m_text.c_str()));
    } else if (static_cast<size_t>(length) <= m_text.size()) {
        m_text.resize(static_cast<size_t>(length));
    }
}
