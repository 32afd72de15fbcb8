// CADORecordset: navigation, paging and the edit cycle.

#include <cstring>

#include "pavlet/database/ado_recordset.h"

using namespace pavlet::provider;

BOOL CADORecordset::IsEof() {
    // VARIANT_TRUE is -1 and not 1, so the flag is compared and the result is an ordinary BOOL.
    return (*m_pRecordset)->GetEOF() == VARIANT_TRUE;
}

BOOL CADORecordset::IsBof() {
    return (*m_pRecordset)->GetBOF() == VARIANT_TRUE;
}

void CADORecordset::MoveFirst() {
    // A recordset without fields has no rows to move over and is left alone, with the edit status
    // unchanged. The other moves have no such test and let a _com_error reach the caller.
    if (*m_pRecordset && GetFieldCount() != 0) {
        (*m_pRecordset)->MoveFirst();
        Moved();
    }
}

void CADORecordset::MoveNext() {
    (*m_pRecordset)->MoveNext();
    // Runs after the move succeeded. If the move raises, this line is skipped and both the edit
    // status and the bound members stay as they were.
    Moved();
}

void CADORecordset::MovePrevious() {
    (*m_pRecordset)->MovePrevious();
    Moved();
}

void CADORecordset::MoveLast() {
    (*m_pRecordset)->MoveLast();
    Moved();
}

long CADORecordset::GetAbsolutePage() {
    return (*m_pRecordset)->GetAbsolutePage();
}

void CADORecordset::SetAbsolutePage(int page) {
    (*m_pRecordset)->PutAbsolutePage(page);
    // Setting the page moves the cursor to another row, so it ends the edit and refreshes the
    // bound members just as a move does.
    Moved();
}

long CADORecordset::GetPageCount() {
    return (*m_pRecordset)->GetPageCount();
}

long CADORecordset::GetPageSize() {
    return (*m_pRecordset)->GetPageSize();
}

void CADORecordset::SetPageSize(int size) {
    (*m_pRecordset)->PutPageSize(size);
}

long CADORecordset::GetAbsolutePosition() {
    return (*m_pRecordset)->GetAbsolutePosition();
}

void CADORecordset::SetAbsolutePosition(int position) {
    (*m_pRecordset)->PutAbsolutePosition(position);
    Moved();
}

int CADORecordset::GetLockType() {
    try {
        return static_cast<int>((*m_pRecordset)->GetLockType());
    } catch (const _com_error& error) {
        dump_com_error(error);
        // No exception leaves this getter: -1 tells the caller that the read failed, after the
        // error went to dump_com_error.
        return -1;
    }
}

void CADORecordset::SetLockType(eAdoLockTypeEnum type) {
    (*m_pRecordset)->PutLockType(type);
}

int CADORecordset::GetCursorType() {
    try {
        return static_cast<int>((*m_pRecordset)->GetCursorType());
    } catch (const _com_error& error) {
        dump_com_error(error);
        return -1;
    }
}

void CADORecordset::SetCursorType(eAdoCursorTypeEnum type) {
    (*m_pRecordset)->PutCursorType(type);
}

BOOL CADORecordset::AddNew() {
    // An earlier edit status is dropped before the attempt, so a result other than S_OK leaves
    // kNoEdit behind.
    m_nEditStatus = kNoEdit;
    try {
        if ((*m_pRecordset)->AddNew() != S_OK) return FALSE;
        m_nEditStatus = kAdding;
        return TRUE;
    } catch (const _com_error& error) {
        m_nEditStatus = kAdding;
        dump_com_error(error);
        return FALSE;
    }
}

// Edit has to come second, because MoveFirst passes through Moved(), which would end an edit begun
// before it.
void CADORecordset::MoveFirstAndEdit() {
    MoveFirst();
    Edit();
}

BOOL CADORecordset::Update() {
    // With no edit in progress there is nothing to write, and that counts as success.
    if (m_nEditStatus == kNoEdit) return TRUE;
    BOOL ok = FALSE;
    try {
        ok = (*m_pRecordset)->Update() == S_OK;
    } catch (const _com_error& error) {
        dump_com_error(error);
        ok = FALSE;
    }
    // A failed write is rolled back and its edit ends, so the values have to be set again under a
    // new AddNew or Edit; calling Update a second time returns TRUE without writing.
    if (!ok) (*m_pRecordset)->CancelUpdate();
    m_nEditStatus = kNoEdit;
    return ok;
}

void CADORecordset::CancelUpdate() {
    (*m_pRecordset)->CancelUpdate();
    m_nEditStatus = kNoEdit;
}

BOOL CADORecordset::UpdateBatch(eAdoAffectEnum affect) {
    // The pending changes go also when no edit is in progress: AddNew or Edit followed by Update marks rows pending
    // and ends the edit, so an UpdateBatch that waited for one would drop them and report success.
    BOOL ok = FALSE;
    try {
        ok = (*m_pRecordset)->UpdateBatch(affect) == S_OK;
    } catch (const _com_error& error) {
        dump_com_error(error);
        ok = FALSE;
    }
    // The rows that could not be sent are withdrawn with the same affect value. An error from the
    // withdrawal is reported but not thrown, and the result stays FALSE.
    if (!ok) {
        try {
            (*m_pRecordset)->CancelBatch(affect);
        } catch (const _com_error& error) {
            dump_com_error(error);
        }
    }
    m_nEditStatus = kNoEdit;
    return ok;
}

