// Drives the criteria grammar of Find, Filter and Sort, and the reader and writer of saved rowset files, with hostile
// input. The first byte picks the target; the rest is its text. Every input must end in a result or a `_com_error`,
// and whatever the writer writes, the reader reads back as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/provider/criteria.h"
#include "database/provider/persistence.h"
#include "pavlet/platform/encoding.h"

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

// Every row of a store, in order, as the writer takes them.
std::vector<StoredRow*> AllRows(const RowStore& store) {
    std::vector<StoredRow*> rows;
    for (const auto& row : store.rows) rows.push_back(row.get());
    return rows;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// Writes the rows and reads them back: the same columns under the same names, the same values.
void RoundTrip(const RowStore& store) {
    const std::string xml = RowsetXml(store, AllRows(store));
    const auto again = ReadRowsetXml(xml);
    Check(again->columns.size() == store.columns.size() && again->rows.size() == store.rows.size());
    for (size_t i = 0; i < store.columns.size(); ++i) Check(again->columns[i].name == store.columns[i].name);
    // A second pass must change nothing: the first one settled every value in the form the format keeps.
    Check(RowsetXml(*again, AllRows(*again)) == xml);
}

// A store made from the input: a column count, then names and texts (as UTF-16, so that any code unit occurs) cut
// at zero bytes.
std::unique_ptr<RowStore> BuiltStore(const std::string& text) {
    auto store = std::make_unique<RowStore>();
    if (text.empty()) return store;
    const size_t width = static_cast<unsigned char>(text[0]) % 6 + 1;
    std::vector<std::string> pieces(1);
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\0') {
            pieces.emplace_back();
        } else {
            pieces.back() += text[i];
        }
    }
    for (size_t i = 0; i < width; ++i) {
        ColumnInfo column;
        // Names come from drivers already in the ANSI code page.
        column.name = pavlet::FromWide(pavlet::ToWide(i < pieces.size() ? pieces[i] : std::string()));
        column.type = adVarWChar;
        store->columns.push_back(column);
    }
    for (size_t at = width; at < pieces.size();) {
        Row row(width);
        for (_variant_t& cell : row) {
            if (at >= pieces.size()) {
                cell.vt = VT_NULL;
                continue;
            }
            const std::string& piece = pieces[at++];
            pavlet::WideString wide(piece.size() / 2, 0);
            if (!wide.empty()) std::memcpy(&wide[0], piece.data(), wide.size() * 2);
            cell = _variant_t(_bstr_t(wide));
        }
        store->rows.push_back(store->NewRow(std::move(row)));
    }
    return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] < 0xF0 ? data[0] % 4 : 4) {
            case 0:
            case 1: {
                const auto criteria = ParseCriteria(text, Store(), data[0] % 4 == 0);
                for (const auto& row : Store().rows) criteria->Matches(Store(), *row);
                break;
            }
            case 2:
                ParseSort(text, Store());
                break;
            case 3: {
                const auto rows = ReadRowsetXml(text);
                RoundTrip(*rows);
                break;
            }
            default: {
                const auto store = BuiltStore(text);
                if (!store->columns.empty()) RoundTrip(*store);
                break;
            }
        }
    } catch (const _com_error&) {
        // refused input: the expected outcome for most of it
    }
    return 0;
}
