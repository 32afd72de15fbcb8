// COleDateTime, COleCurrency, COleVariant and the value conversions below them.

#include <climits>

#include "pavlet/platform/classlib.h"
#include "pavlet/platform/com_support.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/variant_conversion.h"
#include "support/fixtures.h"

namespace {

// A DATE counts days from 30 December 1899, with the time of day as its fraction. Before that day
// the fraction still counts forward: -1.25 is day -1 plus a quarter day, so 06:00 on the 29th and
// not 18:00 on the 28th.
TEST(COleDateTimeTest, PartsRoundTripAcrossTheEpoch) {
    struct Case {
        int year, month, day, hour, minute, second;
        DATE date;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},    {1899, 12, 29, 6, 0, 0, -1.25},
        {1900, 1, 1, 12, 0, 0, 2.5},     {2010, 7, 28, 9, 5, 0, 40387.37847222222},
        {100, 1, 1, 0, 0, 0, -657434.0}, {9999, 12, 31, 23, 59, 59, 2958465.999988426},
        {2000, 2, 29, 0, 0, 0, 36585.0},
    };
    for (const Case& c : cases) {
        COleDateTime date(c.year, c.month, c.day, c.hour, c.minute, c.second);
        ASSERT_EQ(date.GetStatus(), COleDateTime::valid) << c.year;
        // The tolerance of 1e-8 days is under a millisecond, so a date that is one second off
        // fails.
        EXPECT_NEAR(date.m_dt, c.date, 1e-8) << c.year;
        // Built from the table's number and not from the date above, so that an error in one
        // direction cannot cancel one in the other. The decimals only come close to a whole
        // second, so the parts must be rounded; cutting them off could turn 09:05:00 into
        // 09:04:59.
        const COleDateTime back(c.date);
        EXPECT_EQ(back.GetYear(), c.year);
        EXPECT_EQ(back.GetMonth(), c.month);
        EXPECT_EQ(back.GetDay(), c.day);
        EXPECT_EQ(back.GetHour(), c.hour);
        EXPECT_EQ(back.GetMinute(), c.minute);
        EXPECT_EQ(back.GetSecond(), c.second);
    }
    // 2001 is no leap year, year 99 lies before the first valid year, 100, and 3e6 lies after
    // 2958465, the last day of 9999.
    EXPECT_EQ(COleDateTime(2001, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime(99, 12, 31, 0, 0, 0).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime(3e6).GetStatus(), COleDateTime::invalid);
}

TEST(COleDateTimeTest, FormatsAndAddsSpans) {
    const COleDateTime date(2010, 7, 28, 9, 5, 0);
    EXPECT_EQ(date.Format(), "2010-07-28 09:05:00");
    // The "#" flag drops leading zeros, hence 7 and not 07. Day 209 is the 181 days up to the end
    // of June plus 28.
    EXPECT_EQ(date.Format("%#d/%#m/%y %I%p %a %B %j %%"), "28/7/10 09AM Wed July 209 %");
    // Days of the week count from Sunday as 1.
    EXPECT_EQ(date.GetDayOfWeek(), 4);

    // Six hours before midnight of the epoch lands on a negative date with a positive time.
    const COleDateTime before = COleDateTime(1899, 12, 30, 3, 0, 0) - COleDateTimeSpan(0, 6, 0, 0);
    // Taking 0.25 from 0.125 as plain numbers gives -0.125, which as a DATE reads 03:00 on the
    // 30th. The right value is -1.875: day -1 plus 21 hours.
    EXPECT_EQ(before.Format(), "1899-12-29 21:00:00");
    // The difference needs the same care: 2 less -1.875 would be 93 hours, while the real distance
    // is 3 + 48 = 51.
    EXPECT_NEAR((COleDateTime(1900, 1, 1, 0, 0, 0) - before).GetTotalHours(), 51, 1e-6);

    COleDateTime null;
    null.SetStatus(COleDateTime::null);
    EXPECT_EQ(null.Format(), "");
    // A null date takes no part in arithmetic: the sum is invalid, not null.
    EXPECT_EQ((null + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
    COleDateTime parsed;
    EXPECT_TRUE(parsed.ParseDateTime("2024/02/29 23:59"));
    EXPECT_EQ(parsed.Format(), "2024-02-29 23:59:00");
    EXPECT_FALSE(parsed.ParseDateTime("2024-13-01"));
    // A failed parse also changes the status, so the date parsed before does not stay behind as a
    // valid one.
    EXPECT_EQ(parsed.GetStatus(), COleDateTime::invalid);
}

TEST(COleCurrencyTest, ArithmeticAndText) {
    // The second argument counts ten-thousandths, so 3400 is 0.34. The text drops trailing zeros,
    // and the point too when nothing follows it.
    COleCurrency price(12, 3400);
    EXPECT_EQ(price.Format(), "12.34");
    EXPECT_EQ((price - COleCurrency(12, 3400)).Format(), "0");
    CY most;
    // The lowest amount has no positive counterpart in 64 bits, so its text cannot come from
    // simply negating it. One unit less overflows and must give an invalid status instead of
    // wrapping round.
    most.int64 = LLONG_MIN;
    EXPECT_EQ(COleCurrency(most).Format(), "-922337203685477.5808");
    EXPECT_EQ((COleCurrency(most) - COleCurrency(0, 1)).GetStatus(), COleCurrency::invalid);
}

TEST(VariantConversionTest, ConvertsBetweenScalars) {
    struct Case {
        _variant_t from;
        VARTYPE to;
        const char* text;  // the result as text, or null for a failure
    };
    CY cy;
    // A CY counts ten-thousandths, so this is 2.5. It becomes 2 as an integer, as the double 2.5
    // does.
    cy.int64 = 25000;
    DECIMAL big;
    // The largest DECIMAL, 2^96 - 1: it survives as text but does not fit into VT_I8.
    ASSERT_TRUE(pavlet::ParseDecimal("79228162514264337593543950335", &big));
    // The failures are a text with a stray letter, 70000 for 16 signed bits, a negative number for
    // an unsigned type and the large DECIMAL for 64 bits. True becomes -1 because VARIANT_TRUE has
    // all its bits set.
    const Case cases[] = {
        {_variant_t(2.5), VT_I4, "2"},  // half to even
        {_variant_t(3.5), VT_I4, "4"},
        {_variant_t(cy), VT_I2, "2"},
        {_variant_t(cy), VT_BSTR, "2.5"},
        {_variant_t("  42 "), VT_I8, "42"},
        {_variant_t("4x"), VT_I4, nullptr},
        {_variant_t(70000), VT_I2, nullptr},
        {_variant_t(-1), VT_UI4, nullptr},
        {_variant_t("12.375"), VT_DECIMAL, "12.375"},
        {_variant_t(big), VT_BSTR, "79228162514264337593543950335"},
        {_variant_t(big), VT_I8, nullptr},
        {_variant_t("2010-07-28 09:05:00"), VT_DATE, "2010-07-28 09:05:00"},
        {_variant_t(true), VT_I4, "-1"},
        {_variant_t("false"), VT_BOOL, "False"},
        {_variant_t(1.0f / 3), VT_BSTR, "0.3333333"},
    };
    for (const Case& c : cases) {
        VARIANT out;
        VariantInit(&out);
        const HRESULT result = pavlet::ConvertVariant(&out, c.from, c.to);
        if (!c.text) {
            EXPECT_TRUE(FAILED(result)) << c.from.vt << "->" << c.to;
            continue;
        }
        ASSERT_EQ(result, S_OK) << c.from.vt << "->" << c.to;
        EXPECT_EQ(out.vt, c.to);
        VARIANT text;
        VariantInit(&text);
        // Each result goes through the same conversion to text, so that one column of strings can
        // check every target type.
        ASSERT_EQ(pavlet::ConvertVariant(&text, out, VT_BSTR), S_OK);
        // The true makes _bstr_t copy the string, so text still owns its own and VariantClear
        // frees it.
        EXPECT_EQ(std::string(_bstr_t(text.bstrVal, true)), c.text) << c.from.vt << "->" << c.to;
        VariantClear(&text);
        VariantClear(&out);
    }
    VARIANT null;
    VariantInit(&null);
    null.vt = VT_NULL;
    // Source and target are the same VARIANT. A VT_NULL has no numeric value, so the conversion
    // fails instead of giving 0.
    EXPECT_EQ(pavlet::ConvertVariant(&null, null, VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(SafeArrayTest, IndexesFirstDimensionFastestAndCopiesTexts) {
    // Each bound is a count followed by the lowest subscript.
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 0}};  // [1..2][0..2]
    SAFEARRAY* grid = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(grid, nullptr);
    for (LONG j = 0; j < 3; ++j) {
        for (LONG i = 1; i <= 2; ++i) {
            LONG index[2] = {i, j};
            // The value spells its subscripts: 21 is element (2,1). In memory the grid then reads
            // 10, 20, 11, 21, 12, 22.
            LONG value = i * 10 + j;
            ASSERT_EQ(SafeArrayPutElement(grid, index, &value), S_OK);
        }
    }
    LONG* data = nullptr;
    SafeArrayAccessData(grid, reinterpret_cast<void**>(&data));
    EXPECT_EQ(data[1], 20);  // (2,0): the first subscript moves fastest
    EXPECT_EQ(data[2], 11);
    // Access locks the array, and a locked array cannot be destroyed, so this must come before
    // SafeArrayDestroy.
    SafeArrayUnaccessData(grid);
    LONG outside[2] = {3, 0};
    LONG ignored;
    EXPECT_EQ(SafeArrayGetElement(grid, outside, &ignored), DISP_E_BADINDEX);
    LONG bound;
    // These calls count dimensions from 1, while the array of subscripts is indexed from 0.
    EXPECT_EQ(SafeArrayGetLBound(grid, 1, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(SafeArrayGetUBound(grid, 2, &bound), S_OK);
    EXPECT_EQ(bound, 2);
    SafeArrayDestroy(grid);

    COleVariant texts;
    texts.vt = VT_ARRAY | VT_BSTR;
    texts.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG first = 0;
    _bstr_t word("word");
    // For VT_BSTR the element is passed as the string itself, not as a pointer to it. The array
    // stores a copy, so word keeps its own.
    SafeArrayPutElement(texts.parray, &first, const_cast<WCHAR*>(word.wide()));
    COleVariant copy(texts);
    // Clearing the source frees its array and strings; the copy can be read afterwards only if it
    // duplicated both.
    texts.Clear();
    BSTR element = nullptr;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &first, &element), S_OK);
    // SafeArrayGetElement hands out a new string, and the false lets _bstr_t take it over and free
    // it.
    EXPECT_EQ(std::string(_bstr_t(element, false)), "word");
}

TEST(ComSupportTest, TextsRoundTripAndErrorsCarryTheirMeaning) {
    const _bstr_t chinese(PAV_TEXT("中文数据"));
    EXPECT_EQ(chinese.length(), 4u);
    EXPECT_STREQ(static_cast<const char*>(chinese), PAV_TEXT("中文数据"));
    _variant_t value(chinese);
    EXPECT_EQ(std::string(static_cast<_bstr_t>(value)), PAV_TEXT("中文数据"));

    const _com_error failure(static_cast<HRESULT>(0x80040E14), _bstr_t("syntax"), _bstr_t("driver"));
    EXPECT_STREQ(static_cast<const char*>(failure.Description()), "syntax");
    // The number is the low word less 0x200: 0x0E14 is 3604, and 3604 - 512 = 3092. The code below
    // has another facility, 0x00A instead of 4, so its text shows the whole value.
    EXPECT_STREQ(failure.ErrorMessage(), "IDispatch error #3092");
    EXPECT_STREQ(_com_error(static_cast<HRESULT>(0x800A0CC1)).ErrorMessage(), "Unknown error 0x800A0CC1");
    EXPECT_THROW(_variant_t("abc").ChangeType(VT_I4), _com_error);
}

}  // namespace
