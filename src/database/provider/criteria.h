#pragma once

// ADO's criteria grammar for Find and Filter, and the value order that comparisons and sorting share.
//     criteria  := term { OR term }       term := factor { AND factor }
//     factor    := "(" criteria ")" | field op value
//     op        := = | <> | < | > | <= | >= | LIKE
//     value     := number | 'text' ('' for a quote) | #date# | NULL
// Field names may be bracketed ([Unit Price]). Text comparisons ignore the case of ASCII letters; LIKE takes "*" or
// "%" for any run of characters.

#include <memory>
#include <string>
#include <vector>

#include "database/provider/state.h"

namespace pavlet::provider {

// Nulls first, then numbers (and dates and booleans) by value, then texts ignoring case, then byte arrays.
PAVLET_INTERNAL_API int CompareValues(const VARIANT& a, const VARIANT& b);

struct PAVLET_INTERNAL_API Criteria {
    enum class Kind { kCompare, kAnd, kOr };
    enum class Op { kEqual, kNotEqual, kLess, kGreater, kLessEqual, kGreaterEqual, kLike };

    Kind kind = Kind::kCompare;
    size_t column = 0;
    Op op = Op::kEqual;
    _variant_t value;
    // The terms of an AND or an OR, side by side: a chain is one node however long it is, so that neither parsing,
    // matching nor freeing it takes a level of the stack per term. Only parentheses nest, and only so deep.
    std::vector<std::unique_ptr<Criteria>> terms;

    bool Matches(const RowStore& store, const StoredRow& row) const;
};

// Raises adErrInvalidArgument (3001) for text that does not follow the grammar or names an unknown field.
PAVLET_INTERNAL_API std::unique_ptr<Criteria> ParseCriteria(const std::string& text, const RowStore& store,
                                                            bool single);

// "field [ASC|DESC], ..."; raises as ParseCriteria.
PAVLET_INTERNAL_API std::vector<SortKey> ParseSort(const std::string& text, const RowStore& store);

}  // namespace pavlet::provider
