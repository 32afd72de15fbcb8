// Adding, changing and deleting rows, singly or in batches.

#include <algorithm>

#include "database/provider/state.h"
#include "database/provider/statements.h"

namespace pavlet::provider {
namespace {

void CheckUpdatable(const RecordsetState& state) {
    state.CheckOpen();
    if (state.lockType == adLockReadOnly) {
        Raise(kErrFeatureNotAvailable,
              "Current Recordset does not support updating. This may be a limitation of the provider, or of the "
              "selected locktype.");
    }
}

// The row leaves the recordset. It stays among the shared rows, marked deleted, because a clone may still show it:
// there it is a row without values, and the next rebuild of the clone's view drops it.
void RemoveRow(RecordsetState& state, StoredRow* row) {
    row->status = StoredRow::kDeleted;
    row->pending = false;
    auto& view = state.view;
    const auto found = std::find(view.begin(), view.end(), row);
    if (found == view.end()) return;
    const long index = static_cast<long>(found - view.begin());
    view.erase(found);
    if (state.position > index) --state.position;
}

void MarkChanged(StoredRow& row) {
    if (row.status == StoredRow::kUnchanged) row.status = StoredRow::kModified;
}

// The row that the edit in progress belongs to, wherever the position is.
StoredRow& EditedRow(const RecordsetState& state) {
    return state.editRow ? *state.editRow : state.Current();
}

// The row that a batch call for the current row acts on: the row shown, or the one just deleted, whose gap is
// current until the next move.
StoredRow* CurrentOfBatch(const RecordsetState& state) {
    if (state.onDeletedRow) return state.deletedRow;
    return state.HasCurrent() ? state.view[static_cast<size_t>(state.position)] : nullptr;
}

void EndEdit(RecordsetState& state) {
    state.edit = RecordsetState::Edit::kNone;
    state.editRow = nullptr;
}

}  // namespace

void SaveEditBeforeMove(Recordset& recordset) {
    if (recordset.State().edit != RecordsetState::Edit::kNone) recordset.Update();
}

HRESULT Recordset::AddNew(const _variant_t& fields, const _variant_t& values) {
    CheckUpdatable(*m_state);
    if (m_state->edit != RecordsetState::Edit::kNone) Update();
    Row empty(m_state->store->columns.size());
    for (_variant_t& cell : empty) cell.vt = VT_NULL;
    std::shared_ptr<StoredRow> row = m_state->store->NewRow(std::move(empty));
    row->status = StoredRow::kNew;
    m_state->backup.clear();
    m_state->backupPosition = m_state->position;
    m_state->store->rows.push_back(row);
    m_state->view.push_back(row.get());
    m_state->position = static_cast<long>(m_state->view.size()) - 1;
    m_state->onDeletedRow = false;
    m_state->edit = RecordsetState::Edit::kAdd;
    m_state->editRow = row.get();
    if (fields.vt != VT_EMPTY && fields.vt != VT_ERROR) {
        GetFields()->GetItem(fields)->PutValue(values);
        return Update();
    }
    return S_OK;
}

HRESULT Recordset::Update(const _variant_t& fields, const _variant_t& values) {
    m_state->CheckOpen();
    if (fields.vt != VT_EMPTY && fields.vt != VT_ERROR) GetFields()->GetItem(fields)->PutValue(values);
    if (m_state->edit == RecordsetState::Edit::kNone) return S_OK;
    StoredRow& row = EditedRow(*m_state);
    if (m_state->lockType == adLockBatchOptimistic) {
        MarkChanged(row);
        row.pending = true;
        EndEdit(*m_state);
        return S_OK;
    }
    const StoredRow::Status before = row.status;
    MarkChanged(row);
    try {
        WriteRows(*m_state->store, {&row});
    } catch (const _com_error&) {
        row.status = before;  // still in its edit, as the caller left it
        throw;
    }
    EndEdit(*m_state);
    return S_OK;
}

void Recordset::CancelUpdate() {
    m_state->CheckOpen();
    if (m_state->edit == RecordsetState::Edit::kAdd) {
        RemoveRow(*m_state, &EditedRow(*m_state));
        m_state->position = std::min<long>(m_state->backupPosition, static_cast<long>(m_state->view.size()));
    } else if (m_state->edit == RecordsetState::Edit::kChange) {
        StoredRow& row = EditedRow(*m_state);
        row.values = m_state->backup;
        if (!row.pending) row.Settled();  // back to what the source holds
    }
    EndEdit(*m_state);
}

HRESULT Recordset::UpdateBatch(long affect) {
    CheckUpdatable(*m_state);
    if (m_state->edit != RecordsetState::Edit::kNone) Update();
    const StoredRow* current = CurrentOfBatch(*m_state);
    std::vector<StoredRow*> rows;
    for (const auto& row : m_state->store->rows) {
        if (!row->pending) continue;
        if (affect == adAffectCurrent && row.get() != current) continue;
        rows.push_back(row.get());
    }
    WriteRows(*m_state->store, rows);
    for (StoredRow* row : rows) {
        if (row->status == StoredRow::kDeleted) RemoveRow(*m_state, row);
    }
    return S_OK;
}

void Recordset::CancelBatch(long affect) {
    m_state->CheckOpen();
    if (m_state->edit != RecordsetState::Edit::kNone) CancelUpdate();
    // For the current row only, the other rows keep their pending changes.
    StoredRow* const current = affect == adAffectCurrent ? CurrentOfBatch(*m_state) : nullptr;
    if (affect == adAffectCurrent && !current) return;
    std::vector<StoredRow*> added;
    for (const auto& row : m_state->store->rows) {
        if (!row->pending || (current && row.get() != current)) continue;
        if (row->status == StoredRow::kNew) {
            added.push_back(row.get());
            continue;
        }
        if (!row->original.empty()) row->values = std::move(row->original);
        row->Settled();
        row->status = StoredRow::kUnchanged;
        row->pending = false;
    }
    for (StoredRow* row : added) RemoveRow(*m_state, row);
    const bool restored = current && m_state->onDeletedRow;
    m_state->RebuildView();
    if (!restored) return;
    // A deletion undone brings its row back as the current one.
    const auto at = std::find(m_state->view.begin(), m_state->view.end(), current);
    if (at != m_state->view.end()) m_state->position = static_cast<long>(at - m_state->view.begin());
}

HRESULT Recordset::Delete(long affect) {
    CheckUpdatable(*m_state);
    if (affect != adAffectCurrent) Raise(kErrInvalidArgument, "Only the current row can be deleted.");
    if (m_state->edit == RecordsetState::Edit::kAdd) {
        // The new row was never sent: deleting it drops it and nothing else, and leaves a gap where it stood.
        RemoveRow(*m_state, &EditedRow(*m_state));
        EndEdit(*m_state);
        m_state->onDeletedRow = true;
        m_state->deletedRow = nullptr;  // nothing of it waits for the batch
        return S_OK;
    }
    if (m_state->edit != RecordsetState::Edit::kNone) CancelUpdate();
    StoredRow& row = m_state->Current();
    if (m_state->lockType == adLockBatchOptimistic) {
        if (row.status == StoredRow::kNew) {
            RemoveRow(*m_state, &row);
        } else {
            row.status = StoredRow::kDeleted;
            row.pending = true;
            m_state->view.erase(m_state->view.begin() + m_state->position);
        }
    } else {
        const StoredRow::Status before = row.status;
        row.status = StoredRow::kDeleted;
        try {
            WriteRows(*m_state->store, {&row});
        } catch (const _com_error&) {
            row.status = before;
            throw;
        }
        RemoveRow(*m_state, &row);
    }
    // The deleted row stays current, as a gap: the next move forward lands on the row after it.
    m_state->onDeletedRow = true;
    m_state->deletedRow = &row;
    return S_OK;
}

}  // namespace pavlet::provider
