// CString's construction, comparison and editing.

#include "pavlet/platform/classlib/cstring.h"

#include <algorithm>
#include <cstring>

#include "pavlet/platform/encoding.h"
#include "platform/ascii_case.h"

CString::CString(const char* text, int length) {
    if (text && length > 0) m_text.assign(text, static_cast<size_t>(length));
}

CString::CString(char c, int repeat) {
    if (repeat > 0) m_text.assign(static_cast<size_t>(repeat), c);
}

CString::CString(const WCHAR* wide) {
    if (wide) m_text = pavlet::FromWide(wide);
}

CString& CString::operator=(const char* text) {
    m_text = text ? text : "";
    return *this;
}

CString& CString::operator=(char c) {
    m_text.assign(1, c);
    return *this;
}

CString& CString::operator=(const WCHAR* wide) {
    m_text = wide ? pavlet::FromWide(wide) : std::string();
    return *this;
}

CString& CString::operator+=(const CString& text) {
    m_text += text.m_text;
    return *this;
}

CString& CString::operator+=(const char* text) {
    if (text) m_text += text;
    return *this;
}

CString& CString::operator+=(char c) {
    m_text += c;
    return *this;
}

CString operator+(const CString& left, const CString& right) {
    CString result(left);
    return result += right;
}

CString operator+(const CString& left, const char* right) {
    CString result(left);
    return result += right;
}

CString operator+(const char* left, const CString& right) {
    CString result(left);
    return result += right;
}

CString operator+(const CString& left, char right) {
    CString result(left);
    return result += right;
}

int CString::Compare(const char* text) const {
    return std::strcmp(m_text.c_str(), text ? text : "");
}

int CString::CompareNoCase(const char* text) const {
    const char* left = m_text.c_str();
    const char* right = text ? text : "";
    for (;; ++left, ++right) {
        const auto a = static_cast<unsigned char>(pavlet::AsciiLower(*left));
        const auto b = static_cast<unsigned char>(pavlet::AsciiLower(*right));
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
        if (pavlet::IsLeadByte(*left) && left[1] != '\0') {
            // The trail byte is compared as it stands.
            ++left;
            ++right;
            if (*left != *right) return static_cast<unsigned char>(*left) < static_cast<unsigned char>(*right) ? -1 : 1;
        }
    }
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const {
    first = std::max(first, 0);
    count = std::max(count, 0);
    if (first >= GetLength()) return CString();
    return CString(std::string_view(m_text).substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const {
    return Mid(0, count);
}

CString CString::Right(int count) const {
    count = std::clamp(count, 0, GetLength());
    return Mid(GetLength() - count, count);
}

CString CString::SpanIncluding(const char* set) const {
    return Left(static_cast<int>(std::strspn(m_text.c_str(), set ? set : "")));
}

CString CString::SpanExcluding(const char* set) const {
    return Left(static_cast<int>(std::strcspn(m_text.c_str(), set ? set : "")));
}

CString& CString::MakeUpper() {
    for (size_t i = 0; i < m_text.size(); i += pavlet::CharacterSize(m_text, i))
        m_text[i] = pavlet::AsciiUpper(m_text[i]);
    return *this;
}

CString& CString::MakeLower() {
    for (size_t i = 0; i < m_text.size(); i += pavlet::CharacterSize(m_text, i))
        m_text[i] = pavlet::AsciiLower(m_text[i]);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_text.begin(), m_text.end());
    return *this;
}

bool CString::IsBoundary(size_t offset) const {
    size_t at = 0;
    while (at < offset) at += pavlet::CharacterSize(m_text, at);
    return at == offset;
}

size_t CString::FindFrom(std::string_view text, size_t start) const {
    for (size_t hit = m_text.find(text, start); hit != std::string::npos; hit = m_text.find(text, hit + 1)) {
        if (IsBoundary(hit)) return hit;
    }
    return std::string::npos;
}

int CString::Replace(char from, char to) {
    int count = 0;
    for (size_t i = 0; i < m_text.size(); i += pavlet::CharacterSize(m_text, i)) {
        if (m_text[i] == from) {
            m_text[i] = to;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const char* from, const char* to) {
    if (!from || !*from) return 0;
    const std::string_view pattern(from);
    const std::string_view replacement(to ? to : "");
    std::string result;
    int count = 0;
    size_t at = 0;
    for (size_t hit = FindFrom(pattern, 0); hit != std::string::npos; hit = FindFrom(pattern, at)) {
        result.append(m_text, at, hit - at).append(replacement);
        at = hit + pattern.size();
        ++count;
    }
    if (count) m_text = result.append(m_text, at, std::string::npos);
    return count;
}

int CString::Remove(char c) {
    const size_t before = m_text.size();
    std::string result;
    for (size_t i = 0; i < m_text.size();) {
        const size_t size = pavlet::CharacterSize(m_text, i);
        if (!(size == 1 && m_text[i] == c)) result.append(m_text, i, size);
        i += size;
    }
    m_text.swap(result);
    return static_cast<int>(before - m_text.size());
}

int CString::Insert(int index, char c) {
    const char text[2] = {c, '\0'};
    return Insert(index, text);
}

int CString::Insert(int index, const char* text) {
    const size_t at = static_cast<size_t>(std::clamp(index, 0, GetLength()));
    m_text.insert(at, text ? text : "");
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index >= 0 && index < GetLength() && count > 0) {
        m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    }
    return GetLength();
}

BSTR CString::AllocSysString() const {
    const pavlet::WideString wide = pavlet::ToWide(m_text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

bool operator==(const CString& left, const CString& right) {
    return left.str() == right.str();
}
bool operator==(const CString& left, const char* right) {
    return left.Compare(right) == 0;
}
bool operator==(const char* left, const CString& right) {
    return right.Compare(left) == 0;
}
bool operator!=(const CString& left, const CString& right) {
    return !(left == right);
}
bool operator!=(const CString& left, const char* right) {
    return !(left == right);
}
bool operator!=(const char* left, const CString& right) {
    return !(left == right);
}
bool operator<(const CString& left, const CString& right) {
    return left.Compare(right) < 0;
}
bool operator<(const CString& left, const char* right) {
    return left.Compare(right) < 0;
}
bool operator>(const CString& left, const CString& right) {
    return left.Compare(right) > 0;
}
bool operator<=(const CString& left, const CString& right) {
    return left.Compare(right) <= 0;
}
bool operator>=(const CString& left, const CString& right) {
    return left.Compare(right) >= 0;
}
