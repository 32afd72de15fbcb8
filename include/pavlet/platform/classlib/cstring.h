#pragma once

// CString: the class library's ANSI string (code page 936). A value type: copies are independent. Searching,
// replacing and case changes walk double-byte characters, so a trail byte never matches or changes on its own.
// Positions and lengths count bytes. Objects belong to one thread at a time.

#include <cstdarg>
#include <string>
#include <string_view>
#include <utility>

#include "pavlet/platform/ole_automation.h"

class PAVLET_API CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}  // NOLINT: the class library converts implicitly
    CString(const char* text, int length);
    CString(char c, int repeat = 1);
    CString(const WCHAR* wide);                                        // NOLINT: converted to the ANSI code page
    CString(std::string_view text) : m_text(text) {}                   // NOLINT
    CString(std::string&& text) noexcept : m_text(std::move(text)) {}  // NOLINT
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char* text);
    CString& operator=(char c);
    CString& operator=(const WCHAR* wide);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    char GetAt(int index) const { return m_text[static_cast<size_t>(index)]; }
    void SetAt(int index, char c) { m_text[static_cast<size_t>(index)] = c; }
    char operator[](int index) const { return GetAt(index); }
    operator const char*() const { return m_text.c_str(); }  // NOLINT
    const char* GetString() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

    CString& operator+=(const CString& text);
    CString& operator+=(const char* text);
    CString& operator+=(char c);
    friend PAVLET_API CString operator+(const CString& left, const CString& right);
    friend PAVLET_API CString operator+(const CString& left, const char* right);
    friend PAVLET_API CString operator+(const char* left, const CString& right);
    friend PAVLET_API CString operator+(const CString& left, char right);

    // strcmp's and _mbsicmp's orders: negative, 0 or positive.
    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char* set) const;
    CString SpanExcluding(const char* set) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // Counts of replacements and removals.
    int Replace(char from, char to);
    int Replace(const char* from, const char* to);
    int Remove(char c);
    int Insert(int index, char c);
    int Insert(int index, const char* text);
    int Delete(int index, int count = 1);

    // Without arguments, white space (space, tab, CR, LF, vertical tab, form feed).
    CString& Trim();
    CString& Trim(char c);
    CString& Trim(const char* set);
    CString& TrimLeft();
    CString& TrimLeft(char c);
    CString& TrimLeft(const char* set);
    CString& TrimRight();
    CString& TrimRight(char c);
    CString& TrimRight(const char* set);

    // -1 when absent. Matches start on character boundaries.
    int Find(char c, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int ReverseFind(char c) const;
    int FindOneOf(const char* set) const;

    // The library's printf dialect ("%I64d", a 32-bit "%lu").
    void Format(const char* format, ...);
    void FormatV(const char* format, va_list arguments);
    void AppendFormat(const char* format, ...);

    // A writable buffer of at least `minimum` bytes and a terminator; ReleaseBuffer ends the writing, at the given
    // length or, for -1, at the first NUL. No other member may be called in between.
    char* GetBuffer(int minimum = 0);
    char* GetBufferSetLength(int length);
    void ReleaseBuffer(int length = -1);

    // A BSTR of the text converted to UTF-16; the caller frees it.
    BSTR AllocSysString() const;

private:
    bool IsBoundary(size_t offset) const;
    size_t FindFrom(std::string_view text, size_t start) const;

    std::string m_text;
};

PAVLET_API bool operator==(const CString& left, const CString& right);
PAVLET_API bool operator==(const CString& left, const char* right);
PAVLET_API bool operator==(const char* left, const CString& right);
PAVLET_API bool operator!=(const CString& left, const CString& right);
PAVLET_API bool operator!=(const CString& left, const char* right);
PAVLET_API bool operator!=(const char* left, const CString& right);
PAVLET_API bool operator<(const CString& left, const CString& right);
PAVLET_API bool operator<(const CString& left, const char* right);
PAVLET_API bool operator>(const CString& left, const CString& right);
PAVLET_API bool operator<=(const CString& left, const CString& right);
PAVLET_API bool operator>=(const CString& left, const CString& right);
