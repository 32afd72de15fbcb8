// COleCurrency.

#include "pavlet/platform/classlib/ole_currency.h"

#include "pavlet/platform/variant_conversion.h"

COleCurrency::COleCurrency(long units, long fraction) {
    SetCurrency(units, fraction);
}

void COleCurrency::SetCurrency(long units, long fraction) {
    m_cur.int64 = static_cast<LONGLONG>(units) * 10000 + fraction;
    m_status = valid;
}

CString COleCurrency::Format() const {
    return m_status == valid ? CString(pavlet::CurrencyText(m_cur.int64)) : CString();
}

COleCurrency& COleCurrency::operator=(CY value) {
    m_cur = value;
    m_status = valid;
    return *this;
}

COleCurrency COleCurrency::operator+(const COleCurrency& other) const {
    COleCurrency sum;
    if (m_status != valid || other.m_status != valid ||
        __builtin_add_overflow(m_cur.int64, other.m_cur.int64, &sum.m_cur.int64)) {
        sum.m_status = invalid;
    }
    return sum;
}

COleCurrency COleCurrency::operator-(const COleCurrency& other) const {
    COleCurrency difference;
    if (m_status != valid || other.m_status != valid ||
        __builtin_sub_overflow(m_cur.int64, other.m_cur.int64, &difference.m_cur.int64)) {
        difference.m_status = invalid;
    }
    return difference;
}

bool COleCurrency::operator==(const COleCurrency& other) const {
    return m_status == other.m_status && m_cur.int64 == other.m_cur.int64;
}

bool COleCurrency::operator<(const COleCurrency& other) const {
    return m_cur.int64 < other.m_cur.int64;
}
