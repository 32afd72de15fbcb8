#include "foundation/adapter_table.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "pavlet/foundation/auto_lock.h"
#include "pavlet/platform/network.h"

namespace pavlet {
namespace {

static_assert(offsetof(tagSDKIP_ADAPTER_INFO, Address) == offsetof(IP_ADAPTER_INFO, Address));
static_assert(offsetof(tagSDKIP_ADAPTER_INFO, Type) == offsetof(IP_ADAPTER_INFO, Type));
static_assert(offsetof(tagSDKIP_ADAPTER_INFO, IpAddressList) == offsetof(IP_ADAPTER_INFO, IpAddressList));
static_assert(sizeof(tagSDKIP_ADDR_STRING) == sizeof(IP_ADDR_STRING));

// Room for 32 records where records have 32-bit pointers, whatever the pointer size; the buffer grows to what the
// system asks for when its table is larger.
constexpr size_t kFirstBufferSize = 32 * sizeof(tagSDKIP_ADAPTER_INFO);
// A table that keeps growing between the system's answer and the next read is read again this often.
constexpr int kLoadTries = 4;

// One table for the process. A load rewrites the buffer in place, so it and every walk hold the lock.
class AdapterTable {
public:
    tagSDKIP_ADAPTER_INFO* Find(bool refresh, LONG index) {
        TAutoLock guard(&m_lock);
        if (!m_loaded || refresh) Load();
        if (!m_valid || index < 0 || index >= m_count) return nullptr;
        tagSDKIP_ADAPTER_INFO* record = First();
        while (index-- > 0) record = record->Next;
        return record;
    }

    CRITICAL_SECTION* Lock() { return &m_lock; }

private:
    tagSDKIP_ADAPTER_INFO* First() { return reinterpret_cast<tagSDKIP_ADAPTER_INFO*>(m_buffer.data()); }
    size_t Bytes() const { return m_buffer.size() * sizeof(std::max_align_t); }

    void Load() {
        m_loaded = true;
        m_valid = false;
        m_count = 0;
        if (m_buffer.empty()) m_buffer.resize(Units(kFirstBufferSize));
        DWORD status = ERROR_BUFFER_OVERFLOW;
        for (int attempt = 0; attempt < kLoadTries && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
            auto size = static_cast<ULONG>(Bytes());
            status = ReadAdaptersInfo(m_buffer.data(), &size);
            if (status == ERROR_BUFFER_OVERFLOW && size > Bytes()) m_buffer.resize(Units(size));
        }
        if (status != ERROR_SUCCESS) return;
        // The records lie in the buffer, so no more of them fit in it: a chain that the system got wrong, round in a
        // circle, cannot hold the walk.
        const size_t most = Bytes() / sizeof(tagSDKIP_ADAPTER_INFO);
        size_t count = 0;
        for (const tagSDKIP_ADAPTER_INFO* record = First(); record && count < most; record = record->Next) ++count;
        m_count = static_cast<LONG>(count);
        m_valid = true;
    }

    static size_t Units(size_t bytes) { return (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t); }

    TCriticalSection m_lock;
    bool m_loaded = false;                   // guarded by m_lock
    bool m_valid = false;                    // guarded by m_lock
    LONG m_count = 0;                        // guarded by m_lock
    std::vector<std::max_align_t> m_buffer;  // guarded by m_lock
};

AdapterTable& Table() {
    // Never destroyed, so that threads still running while the process ends find it whole.
    static AdapterTable* const s_table = new AdapterTable;
    return *s_table;
}

tagIPV4 EntryAddress(const tagSDKIP_ADDR_STRING& entry) {
    char text[sizeof entry.IpAddress + 1] = {};
    std::memcpy(text, entry.IpAddress, sizeof entry.IpAddress);
    return ParseIPv4(text);
}

AdapterView ViewOf(const tagSDKIP_ADAPTER_INFO& record) {
    AdapterView view{record.Type, {}, {}};
    std::memcpy(view.hardware.m_bytes, record.Address, sizeof view.hardware.m_bytes);
    const tagSDKIP_ADDR_STRING* entry = &record.IpAddressList;
    for (size_t i = 0; entry && i < kAddressesRead; ++i, entry = entry->Next) {
        view.addresses.push_back(EntryAddress(*entry));
    }
    return view;
}

}  // namespace

bool AdapterView::Holds(tagIPV4 address) const {
    for (const tagIPV4& held : addresses) {
        if (std::memcmp(held.m_bytes, address.m_bytes, sizeof address.m_bytes) == 0) return true;
    }
    return false;
}

std::vector<AdapterView> ReadAdapters() {
    std::vector<AdapterView> views;
    TAutoLock guard(Table().Lock());
    for (LONG index = 0; const tagSDKIP_ADAPTER_INFO* record = Table().Find(false, index); ++index) {
        views.push_back(ViewOf(*record));
    }
    return views;
}

bool IsZero(const tagMAC& mac) {
    for (const BYTE byte : mac.m_bytes) {
        if (byte) return false;
    }
    return true;
}

}  // namespace pavlet

tagSDKIP_ADAPTER_INFO* GetAdapterInfo(int refresh, LONG index) {
    return pavlet::Table().Find(refresh != 0, index);
}
