// The value-to-text and value-to-number rules that every wrapper shares.

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "database/value_text.h"
#include "pavlet/platform/com_support.h"
#include "pavlet/platform/variant_conversion.h"
#include "support/fixtures.h"

namespace {

// CY counts ten-thousandths in a 64-bit integer, so 25000 stands for 2.5.
_variant_t Currency(LONGLONG tenThousandths) {
    CY value;
    value.int64 = tenThousandths;
    return _variant_t(value);
}

// The value is (high * 2^64 + low) / 10^scale, negative when sign is DECIMAL_NEG: low 5 with scale
// 2 gives 0.05.
_variant_t Decimal(ULONGLONG low, ULONG high, BYTE scale, BYTE sign) {
    DECIMAL value{};
    value.Lo64 = low;
    value.Hi32 = high;
    value.scale = scale;
    value.sign = sign;
    return _variant_t(value);
}

_variant_t Bytes(std::initializer_list<BYTE> bytes) {
    _variant_t value;
    value.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    std::memcpy(value.parray->pvData, bytes.begin(), bytes.size());
    // The type is set last; from here on the variant owns the array and its destructor frees it.
    value.vt = VT_ARRAY | VT_UI1;
    return value;
}

std::string Text(const _variant_t& value, const char* format = nullptr) {
    CString text;
    VariantToString(text, &value, format);
    return text.GetString();
}

TEST(ValueTextTest, RendersEachType) {
    _variant_t flagOne;
    flagOne.vt = VT_BOOL;
    // Only VARIANT_TRUE, which is -1, renders as "1"; any caller that stores a C-style 1 gets "0".
    flagOne.boolVal = 1;  // not VARIANT_TRUE
    // Currency drops trailing zeros of its fraction, but a decimal keeps its scale, so 1500 with
    // scale 3 is "1.500". A whole double keeps its point, and a byte array gives empty text.
    // LLONG_MIN is listed because its magnitude does not fit a signed 64-bit integer.
    const struct {
        _variant_t value;
        const char* text;
    } cases[] = {
        {Currency(12345678), "1234.5678"},
        {Currency(25000), "2.5"},
        {Currency(100000), "10"},
        {Currency(-5000), "-0.5"},
        {Currency(1), "0.0001"},
        {Currency(0), "0"},
        {Currency(LLONG_MIN), "-922337203685477.5808"},
        {Decimal(5, 0, 2, DECIMAL_NEG), "-0.05"},
        {Decimal(1500, 0, 3, 0), "1.500"},
        // All 96 bits: 2^64 + 1.
        {Decimal(1, 1, 0, 0), "18446744073709551617"},
        {_variant_t(true), "1"},
        {flagOne, "0"},
        {_variant_t(static_cast<short>(-7)), "-7"},
        {_variant_t(4000000000u), "4000000000"},
        {_variant_t(static_cast<unsigned long long>(1) << 63), "9223372036854775808"},
        {_variant_t(100.0), "100."},
        {_variant_t(0.5), "0.5"},
        {_variant_t(1.5f), "1.5"},
        {_variant_t(40387.37847222222, VT_DATE), "2010-07-28 09:05:00"},
        {_variant_t("  ab  "), "  ab  "},
        {Bytes({1, 2}), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.value.vt;
    // A date counts days from 1899-12-30, and the fraction .378472 of a day is 09:05. A given
    // format replaces the default layout.
    EXPECT_EQ(Text(_variant_t(40387.37847222222, VT_DATE), "%d/%m/%Y"), "28/07/2010");
    CString trimmed;
    const _variant_t padded("  ab  ");
    VariantToTrimmedString(trimmed, &padded, nullptr);
    EXPECT_EQ(trimmed, "ab");
}

TEST(ValueTextTest, ReadsNumbers) {
    // Currency rounds a half upwards: -2.5 gives -2 and 2.5 gives 3. The cast turns the temporary
    // into an lvalue so that its address can be taken; it lives until the end of the statement.
    EXPECT_EQ(VariantToInt64(&static_cast<const _variant_t&>(Currency(-25000))), -2);
    EXPECT_EQ(VariantToInt64(&static_cast<const _variant_t&>(Currency(25000))), 3);
    const _variant_t text(" 42abc");
    // Leading blanks are skipped and reading stops at the first character that is not a digit.
    EXPECT_EQ(VariantToInt64(&text), 42);
    const _variant_t bytes = Bytes({1, 2, 3});
    // Bytes are read with the most significant first.
    EXPECT_EQ(VariantToInt64(&bytes), 65536 + 2 * 256 + 3);
    const _variant_t decimal = Decimal(12399, 0, 2, 0);
    // Unlike currency, a decimal is cut towards zero, so 123.99 gives 123.
    EXPECT_EQ(VariantToInt64(&decimal), 123);
    EXPECT_DOUBLE_EQ(VariantToDouble(&decimal), 123.99);
    const _variant_t big(static_cast<unsigned long long>(1) << 40);
    EXPECT_DOUBLE_EQ(VariantToDouble(&big), 1099511627776.0);
    const _variant_t cents = Currency(-12345);
    EXPECT_DOUBLE_EQ(VariantToDouble(&cents), -1.2345);
    const _variant_t wide(static_cast<long long>(4294967297LL));
    // The 64-bit result is 2^32 + 1, and narrowing it to int keeps the low 32 bits, which leave 1.
    EXPECT_EQ(static_cast<int>(VariantToInt64(&wide)), 1);
    // Reals beyond the range give its nearest end, NaN gives 0.
    const std::pair<double, LONGLONG> reals[] = {{1e30, INT64_MAX},
                                                 {-1e30, INT64_MIN},
                                                 {std::nan(""), 0},
                                                 {-9223372036854775808.0, INT64_MIN},
                                                 {9223372036854774784.0, 9223372036854774784LL},
                                                 {-2.9, -2}};
    for (const auto& [real, expected] : reals) {
        const _variant_t asDouble(real), asFloat(static_cast<float>(real));
        EXPECT_EQ(VariantToInt64(&asDouble), expected) << real;
        // The float is compared only for NaN and huge values, because 9223372036854774784 rounds
        // to 2^63 as a float and would then lie beyond the range.
        if (std::isnan(real) || std::fabs(real) > 1e20) {
            EXPECT_EQ(VariantToInt64(&asFloat), expected) << real;
        }
    }

    CString out;
    UInt64ToString(out, static_cast<ULONGLONG>(1) << 63);
    EXPECT_EQ(out, "9223372036854775808");
    DoubleToString(out, 1e21, 20);
    // The bare mantissa keeps its point in exponent form too, like "100." above.
    EXPECT_EQ(out, "1.e+21");
}

}  // namespace
