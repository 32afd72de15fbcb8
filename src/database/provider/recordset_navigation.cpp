// Moving through the rows: positions, pages, bookmarks, Find, Filter and Sort.

#include <algorithm>
#include <cmath>

#include "database/provider/criteria.h"
#include "database/provider/state.h"
#include "pavlet/platform/variant_conversion.h"

namespace pavlet::provider {
namespace {

long Size(const RecordsetState& state) {
    return static_cast<long>(state.view.size());
}

// The position itself; callers have saved an edit in progress first.
void Moved(RecordsetState& state, long position) {
    state.CheckOpen();
    state.onDeletedRow = false;
    state.position = position < -1 ? -1 : position > Size(state) ? Size(state) : position;
}

// A position any distance from the current one, held to the gaps before the first and after the last row without
// overflowing on the way.
long Offset(const RecordsetState& state, long rows) {
    const long position = state.position, size = Size(state);
    if (rows >= 0) return rows >= size - position ? size : position + rows;
    return rows <= -1 - position ? -1 : position + rows;
}

// Where the row with this number stands in the view, or -1. A search continues from the row it found last, so that
// row is tried first; without a sort the view keeps the rows in the order they were numbered, and a binary search
// finds any other. A sorted view is searched row by row.
long IndexOfRow(const RecordsetState& state, long id) {
    const std::vector<StoredRow*>& view = state.view;
    const long position = state.position;
    if (position >= 0 && position < Size(state) && view[static_cast<size_t>(position)]->id == id) return position;
    if (state.sort.empty()) {
        const auto at = std::lower_bound(view.begin(), view.end(), id,
                                         [](const StoredRow* row, long wanted) { return row->id < wanted; });
        if (at != view.end() && (*at)->id == id) return static_cast<long>(at - view.begin());
    }
    for (size_t i = 0; i < view.size(); ++i) {
        if (view[i]->id == id) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace

bool Recordset::IsEOF() const {
    m_state->CheckOpen();
    return m_state->position >= Size(*m_state) || m_state->view.empty();
}

bool Recordset::IsBOF() const {
    m_state->CheckOpen();
    return m_state->position < 0 || m_state->view.empty();
}

long Recordset::GetRecordCount() const {
    m_state->CheckOpen();
    return Size(*m_state);
}

void Recordset::MoveFirst() {
    SaveEditBeforeMove(*this);
    Moved(*m_state, 0);
}

void Recordset::MoveLast() {
    SaveEditBeforeMove(*this);
    Moved(*m_state, Size(*m_state) - 1 < 0 ? 0 : Size(*m_state) - 1);
}

void Recordset::MoveNext() {
    m_state->CheckOpen();
    SaveEditBeforeMove(*this);
    if (m_state->onDeletedRow) return Moved(*m_state, m_state->position);
    if (IsEOF()) RaiseNoCurrentRecord();
    Moved(*m_state, m_state->position + 1);
}

void Recordset::MovePrevious() {
    m_state->CheckOpen();
    SaveEditBeforeMove(*this);
    if (IsBOF() && !m_state->onDeletedRow) RaiseNoCurrentRecord();
    Moved(*m_state, m_state->position - 1);
}

void Recordset::Move(long rows) {
    m_state->CheckOpen();
    SaveEditBeforeMove(*this);
    Moved(*m_state, Offset(*m_state, rows));
}

long Recordset::GetAbsolutePosition() const {
    m_state->CheckOpen();
    if (m_state->view.empty()) return adPosUnknown;
    if (m_state->position < 0) return adPosBOF;
    if (m_state->position >= Size(*m_state)) return adPosEOF;
    return m_state->position + 1;
}

void Recordset::PutAbsolutePosition(long position) {
    m_state->CheckOpen();
    if (position < 1 || position > Size(*m_state)) Raise(kErrInvalidArgument, "The position is out of range.");
    SaveEditBeforeMove(*this);
    Moved(*m_state, position - 1);
}

long Recordset::GetPageSize() const {
    return m_state->pageSize;
}

void Recordset::PutPageSize(long size) {
    if (size < 1) Raise(kErrInvalidArgument, "The page size must be at least 1.");
    m_state->pageSize = size;
}

long Recordset::GetPageCount() const {
    m_state->CheckOpen();
    const long size = Size(*m_state);
    return size / m_state->pageSize + (size % m_state->pageSize ? 1 : 0);
}

long Recordset::GetAbsolutePage() const {
    const long position = GetAbsolutePosition();
    return position < 1 ? position : (position - 1) / m_state->pageSize + 1;
}

void Recordset::PutAbsolutePage(long page) {
    m_state->CheckOpen();
    if (page < 1 || page > GetPageCount()) Raise(kErrInvalidArgument, "The page is out of range.");
    SaveEditBeforeMove(*this);
    Moved(*m_state, (page - 1) * m_state->pageSize);  // within the rows: the page exists
}

_variant_t Recordset::GetBookmark() const {
    return _variant_t(static_cast<double>(m_state->Current().id));
}

void Recordset::PutBookmark(const _variant_t& bookmark) {
    m_state->CheckOpen();
    _variant_t number;
    // Bookmarks are row numbers from 1; anything else, a NaN or a number beyond them included, finds no row.
    if (FAILED(ConvertVariant(&number, bookmark, VT_R8)) || !(number.dblVal >= 1 && number.dblVal <= 2147483647.0)) {
        Raise(kErrInvalidArgument, "The bookmark is invalid.");
    }
    const long found = IndexOfRow(*m_state, static_cast<long>(number.dblVal));
    if (found < 0) Raise(kErrInvalidArgument, "The bookmark is invalid.");
    SaveEditBeforeMove(*this);
    Moved(*m_state, found);
}

void Recordset::Find(const _bstr_t& criteria, long skip, long direction, const _variant_t& start) {
    m_state->CheckOpen();
    const std::unique_ptr<Criteria> test = ParseCriteria(static_cast<const char*>(criteria), *m_state->store, true);
    SaveEditBeforeMove(*this);
    long at = m_state->position;
    const bool fromBookmark =
        start.vt != VT_EMPTY && !(start.vt == VT_BSTR && SysStringLen(start.bstrVal) == 0) && start.vt != VT_ERROR;
    if (fromBookmark) PutBookmark(start);
    at = m_state->position;
    const long step = direction == adSearchBackward ? -1 : 1;
    if (at < 0 && step > 0) at = 0;  // a forward search from before the first row starts with it
    for (at += step * skip; at >= 0 && at < Size(*m_state); at += step) {
        const StoredRow& row = *m_state->view[static_cast<size_t>(at)];
        if (row.status != StoredRow::kDeleted && test->Matches(*m_state->store, row)) return Moved(*m_state, at);
    }
    Moved(*m_state, step > 0 ? Size(*m_state) : -1);
}

void Recordset::PutFilter(const _variant_t& filter) {
    m_state->CheckOpen();
    std::string text;
    if (filter.vt == VT_BSTR) {
        text = static_cast<const char*>(_bstr_t(filter.bstrVal, true));
    } else if (!(filter.vt == VT_EMPTY || filter.vt == VT_NULL || (filter.vt == VT_I4 && filter.lVal == 0) ||
                 (filter.vt == VT_I2 && filter.iVal == 0))) {
        Raise(kErrInvalidArgument, "Only criteria texts can filter the rows.");
    }
    std::shared_ptr<Criteria> parsed;
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
        parsed = ParseCriteria(text, *m_state->store, false);  // a bad filter raises and changes nothing
    }
    SaveEditBeforeMove(*this);
    m_state->filter = std::move(parsed);
    m_state->filterText = text;
    m_state->RebuildView();
    m_state->position = 0;
    m_state->onDeletedRow = false;
}

_variant_t Recordset::GetFilter() const {
    return _variant_t(m_state->filterText.c_str());
}

void Recordset::PutSort(const _bstr_t& sort) {
    m_state->CheckOpen();
    const std::string text = static_cast<const char*>(sort);
    std::vector<SortKey> keys = ParseSort(text, *m_state->store);
    SaveEditBeforeMove(*this);
    m_state->sort = std::move(keys);
    m_state->sortText = text;
    m_state->RebuildView();
    m_state->position = 0;
    m_state->onDeletedRow = false;
}

_bstr_t Recordset::GetSort() const {
    return _bstr_t(m_state->sortText.c_str());
}

}  // namespace pavlet::provider
