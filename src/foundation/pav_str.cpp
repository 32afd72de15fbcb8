// TPavStr's data blocks, construction, assignment and concatenation.

#include "pavlet/foundation/pav_str.h"

#include <cstring>
#include <new>

#include "foundation/pav_str_internal.h"
#include "pavlet/foundation/block_pool.h"

namespace pavlet {
namespace {

// The empty string: never counted, freed or written.
struct alignas(tagPAVSTRDATA) EmptyBlock {
    tagPAVSTRDATA header{-1, 0, 0};
    char terminator = 0;
};
EmptyBlock g_empty;
const char* const g_emptyPointer = g_empty.header.data();

constexpr int kPooledCapacity[kStringAllocators] = {64, 128, 256, 512};
// The longest capacity that growth asks for; a longer text gets exactly its length.
constexpr long long kMaxGrownLength = 0x7FFFFFFF - 16;

}  // namespace

tagPAVSTRDATA* EmptyData() {
    return &g_empty.header;
}

int CheckedSum(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    if (sum > 0x7FFFFFFF - 16) throw std::bad_alloc();
    return static_cast<int>(sum);
}

}  // namespace pavlet

using pavlet::EmptyData;

const char* const* PavStrEmptyPointer() {
    return &pavlet::g_emptyPointer;
}

void TPavStr::Init() {
    m_pchData = EmptyData()->data();
}

void TPavStr::AllocBuffer(int length) {
    if (length <= 0) {
        Init();
        return;
    }
    tagPAVSTRDATA* data = nullptr;
    for (int i = 0; i < pavlet::kStringAllocators && data == nullptr; ++i) {
        if (length > pavlet::kPooledCapacity[i]) continue;
        data = static_cast<tagPAVSTRDATA*>(pavlet::StringAllocator(i).Alloc());
        data->nAllocLength = pavlet::kPooledCapacity[i];
    }
    if (data == nullptr) {
        data = static_cast<tagPAVSTRDATA*>(::operator new(sizeof(tagPAVSTRDATA) + size_t(length) + 1));
        data->nAllocLength = length;
    }
    data->nRefs = 1;
    data->nDataLength = length;
    data->data()[length] = '\0';
    m_pchData = data->data();
}

void TPavStr::FreeData(tagPAVSTRDATA* data) {
    for (int i = 0; i < pavlet::kStringAllocators; ++i) {
        if (data->nAllocLength != pavlet::kPooledCapacity[i]) continue;
        pavlet::StringAllocator(i).Free(data);
        return;
    }
    ::operator delete(data);
}

// A locked block (count -1) also goes, since nobody else can hold it.
void TPavStr::Release(tagPAVSTRDATA* data) {
    if (data != EmptyData() && InterlockedDecrement(&data->nRefs) <= 0) FreeData(data);
}

void TPavStr::Release() {
    Release(GetData());
    Init();
}

// The new block is filled before the old one is let go: once released, another owner may free it at any moment.
void TPavStr::CopyBeforeWrite() {
    if (!IsShared()) return;
    tagPAVSTRDATA* old = GetData();
    if (old->nDataLength == 0) {
        Release();
        return;
    }
    AllocBuffer(old->nDataLength);
    std::memcpy(m_pchData, old->data(), size_t(old->nDataLength) + 1);
    Release(old);
}

void TPavStr::AllocBeforeWrite(int length) {
    if (IsShared() || length > GetAllocLength()) {
        Release();
        AllocBuffer(length);
    }
}

void TPavStr::Reserve(int capacity) {
    if (!IsShared() && capacity <= GetAllocLength()) return;
    tagPAVSTRDATA* old = GetData();
    const int length = old->nDataLength;
    if (capacity <= 0 && length == 0) {
        Release();
        return;
    }
    AllocBuffer(capacity > length ? capacity : length);
    std::memcpy(m_pchData, old->data(), size_t(length) + 1);
    GetData()->nDataLength = length;
    Release(old);
}

void TPavStr::AllocCopy(TPavStr& dest, int copyLength, int copyIndex) const {
    if (copyLength <= 0) {
        dest.Init();
        return;
    }
    dest.AllocBuffer(copyLength);
    std::memcpy(dest.m_pchData, m_pchData + copyIndex, size_t(copyLength));
}

void TPavStr::AssignCopy(int length, const char* text) {
    if (length <= 0) {
        Empty();
        return;
    }
    tagPAVSTRDATA* old = GetData();
    // The text may come from the old data, which is therefore let go only after the copy.
    if (old->Refs() > 1 || length > old->nAllocLength) {
        AllocBuffer(length);
        std::memcpy(m_pchData, text, size_t(length));
        Release(old);
        return;
    }
    std::memmove(m_pchData, text, size_t(length));
    old->nDataLength = length;
    m_pchData[length] = '\0';
}

TPavStr::TPavStr() {
    Init();
}

TPavStr::TPavStr(const TPavStr& other) {
    tagPAVSTRDATA* data = other.GetData();
    if (data->Refs() >= 0) {
        m_pchData = other.m_pchData;
        InterlockedIncrement(&data->nRefs);
    } else {
        Init();
        AssignCopy(data->nDataLength, other.m_pchData);
    }
}

