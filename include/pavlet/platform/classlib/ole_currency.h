#pragma once

// COleCurrency: a CY (ten-thousandths in 64 bits) with a status. Value type.

#include "pavlet/platform/classlib/cstring.h"

class PAVLET_API COleCurrency {
public:
    enum CurrencyStatus { valid = 0, invalid = 1, null = 2 };

    COleCurrency() { m_cur.int64 = 0; }
    COleCurrency(CY value) : m_cur(value) {}  // NOLINT
    // Whole units and ten-thousandths; the fraction takes the sign of its own.
    COleCurrency(long units, long fraction);

    CurrencyStatus GetStatus() const { return m_status; }
    void SetStatus(CurrencyStatus status) { m_status = status; }
    void SetCurrency(long units, long fraction);
    // The amount as the database wrappers write it: up to four decimals, no trailing zeros.
    CString Format() const;

    operator CY() const { return m_cur; }
    COleCurrency& operator=(CY value);
    COleCurrency operator+(const COleCurrency& other) const;
    COleCurrency operator-(const COleCurrency& other) const;
    bool operator==(const COleCurrency& other) const;
    bool operator!=(const COleCurrency& other) const { return !(*this == other); }
    bool operator<(const COleCurrency& other) const;

    CY m_cur;
    CurrencyStatus m_status = valid;
};
