// Drives the criteria grammar of Find, Filter and Sort, and the reader of saved rowset files, with hostile input.
// The first byte picks the reader; the rest is its text. Every input must end in a result or a `_com_error`.

#include <cstddef>
#include <cstdint>
#include <string>

#include "database/provider/criteria.h"
#include "database/provider/persistence.h"

namespace {

using namespace pavlet::provider;

// A store with columns of the kinds that criteria compare differently, and rows that hold each kind and a null.
const RowStore& Store() {
    static RowStore* store = [] {
        auto* rows = new RowStore();
        const char* names[] = {"id", "name", "price", "made", "flag", "Unit Price"};
        const long types[] = {adInteger, adVarWChar, adNumeric, adDBTimeStamp, adBoolean, adCurrency};
        for (int i = 0; i < 6; ++i) {
            ColumnInfo column;
            column.name = names[i];
            column.type = types[i];
            rows->columns.push_back(column);
        }
        CY cents;
        cents.int64 = 12345;
        DECIMAL price{};
        price.Lo64 = 150;
        price.scale = 2;
        rows->rows.push_back(rows->NewRow({_variant_t(7), _variant_t("pear"), _variant_t(price),
                                           _variant_t(40387.5, VT_DATE), _variant_t(true), _variant_t(cents)}));
        Row empty(6);
        for (_variant_t& cell : empty) cell.vt = VT_NULL;
        rows->rows.push_back(rows->NewRow(std::move(empty)));
        return rows;
    }();
    return *store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 4) {
            case 0:
            case 1: {
                const auto criteria = ParseCriteria(text, Store(), data[0] % 4 == 0);
                for (const auto& row : Store().rows) criteria->Matches(Store(), *row);
                break;
            }
            case 2:
                ParseSort(text, Store());
                break;
            default: {
                const auto rows = ReadRowsetXml(text);
                RowsetXml(*rows, {});
                break;
            }
        }
    } catch (const _com_error&) {
        // refused input: the expected outcome for most of it
    }
    return 0;
}
