// The recordset's rows, view and position.

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "database/provider/criteria.h"
#include "database/provider/state.h"
#include "platform/ascii_case.h"

namespace pavlet::provider {

void RaiseClosed() {
    Raise(kErrObjectClosed, "Operation is not allowed when the object is closed.");
}

void RaiseNoCurrentRecord() {
    Raise(kErrNoCurrentRecord,
          "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current "
          "record.");
}

void RaiseItemNotFound() {
    Raise(kErrItemNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

std::shared_ptr<StoredRow> RowStore::NewRow(Row values) {
    constexpr size_t kBlockRows = 256;
    if (!m_block || m_blockUsed == m_block->size()) {
        m_block = std::make_shared<std::vector<StoredRow>>(kBlockRows);
        m_blockUsed = 0;
    }
    StoredRow& row = (*m_block)[m_blockUsed++];
    row.values = std::move(values);
    row.id = nextId++;
    return std::shared_ptr<StoredRow>(m_block, &row);
}

RecordsetState::RecordsetState() : fields(std::make_unique<Fields>(this)) {}
RecordsetState::~RecordsetState() = default;

void RecordsetState::Attach(std::shared_ptr<RowStore> rows) {
    store = std::move(rows);
    fieldObjects.clear();
    for (size_t i = 0; i < store->columns.size(); ++i) fieldObjects.push_back(std::make_unique<Field>(this, i));
    shadowed.assign(store->columns.size(), false);
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < store->columns.size(); ++i) {
        std::string folded = store->columns[i].name;
        for (char& c : folded) c = AsciiLower(c);
        shadowed[i] = !seen.insert(std::move(folded)).second;
    }
    lookupHint = 0;
    filterText.clear();
    filter.reset();
    sortText.clear();
    sort.clear();
    edit = Edit::kNone;
    editRow = nullptr;
    open = true;
    RebuildView();
    position = 0;
}

void RecordsetState::Reset() {
    open = false;
    store.reset();
    view.clear();
    fieldObjects.clear();
    following.clear();
    source.clear();
    filterText.clear();
    filter.reset();
    sortText.clear();
    sort.clear();
    edit = Edit::kNone;
    editRow = nullptr;
    position = 0;
    onDeletedRow = false;
    // Rows read again are numbered from 1 again: a piece read or appended before belongs to none of them.
    chunkRow = 0;
    chunkColumn = 0;
    chunkOffset = 0;
    appendCarry = ChunkCarry();
}

void RecordsetState::RebuildView() {
    const long currentId = HasCurrent() ? view[static_cast<size_t>(position)]->id : 0;
    view.clear();
    view.reserve(store->rows.size());
    for (const auto& row : store->rows) {
        if (row->status == StoredRow::kDeleted) continue;
        if (filter && !filter->Matches(*store, *row)) continue;
        view.push_back(row.get());
    }
    if (!sort.empty()) SortView();
    // The new position is a row of the view (or the end), never the gap that a deleted row left.
    onDeletedRow = false;
    position = 0;
    for (size_t i = 0; i < view.size() && currentId; ++i) {
        if (view[i]->id == currentId) position = static_cast<long>(i);
    }
}

// The keys are copied side by side first (shallow copies: the rows keep owning any text), so that the n log n
// comparisons read memory in order instead of chasing every row.
void RecordsetState::SortView() {
    const size_t width = sort.size();
    std::vector<VARIANT> keys(view.size() * width);
    for (size_t i = 0; i < view.size(); ++i) {
        for (size_t k = 0; k < width; ++k) {
            std::memcpy(static_cast<void*>(&keys[i * width + k]), &view[i]->values[sort[k].column], sizeof(VARIANT));
        }
    }
    std::vector<size_t> order(view.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < width; ++k) {
            const int result = CompareValues(keys[a * width + k], keys[b * width + k]);
            if (result != 0) return sort[k].descending ? result > 0 : result < 0;
        }
        return false;
    });
    std::vector<StoredRow*> sorted(view.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = view[order[i]];
    view.swap(sorted);
}

void RecordsetState::CheckOpen() const {
    if (!open) RaiseClosed();
}

StoredRow& RecordsetState::Current() const {
    CheckOpen();
    if (!HasCurrent()) RaiseNoCurrentRecord();
    return *view[static_cast<size_t>(position)];
}

size_t RecordsetState::ColumnOf(const char* name) const {
    CheckOpen();
    const std::string_view wanted(name ? name : "");
    const size_t count = store->columns.size();
    // Hosts read the fields of a row in the same order row after row, so the search starts after the field found
    // last. A name that an earlier column already has is never the answer: the first of a name is.
    for (size_t step = 0; name && step < count; ++step) {
        const size_t i = (lookupHint + step) % count;
        if (!shadowed[i] && EqualNoCase(store->columns[i].name, wanted)) {
            lookupHint = i + 1;
            return i;
        }
    }
    RaiseItemNotFound();
}

}  // namespace pavlet::provider
