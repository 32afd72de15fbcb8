#pragma once

// TPavStr: a reference-counted, copy-on-write ANSI string (code page 936, walked by whole double-byte characters
// where an operation compares characters). An object is one pointer to zero-terminated characters, so it can be
// passed and stored like a `char*`. Strings that share data may be used and destroyed on different threads; one
// object must not be changed by two threads at once.

#include <cstdarg>

#include "pavlet/platform/ole_strings.h"
#include "pavlet/platform/system.h"

// The block in front of a string's characters. A count of -1 marks a locked buffer, which is copied, never shared.
struct tagPAVSTRDATA {
    LONG nRefs;
    int nDataLength;   // bytes, without the terminating zero
    int nAllocLength;  // the longest length that fits
    char* data() { return reinterpret_cast<char*>(this + 1); }
    // Other owners change the count at any time, so it is read as they write it.
    LONG Refs() const { return __atomic_load_n(&nRefs, __ATOMIC_RELAXED); }
};
static_assert(sizeof(tagPAVSTRDATA) == 12, "the string header is three 32-bit words");

class PAVLET_API TPavStr {
public:
    TPavStr();
    TPavStr(const TPavStr& other);
    TPavStr(char ch, int repeat = 1);  // empty for repeat < 1
    TPavStr(const char* text);         // null or "" gives the empty string
    TPavStr(const char* text, int length);
    TPavStr(const unsigned char* text);
    TPavStr(const WCHAR* text);
    TPavStr(const WCHAR* text, int length);
    ~TPavStr();

    int GetLength() const { return GetData()->nDataLength; }
    BOOL IsEmpty() const { return GetData()->nDataLength == 0; }
    // Keeps a locked buffer, emptied; otherwise lets go of the data.
    void Empty();

    // Unchecked: the index must lie within the text.
    char GetAt(int index) const { return m_pchData[index]; }
    char operator[](int index) const { return m_pchData[index]; }
    // An index outside the text gets a verify report and changes nothing.
    void SetAt(int index, char ch);
    operator const char*() const { return m_pchData; }

    TPavStr& operator=(const TPavStr& other);
    TPavStr& operator=(char ch);
    TPavStr& operator=(const char* text);
    TPavStr& operator=(const unsigned char* text);
    TPavStr& operator=(const WCHAR* text);

    // Append in place while this string owns its data and the result fits.
    TPavStr& operator+=(const TPavStr& other);
    TPavStr& operator+=(char ch);
    TPavStr& operator+=(const char* text);

    friend PAVLET_API TPavStr operator+(const TPavStr& left, const TPavStr& right);
    friend PAVLET_API TPavStr operator+(const TPavStr& left, const char* right);
    friend PAVLET_API TPavStr operator+(const char* left, const TPavStr& right);
    friend PAVLET_API TPavStr operator+(const TPavStr& left, char right);
    friend PAVLET_API TPavStr operator+(char left, const TPavStr& right);
    // Byte-wise.
    friend PAVLET_API bool operator==(const TPavStr& left, const TPavStr& right);
    friend bool operator!=(const TPavStr& left, const TPavStr& right) { return !(left == right); }

    // Extraction by bytes, with the arguments clamped to the text; the whole text comes back shared.
    TPavStr Mid(int first) const;
    TPavStr Mid(int first, int count) const;
    TPavStr Left(int count) const;
    TPavStr Right(int count) const;
    // The leading characters that are (are not) in the set.
    TPavStr SpanIncluding(const char* set) const;
    TPavStr SpanExcluding(const char* set) const;

    // Single-byte letters change case; double-byte characters stay as they are.
    void MakeUpper();
    void MakeLower();
    // Reverses the order of the characters, each double-byte character kept whole.
    void MakeReverse();

    // Remove white space, one character or the characters of a set (null or "" removes nothing).
    void TrimLeft();
    void TrimLeft(char target);
    void TrimLeft(const char* targets);
    void TrimRight();
    void TrimRight(char target);
    void TrimRight(const char* targets);

    // Returns the length before the deletion.
    int Delete(int index, int count = 1);
    // Return the new length.
    int Insert(int index, char ch);
    int Insert(int index, const char* text);
    // Return the number of replacements.
    int Replace(char oldChar, char newChar);
    int Replace(const char* oldText, const char* newText);
    // Returns the number of bytes removed.
    int Remove(char ch);

    // Indices, or -1.
    int Find(char ch) const { return Find(ch, 0); }
    int Find(char ch, int start) const;
    int Find(const char* text) const { return Find(text, 0); }
    int Find(const char* text, int start) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* set) const;

    // The library's printf dialect (pavlet/platform/format.h).
    void Format(const char* format, ...);
    void FormatV(const char* format, va_list arguments);

    // A buffer of its own with room for at least max(minLength, length) characters.
    char* GetBuffer(int minLength);
    // Sets the length (-1: up to the first zero, within the buffer) and terminates.
    void ReleaseBuffer(int newLength = -1);
    char* GetBufferSetLength(int newLength);
    // A locked buffer is never shared until UnlockBuffer.
    char* LockBuffer();
    void UnlockBuffer();
    void FreeExtra();

    // The text as UTF-16, in a new BSTR or in place of *target's.
    BSTR AllocSysString() const;
    BSTR SetSysString(BSTR* target) const;

protected:
    tagPAVSTRDATA* GetData() const { return reinterpret_cast<tagPAVSTRDATA*>(m_pchData) - 1; }
    int GetAllocLength() const { return GetData()->nAllocLength; }
    bool IsShared() const { return GetData()->Refs() > 1; }

    void Init();
    void AllocBuffer(int length);
    void Release();
    static void Release(tagPAVSTRDATA* data);
    static void FreeData(tagPAVSTRDATA* data);
    void AllocCopy(TPavStr& dest, int copyLength, int copyIndex) const;
    void AssignCopy(int length, const char* text);
    void ConcatCopy(int length1, const char* text1, int length2, const char* text2);
    void ConcatInPlace(int length, const char* text);
    void CopyBeforeWrite();
    void AllocBeforeWrite(int length);
    // A buffer of its own with room for `capacity`, keeping the text.
    void Reserve(int capacity);

    char* m_pchData;
};

// The address of the process-wide pointer to the empty string's characters.
PAVLET_API const char* const* PavStrEmptyPointer();

// For arrays and lists of strings in raw storage.
PAVLET_API void ConstructElements(TPavStr* elements, int count);
PAVLET_API void DestructElements(TPavStr* elements, int count);
PAVLET_API void CopyElements(TPavStr* dest, const TPavStr* source, int count);

// Bounded conversions in code page 936. Wide to multi-byte writes at most `count` bytes, always terminated, and
// returns the bytes written with the terminator (0 when count is 0 or the conversion failed). Multi-byte to wide
// writes at most `count` units, terminated also on failure, and returns the units written with the terminator.
PAVLET_API int PavWideToMultiByte(char* dest, const WCHAR* source, int count);
PAVLET_API int PavMultiByteToWide(WCHAR* dest, const char* source, int count);
