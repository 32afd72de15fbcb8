#include "server/internals.h"

namespace {
// The first octet is the most significant.
DWORD Ordered(tagIPV4 ip) {
    return DWORD{ip.m_bytes[0]} << 24 | DWORD{ip.m_bytes[1]} << 16 | DWORD{ip.m_bytes[2]} << 8 | ip.m_bytes[3];
}
}  // namespace

void CIpRangeSet::SetRange(const tagIPRANGE* ranges, int count) {
    const TAutoLock guard(&m_lock);
    for (int i = 0; i < count; ++i) m_lstRanges.AddHead(ranges[i]);
}

int CIpRangeSet::InsertRange(int index, tagIPV4 from, tagIPV4 to) {
    const TAutoLock guard(&m_lock);
    const tagIPRANGE range{from, to};
    if (index < 0) {
        m_lstRanges.AddHead(range);
        return 0;
    }
    if (const POSITION position = m_lstRanges.FindIndex(index)) {
        m_lstRanges.InsertAfter(position, range);
        return index + 1;
    }
    const int count = m_lstRanges.GetCount();
    m_lstRanges.AddTail(range);
    return count;
}

int CIpRangeSet::RemoveRange(int index) {
    const TAutoLock guard(&m_lock);
    const POSITION position = index >= 0 ? m_lstRanges.FindIndex(index) : nullptr;
    if (!position) return 0;
    m_lstRanges.RemoveAt(position);
    return 1;
}

int CIpRangeSet::IsIpInRange(tagIPV4 ip) {
    const TAutoLock guard(&m_lock);
    const DWORD value = Ordered(ip);
    for (POSITION position = m_lstRanges.GetHeadPosition(); position;) {
        const tagIPRANGE& range = m_lstRanges.GetNext(position);
        if (Ordered(range.m_ipFrom) <= value && value <= Ordered(range.m_ipTo)) return 1;
    }
    return 0;
}
