#include "pavlet/foundation/resource_strings.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kSmallestBuffer = 2048;
constexpr UINT kBuckets = 256;

}  // namespace

TResStringTable::~TResStringTable() {
    delete[] m_pBuffer;
}

void TResStringTable::Init(HMODULE module, UINT size) {
    TAutoLock lock(&m_lock);
    m_hDefault = m_hCurrent = module;
    m_mapTexts.RemoveAll();
    m_mapTexts.InitHashTable(kBuckets);
    delete[] m_pBuffer;
    m_pBuffer = new char[std::max(size, kSmallestBuffer)]();
    m_nCapacity = size;
    m_nUsed = 0;
}

void TResStringTable::Empty() {
    m_mapTexts.RemoveAll();
    if (m_pBuffer) std::memset(m_pBuffer, 0, m_nCapacity);
    m_nUsed = 0;
}

void TResStringTable::SetResourceHandle(HMODULE module) {
    TAutoLock lock(&m_lock);
    m_hCurrent = module ? module : m_hDefault;
    Empty();
    if (m_hLoaded && m_hLoaded != m_hCurrent) {
        FreeLibrary(m_hLoaded);
        m_hLoaded = nullptr;
    }
}

HMODULE TResStringTable::LoadResourceLibrary(const char* path) {
    TAutoLock lock(&m_lock);
    if (m_hLoaded) {
        FreeLibrary(m_hLoaded);
        m_hLoaded = nullptr;
    }
    if (path) m_hLoaded = LoadLibraryA(path);
    SetResourceHandle(m_hLoaded);
    return m_hLoaded;
}

HMODULE TResStringTable::GetResourceHandle() const {
    TAutoLock lock(&m_lock);
    return m_hCurrent;
}

const char* TResStringTable::LoadString(UINT id) {
    TAutoLock lock(&m_lock);
    const auto key = static_cast<WORD>(id);
    const char* cached;
    if (m_mapTexts.Lookup(key, cached)) return cached;
    // The cache never evicts: once the budget is spent, new ids give the empty text until the module is switched.
    if (!m_pBuffer || m_nCapacity < m_nUsed + 2) return "";
    char* text = m_pBuffer + m_nUsed;
    const int length = LoadStringA(m_hCurrent, key, text, static_cast<int>(m_nCapacity - m_nUsed));
    text[std::max(length, 0)] = '\0';
    m_mapTexts.SetAt(key, text);
    m_nUsed += static_cast<UINT>(std::max(length, 0)) + 1;
    return text;
}

char* TResStringTable::LoadHtml(UINT id, char* buffer, int size) {
    if (!buffer || size <= 0) return buffer;
    buffer[0] = '\0';
    TAutoLock lock(&m_lock);
    HRSRC resource = FindResourceA(m_hCurrent, MAKEINTRESOURCEA(static_cast<WORD>(id)), MAKEINTRESOURCEA(23));
    const DWORD length = resource ? SizeofResource(m_hCurrent, resource) : 0;
    if (length == 0) return buffer;
    HGLOBAL loaded = LoadResource(m_hCurrent, resource);
    const auto* page = static_cast<const char*>(loaded ? LockResource(loaded) : nullptr);
    if (!page) return buffer;
    // A page ends at its first zero byte or at the end of the resource, whichever comes first.
    const size_t limit = std::min<size_t>(length, static_cast<size_t>(size) - 1);
    const size_t copied = std::find(page, page + limit, '\0') - page;
    std::memcpy(buffer, page, copied);
    buffer[copied] = '\0';
    FreeResource(loaded);
    return buffer;
}