TPavStr::TPavStr(char ch, int repeat) {
    Init();
    if (repeat < 1) return;
    AllocBuffer(repeat);
    std::memset(m_pchData, static_cast<unsigned char>(ch), size_t(repeat));
}

TPavStr::TPavStr(const char* text) {
    Init();
    AssignCopy(pavlet::SafeLength(text), text);
}

TPavStr::TPavStr(const char* text, int length) {
    Init();
    if (text) AssignCopy(length, text);
}

TPavStr::TPavStr(const unsigned char* text) : TPavStr(reinterpret_cast<const char*>(text)) {}

TPavStr::~TPavStr() {
    Release(GetData());
}

void TPavStr::Empty() {
    tagPAVSTRDATA* data = GetData();
    if (data->nDataLength == 0) return;
    if (data->Refs() >= 0) {
        Release();
        return;
    }
    data->nDataLength = 0;
    m_pchData[0] = '\0';
}

// A write outside the text, above all into the block that every empty string shares, is reported and not made.
void TPavStr::SetAt(int index, char ch) {
    if (!PAV_VERIFY(index >= 0 && index < GetData()->nDataLength, "nIndex>=0&&nIndex<GetData()->nDataLength")) return;
    CopyBeforeWrite();
    m_pchData[index] = ch;
}

TPavStr& TPavStr::operator=(const TPavStr& other) {
    if (m_pchData == other.m_pchData) return *this;
    tagPAVSTRDATA* mine = GetData();
    tagPAVSTRDATA* theirs = other.GetData();
    if ((mine->Refs() < 0 && mine != EmptyData()) || theirs->Refs() < 0) {
        AssignCopy(theirs->nDataLength, other.m_pchData);
    } else {
        InterlockedIncrement(&theirs->nRefs);
        Release();
        m_pchData = other.m_pchData;
    }
    return *this;
}

TPavStr& TPavStr::operator=(char ch) {
    AssignCopy(1, &ch);
    return *this;
}

TPavStr& TPavStr::operator=(const char* text) {
    AssignCopy(pavlet::SafeLength(text), text);
    return *this;
}

TPavStr& TPavStr::operator=(const unsigned char* text) {
    return *this = reinterpret_cast<const char*>(text);
}

void TPavStr::ConcatCopy(int length1, const char* text1, int length2, const char* text2) {
    const int length = pavlet::CheckedSum(length1, length2);
    if (length == 0) return;
    AllocBuffer(length);
    pavlet::CopyBytes(m_pchData, text1, length1);
    pavlet::CopyBytes(m_pchData + length1, text2, length2);
}

void TPavStr::ConcatInPlace(int length, const char* text) {
    if (length <= 0) return;
    tagPAVSTRDATA* data = GetData();
    const int total = pavlet::CheckedSum(data->nDataLength, length);
    if (data->Refs() > 1) {
        ConcatCopy(data->nDataLength, data->data(), length, text);
        Release(data);
    } else if (total > data->nAllocLength) {
        // Half again as much room as the text needs, so that a run of appends copies each byte a bounded number of
        // times instead of once per append.
        const int oldLength = data->nDataLength;
        const long long grown = static_cast<long long>(total) + total / 2;
        AllocBuffer(grown > pavlet::kMaxGrownLength ? total : static_cast<int>(grown));
        pavlet::CopyBytes(m_pchData, data->data(), oldLength);
        pavlet::CopyBytes(m_pchData + oldLength, text, length);
        GetData()->nDataLength = total;
        m_pchData[total] = '\0';
        Release(data);
    } else {
        pavlet::CopyBytes(m_pchData + data->nDataLength, text, length);
        data->nDataLength = total;
        m_pchData[total] = '\0';
    }
}

TPavStr& TPavStr::operator+=(const TPavStr& other) {
    ConcatInPlace(other.GetLength(), other.m_pchData);
    return *this;
}

TPavStr& TPavStr::operator+=(char ch) {
    ConcatInPlace(1, &ch);
    return *this;
}

TPavStr& TPavStr::operator+=(const char* text) {
    ConcatInPlace(pavlet::SafeLength(text), text);
    return *this;
}

TPavStr operator+(const TPavStr& left, const TPavStr& right) {
    TPavStr result;
    result.ConcatCopy(left.GetLength(), left.m_pchData, right.GetLength(), right.m_pchData);
    return result;
}

TPavStr operator+(const TPavStr& left, const char* right) {
    TPavStr result;
    result.ConcatCopy(left.GetLength(), left.m_pchData, pavlet::SafeLength(right), right);
    return result;
}

TPavStr operator+(const char* left, const TPavStr& right) {
    TPavStr result;
    result.ConcatCopy(pavlet::SafeLength(left), left, right.GetLength(), right.m_pchData);
    return result;
}

TPavStr operator+(const TPavStr& left, char right) {
    TPavStr result;
    result.ConcatCopy(left.GetLength(), left.m_pchData, 1, &right);
    return result;
}

TPavStr operator+(char left, const TPavStr& right) {
    TPavStr result;
    result.ConcatCopy(1, &left, right.GetLength(), right.m_pchData);
    return result;
}

bool operator==(const TPavStr& left, const TPavStr& right) {
    return left.GetLength() == right.GetLength() &&
           std::memcmp(left.m_pchData, right.m_pchData, size_t(left.GetLength())) == 0;
}
