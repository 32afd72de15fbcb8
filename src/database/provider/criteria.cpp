// Evaluating criteria, and the order of values that comparisons and sorting share.

#include "database/provider/criteria.h"

#include <cmath>
#include <cstring>

#include "pavlet/platform/encoding.h"
#include "pavlet/platform/variant_conversion.h"

namespace pavlet::provider {
namespace {

// Decides whether a stored row meets a criteria tree, and defines the order of values used for
// that and for sorting. Matches walks AND and OR nodes down to single comparisons, where it
// settles nulls, LIKE, booleans and dates given as text itself and leaves the rest to
// CompareValues. CompareValues takes a direct path for equal types, and otherwise sorts by Rank
// and compares within a rank. Text matching folds only the letters A to Z.
bool IsText(const VARIANT& value) {
    return value.vt == VT_BSTR;
}

std::u16string Folded(const VARIANT& value) {
    std::u16string text(reinterpret_cast<const char16_t*>(value.bstrVal), SysStringLen(value.bstrVal));
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

int Rank(const VARIANT& value) {
    if (value.vt == VT_NULL || value.vt == VT_EMPTY) return 0;
    if (value.vt == VT_BSTR) return 2;
    if (value.vt & VT_ARRAY) return 3;
    return 1;
}

// Leaves *number untouched when it returns false, which CompareValues relies on for its default of
// 0.
bool NumberOf(const VARIANT& value, long double* number) {
    if (value.vt == VT_DECIMAL) {
        *number = std::strtold(DecimalText(value.decVal).c_str(), nullptr);
        return true;
    }
    _variant_t converted;
    if (FAILED(ConvertVariant(&converted, value, VT_R8))) return false;
    *number = converted.dblVal;
    // 64-bit integers and currency are read again from their raw fields, because a double is exact
    // only up to 2^53. Currency is stored times 10000: 125000 stands for 12.5.
    if (value.vt == VT_I8) *number = value.llVal;
    if (value.vt == VT_UI8) *number = value.ullVal;
    if (value.vt == VT_CY) *number = static_cast<long double>(value.cyVal.int64) / 10000;
    return true;
}

// Uses the element count as a byte count, so it expects one-dimensional arrays of bytes. When the
// shared part is equal the shorter array comes first: {1, 2} before {1, 2, 0}.
int CompareArrays(const VARIANT& a, const VARIANT& b) {
    const ULONG sizeA = a.parray->rgsabound[0].cElements, sizeB = b.parray->rgsabound[0].cElements;
    const int order = std::memcmp(a.parray->pvData, b.parray->pvData, sizeA < sizeB ? sizeA : sizeB);
    if (order != 0) return order < 0 ? -1 : 1;
    return sizeA == sizeB ? 0 : sizeA < sizeB ? -1 : 1;
}

// Whether the folded text matches the folded pattern, where '*' and '%' stand for any run.
bool Like(const std::u16string& text, const std::u16string& pattern) {
    size_t t = 0, p = 0, starP = std::u16string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'*' || pattern[p] == u'%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starP != std::u16string::npos) {
            // On a mismatch the latest wildcard takes one more character and matching resumes
            // behind it. For "abcbd" against "a*bd", the "*" first tries an empty run, fails at
            // "c", and succeeds once it covers "bc". Earlier wildcards need no retry, since the
            // latest can absorb whatever they would.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == u'*' || pattern[p] == u'%')) ++p;
    // Wildcards left over match an empty run; any other pattern character left over means no
    // match.
    return p == pattern.size();
}

}  // namespace

namespace {

template <typename Number>
int Order(Number x, Number y) {
    // Compares instead of subtracting, as a difference of integers could overflow.
    return x < y ? -1 : x > y ? 1 : 0;
}

// Texts ignoring the case of ASCII letters, without a copy: sorting compares n log n times.
int CompareTexts(BSTR a, BSTR b) {
    const UINT lengthA = SysStringLen(a), lengthB = SysStringLen(b);
    for (UINT i = 0; i < lengthA && i < lengthB; ++i) {
        WCHAR x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<WCHAR>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<WCHAR>(y - u'A' + u'a');
        if (x != y) return x < y ? -1 : 1;
    }
    // With an equal shared part, the shorter text comes first.
    return Order(lengthA, lengthB);
}

}  // namespace

int CompareValues(const VARIANT& a, const VARIANT& b) {
    // Equal types need no conversion, so 64-bit integers and currency compare exactly. Types not
    // listed, such as decimals, go on to the ranks below.
    if (a.vt == b.vt) {
        switch (a.vt) {
            case VT_I4:
                return Order(a.lVal, b.lVal);
            case VT_I8:
                return Order(a.llVal, b.llVal);
            case VT_I2:
                return Order(a.iVal, b.iVal);
            case VT_UI1:
                return Order(a.bVal, b.bVal);
            case VT_R8:
            case VT_DATE:
                return Order(a.dblVal, b.dblVal);
            case VT_R4:
                return Order(a.fltVal, b.fltVal);
            case VT_CY:
                return Order(a.cyVal.int64, b.cyVal.int64);
            case VT_BSTR:
                return CompareTexts(a.bstrVal, b.bstrVal);
            default:
                break;
        }
    }
    const int rankA = Rank(a), rankB = Rank(b);
    if (rankA != rankB) {
        // A text that holds a number compares as that number, as criteria values are typed by their field.
        long double x, y;
        // Ranks 1 and 2 add up to 3, a number beside a text: 5 sorts before "10". Null beside an
        // array, 0 and 3, gives the same sum. If either side does not convert, the rank decides.
        if (rankA + rankB == 3 && NumberOf(a, &x) && NumberOf(b, &y)) return x < y ? -1 : x > y ? 1 : 0;
        return rankA < rankB ? -1 : 1;
    }
    switch (rankA) {
        case 0:
            return 0;
        case 2:
            return CompareTexts(a.bstrVal, b.bstrVal);
        case 3:
            return CompareArrays(a, b);
        default: {
            long double x = 0, y = 0;
            NumberOf(a, &x);
            NumberOf(b, &y);
            return x < y ? -1 : x > y ? 1 : 0;
        }
    }
}

bool Criteria::Matches(const RowStore& store, const StoredRow& row) const {
    switch (kind) {
        case Kind::kAnd:
            // Stops at the first term that fails, and OR at the first that holds. Without terms,
            // AND is true and OR is false.
            for (const auto& term : terms) {
                if (!term->Matches(store, row)) return false;
            }
            return true;
        case Kind::kOr:
            for (const auto& term : terms) {
                if (term->Matches(store, row)) return true;
            }
            return false;
        case Kind::kCompare:
            break;
    }
    // The column indexes both the row and the store's columns, so the criteria must belong to this
    // store.
    const VARIANT& cell = row.values[column];
    const bool nullCell = cell.vt == VT_NULL || cell.vt == VT_EMPTY;
    const bool nullValue = value.vt == VT_NULL;
    // NULL can be tested only with = and <>; other operators match no row.
    if (nullValue) return op == Op::kEqual ? nullCell : op == Op::kNotEqual ? !nullCell : false;
    // A null cell matches no value, not even with <>: "Price <> 5" leaves out rows without a
    // price.
    if (nullCell) return false;
    if (op == Op::kLike) {
        // Both sides become text, so LIKE also works on cells that hold numbers.
        _variant_t text, pattern;
        if (FAILED(ConvertVariant(&text, cell, VT_BSTR)) || FAILED(ConvertVariant(&pattern, value, VT_BSTR))) {
            return false;
        }
        return Like(Folded(text), Folded(pattern));
    }
    int order;
    if (store.columns[column].type == adBoolean || cell.vt == VT_BOOL) {
        _variant_t flag;
        if (FAILED(ConvertVariant(&flag, value, VT_BOOL))) return false;
        // Compares truth, not raw values, so -1 and 1 are equal. The order is only 0 or 1, which
        // is why the operators other than = and <> are turned away next.
        order = (cell.boolVal != 0) == (flag.boolVal != 0) ? 0 : 1;
        if (op != Op::kEqual && op != Op::kNotEqual) return false;
    } else if (cell.vt == VT_DATE && IsText(value)) {
        _variant_t date;
        // A text that is not a date matches nothing, even with <>.
        if (FAILED(ConvertVariant(&date, value, VT_DATE))) return false;
        order = CompareValues(cell, date);
    } else {
        order = CompareValues(cell, value);
    }
    switch (op) {
        case Op::kEqual:
            return order == 0;
        case Op::kNotEqual:
            return order != 0;
        case Op::kLess:
            return order < 0;
        case Op::kGreater:
            return order > 0;
        case Op::kLessEqual:
            return order <= 0;
        case Op::kGreaterEqual:
            return order >= 0;
        default:
            return false;
    }
}

}  // namespace pavlet::provider
