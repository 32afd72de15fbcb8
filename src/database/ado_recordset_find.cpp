// CADORecordset: Find, bookmarks, Filter, Sort, XML persistence and GetString.

#include "pavlet/database/ado_recordset.h"

using namespace pavlet::provider;

// Criteria and direction are stored before anything can fail, because FindNext repeats them. A
// direction other than the two known ones is stored as searchForward and gives FALSE without a
// search.
BOOL CADORecordset::Find(const char* criteria, eAdoSearchEnum direction) {
    m_strFind = criteria;
    m_nSearchDirection = direction;
    if (direction != searchForward && direction != searchBackward) {
        m_nSearchDirection = searchForward;
        return FALSE;
    }
    (*m_pRecordset)->Find(_bstr_t(m_strFind.GetString()), 0, direction, _variant_t(""));
    Moved();
    // A search without a match runs off the end it was heading for, so EOF is tested going forward
    // and BOF going backward. Returning here keeps m_varBookFind at the last match, since there is
    // no current row to bookmark.
    if (direction == searchForward ? IsEof() : IsBof()) return FALSE;
    m_varBookFind = (*m_pRecordset)->GetBookmark();
    return TRUE;
}

BOOL CADORecordset::FindFirst(const char* criteria) {
    (*m_pRecordset)->MoveFirst();
    // Find passes 0 rows to skip, so the first row can itself be the match.
    return Find(criteria, searchForward);
}

BOOL CADORecordset::FindNext() {
    // The stored direction is mapped to ADO's own constant; anything but searchForward goes
    // backward.
    const long direction = m_nSearchDirection == searchForward ? adSearchForward : adSearchBackward;
    (*m_pRecordset)->Find(_bstr_t(m_strFind.GetString()), 1, direction, m_varBookFind);
    Moved();
    if (direction == adSearchForward ? IsEof() : IsBof()) return FALSE;
    // The new match becomes the start of the next call, which skips 1 row from it. After a match
    // on row 5, a forward search goes on at row 6 and does not find row 5 again.
    m_varBookFind = (*m_pRecordset)->GetBookmark();
    return TRUE;
}

void CADORecordset::GetBookmark() {
    // Clearing first means that a read that raises leaves VT_EMPTY, which SetBookmark answers with
    // FALSE instead of going back to an older row.
    m_varBookmark.Clear();
    m_varBookmark = (*m_pRecordset)->GetBookmark();
}

BOOL CADORecordset::SetBookmark() {
    if (m_varBookmark.vt == VT_EMPTY) return FALSE;
    (*m_pRecordset)->PutBookmark(m_varBookmark);
    Moved();
    return TRUE;
}

BOOL CADORecordset::SetFilter(const char* filter) {
    try {
        (*m_pRecordset)->PutFilter(_variant_t(filter ? filter : ""));
        // Reached after the filter was accepted, so a refused filter leaves the edit status as it
        // was.
        Moved();
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADORecordset::SetSort(const char* sort) {
    try {
        (*m_pRecordset)->PutSort(_bstr_t(sort ? sort : ""));
        Moved();
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADORecordset::OpenXML(const char* path) {
    try {
        // The open recordset is closed before the new file is tried, so a failed open does not
        // bring the old rows back.
        if (IsOpen()) Close();
        return (*m_pRecordset)
                   ->Open(_variant_t(path ? path : ""), Ref<Connection>(), adOpenForwardOnly, adLockOptimistic,
                          adCmdFile) == S_OK;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADORecordset::SaveAsXML(const char* path) {
    try {
        return (*m_pRecordset)->Save(_variant_t(path ? path : ""), adPersistXML) == S_OK;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

void CADORecordset::GetString(CString& out, const char* columnDelimiter, const char* rowDelimiter, const char* nullText,
                              long rows) {
    // A null or empty delimiter selects the default, a tab between columns and a carriage return
    // between rows.
    const char* column = columnDelimiter && *columnDelimiter ? columnDelimiter : "\t";
    const char* row = rowDelimiter && *rowDelimiter ? rowDelimiter : "\r";
    if (rows == 0) rows = static_cast<long>(GetRecordCount());
    // A null text that the caller gives replaces null values; without one they stay empty.
    const _bstr_t text =
        (*m_pRecordset)
            ->GetString(adClipString, rows, _bstr_t(column), _bstr_t(row), _bstr_t(nullText ? nullText : ""));
    out = static_cast<const char*>(text);
    // The status is reset directly and not through Moved(), so the host's bound members keep their
    // values.
    m_nEditStatus = kNoEdit;
}