void CADORecordset::CancelBatch(eAdoAffectEnum affect) {
    (*m_pRecordset)->CancelBatch(affect);
    m_nEditStatus = kNoEdit;
}

// Deletes the current row and then calls Update to complete the deletion. The edit status is
// cleared after both steps gave S_OK; a _com_error from either goes to the caller.
BOOL CADORecordset::Delete() {
    if ((*m_pRecordset)->Delete(adAffectCurrent) != S_OK) return FALSE;
    if ((*m_pRecordset)->Update() != S_OK) return FALSE;
    m_nEditStatus = kNoEdit;
    return TRUE;
}

// A move that went through has saved the edit in progress: the next write needs an edit of its own.
void CADORecordset::Moved() {
    m_nEditStatus = kNoEdit;
    // Bound members are refilled after the status reset, so they follow the cursor on each path
    // that ends in Moved().
    RefreshBinding();
}

// Copies the current row into the host's bound members; past the ends there is nothing to copy.
void CADORecordset::RefreshBinding() {
    // A move may be made with no host bound, and that is not an error: there is just nothing to
    // fill.
    if (!m_pRecBinding || !*m_pRecordset || (*m_pRecordset)->GetState() == adStateClosed) return;
    if ((*m_pRecordset)->IsEOF() || (*m_pRecordset)->IsBOF()) return;
    size_t count = 0;
    const CADORecordBinding::Entry* entries = m_pRecBinding->GetBindingEntries(&count);
    for (size_t i = 0; i < count; ++i) {
        const CADORecordBinding::Entry& entry = entries[i];
        _variant_t value;
        // Ordinals count from 1 and field indexes from 0, so ordinal 1 reads field 0. A field that
        // cannot be read is skipped, and its member and status keep what an earlier row put there.
        if (!GetFieldValue(static_cast<int>(entry.ordinal - 1), value)) continue;
        const bool null = value.vt == VT_NULL || value.vt == VT_EMPTY;
        // The status pointer is optional. 1 marks a null or empty value and 0 a real one; AddNew
        // with a binding reads the same marks.
        if (entry.status) *entry.status = null ? 1 : 0;
        void* target = entry.value;
        switch (entry.type) {
            // The value is fetched again through the overload for the member's type, which needs
            // the target to be exactly the type that entry.type names; the casts from void* check
            // nothing.
            case CADORecordBinding::kInteger:
                GetFieldValue(static_cast<int>(entry.ordinal - 1), *static_cast<long*>(target));
                break;
            case CADORecordBinding::kDouble:
                GetFieldValue(static_cast<int>(entry.ordinal - 1), *static_cast<double*>(target));
                break;
            case CADORecordBinding::kDate:
                GetFieldValue(static_cast<int>(entry.ordinal - 1), *static_cast<COleDateTime*>(target));
                break;
            case CADORecordBinding::kText:
                // The text is copied untrimmed, and entry.size tells the callee how large the
                // host's buffer is.
                GetFieldValueNoTrim(static_cast<int>(entry.ordinal - 1), static_cast<char*>(target),
                                    static_cast<unsigned long>(entry.size));
                break;
        }
    }
}

// Adds a row from the host's bound members, the reverse of RefreshBinding, and writes it at once.
// The binding must be the very object already attached, compared by address; another one gives
// FALSE with nothing added. m_nEditStatus is not touched here.
BOOL CADORecordset::AddNew(CADORecordBinding& binding) {
    if (m_pRecBinding != &binding) return FALSE;
    try {
        if ((*m_pRecordset)->AddNew() != S_OK) return FALSE;
        size_t count = 0;
        const CADORecordBinding::Entry* entries = binding.GetBindingEntries(&count);
        Fields* fields = (*m_pRecordset)->GetFields();
        for (size_t i = 0; i < count; ++i) {
            const CADORecordBinding::Entry& entry = entries[i];
            // A member marked 1 is not written, so its field keeps what the new row started with.
            // Without a status pointer the member is written in any case.
            if (entry.status && *entry.status == 1) continue;
            void* source = entry.value;
            Field* field = fields->GetItem(entry.ordinal - 1);
            switch (entry.type) {
                case CADORecordBinding::kInteger:
                    field->PutValue(_variant_t(*static_cast<long*>(source)));
                    break;
                case CADORecordBinding::kDouble:
                    field->PutValue(_variant_t(*static_cast<double*>(source)));
                    break;
                case CADORecordBinding::kDate:
                    // VT_DATE is named because m_dt is a plain double and would otherwise be
                    // stored as a number.
                    field->PutValue(_variant_t(static_cast<COleDateTime*>(source)->m_dt, VT_DATE));
                    break;
                case CADORecordBinding::kText: {
                    const char* text = static_cast<const char*>(source);
                    // strnlen stops at entry.size, so a full buffer needs no terminator: 10
                    // characters in a 10-byte member give a text of 10.
                    field->PutValue(_variant_t(CString(text, static_cast<int>(strnlen(text, entry.size))).GetString()));
                    break;
                }
            }
        }
        return (*m_pRecordset)->Update() == S_OK;
    } catch (const _com_error& error) {
        // The half-filled row is cancelled first. An error from the cancel is swallowed, so that
        // the one reported is the failure that caused it.
        try {
            (*m_pRecordset)->CancelUpdate();
        } catch (const _com_error&) {
        }
        dump_com_error(error);
        return FALSE;
    }
}
