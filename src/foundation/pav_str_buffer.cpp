// TPavStr: direct buffer access, formatting and conversions to and from UTF-16.

#include <new>
#include <string>
#include <utility>

#include "foundation/pav_str_internal.h"
#include "pavlet/platform/format.h"

char* TPavStr::GetBuffer(int minLength) {
    Reserve(minLength);
    return m_pchData;
}

// The empty block is left alone: its buffer has no room to write in.
void TPavStr::ReleaseBuffer(int newLength) {
    CopyBeforeWrite();
    tagPAVSTRDATA* data = GetData();
    if (data == pavlet::EmptyData()) return;
    const int capacity = data->nAllocLength;
    if (newLength < 0) newLength = static_cast<int>(strnlen(m_pchData, size_t(capacity)));
    if (newLength > capacity) newLength = capacity;
    data->nDataLength = newLength;
    m_pchData[newLength] = '\0';
}

char* TPavStr::GetBufferSetLength(int newLength) {
    GetBuffer(newLength);
    ReleaseBuffer(newLength < 0 ? 0 : newLength);
    return m_pchData;
}

char* TPavStr::LockBuffer() {
    char* buffer = GetBuffer(0);
    if (GetData() != pavlet::EmptyData()) GetData()->nRefs = -1;
    return buffer;
}

void TPavStr::UnlockBuffer() {
    if (GetData() != pavlet::EmptyData()) GetData()->nRefs = 1;
}

void TPavStr::FreeExtra() {
    tagPAVSTRDATA* old = GetData();
    if (old->nDataLength == old->nAllocLength) return;
    AllocBuffer(old->nDataLength);
    pavlet::CopyBytes(m_pchData, old->data(), old->nDataLength);
    Release(old);
}

void TPavStr::Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    FormatV(format, arguments);
    va_end(arguments);
}

// The length is measured with a first pass, so the buffer always holds the whole result. An argument may be this
// string's own text ("%s\\%s" of a path and a name), so the result is formatted apart and only then takes the place
// of the old text, in the same buffer when that is this string's own and large enough.
void TPavStr::FormatV(const char* format, va_list arguments) {
    va_list measure;
    va_copy(measure, arguments);
    const size_t length = pavlet::FormatInto(nullptr, 0, format ? format : "", measure);
    va_end(measure);
    if (length > 0x7FFFFFF0u) throw std::bad_alloc();
    if (length == 0) {
        Empty();
        return;
    }
    TPavStr formatted;
    formatted.AllocBuffer(static_cast<int>(length));
    pavlet::FormatInto(formatted.m_pchData, length + 1, format, arguments);
    if (IsShared() || static_cast<int>(length) > GetAllocLength()) {
        std::swap(m_pchData, formatted.m_pchData);  // the old data goes with `formatted`
    } else {
        AssignCopy(static_cast<int>(length), formatted.m_pchData);
    }
}

namespace {

int WideLength(const WCHAR* text) {
    if (text == nullptr) return 0;
    const size_t length = std::char_traits<WCHAR>::length(text);
    if (length > 0x3FFFFFF0u) throw std::bad_alloc();
    return static_cast<int>(length);
}

}  // namespace

// Code page 936 needs at most two bytes for a UTF-16 unit.
TPavStr::TPavStr(const WCHAR* text) {
    Init();
    *this = text;
}

TPavStr::TPavStr(const WCHAR* text, int length) {
    Init();
    if (text == nullptr || length <= 0) return;
    if (length > 0x3FFFFFF0) throw std::bad_alloc();
    AllocBuffer(length * 2);
    m_pchData[0] = '\0';
    const int written =
        WideCharToMultiByte(pavlet::kAnsiCodePage, 0, text, length, m_pchData, length * 2, nullptr, nullptr);
    ReleaseBuffer(written > 0 ? written : -1);
}

TPavStr& TPavStr::operator=(const WCHAR* text) {
    const int length = WideLength(text);
    if (length == 0) {
        Empty();
        return *this;
    }
    AllocBeforeWrite(length * 2);
    PavWideToMultiByte(m_pchData, text, length * 2 + 1);
    ReleaseBuffer();
    return *this;
}

BSTR TPavStr::AllocSysString() const {
    const int units = MultiByteToWideChar(pavlet::kAnsiCodePage, 0, m_pchData, GetLength(), nullptr, 0);
    BSTR result = SysAllocStringLen(nullptr, UINT(units));
    if (result && units > 0) MultiByteToWideChar(pavlet::kAnsiCodePage, 0, m_pchData, GetLength(), result, units);
    return result;
}

BSTR TPavStr::SetSysString(BSTR* target) const {
    const int units = MultiByteToWideChar(pavlet::kAnsiCodePage, 0, m_pchData, GetLength(), nullptr, 0);
    if (SysReAllocStringLen(target, nullptr, UINT(units)) && units > 0)
        MultiByteToWideChar(pavlet::kAnsiCodePage, 0, m_pchData, GetLength(), *target, units);
    return *target;
}

void ConstructElements(TPavStr* elements, int count) {
    for (int i = 0; i < count; ++i) new (elements + i) TPavStr;
}

void DestructElements(TPavStr* elements, int count) {
    for (int i = 0; i < count; ++i) elements[i].~TPavStr();
}

void CopyElements(TPavStr* dest, const TPavStr* source, int count) {
    for (int i = 0; i < count; ++i) dest[i] = source[i];
}

int PavWideToMultiByte(char* dest, const WCHAR* source, int count) {
    if (count <= 0) return 0;
    const int written = WideCharToMultiByte(pavlet::kAnsiCodePage, 0, source, -1, dest, count, nullptr, nullptr);
    dest[written > 0 ? written - 1 : count - 1] = '\0';
    return written;
}

int PavMultiByteToWide(WCHAR* dest, const char* source, int count) {
    if (count <= 0) return 0;
    const int written = MultiByteToWideChar(pavlet::kAnsiCodePage, 0, source, -1, dest, count);
    dest[written > 0 ? written - 1 : count - 1] = 0;
    return written;
}
