// CADORecordset: construction, opening, state and counts.

#include "pavlet/database/ado_recordset.h"

#include <cstring>

#include "pavlet/database/ado_command.h"
#include "pavlet/database/ado_database.h"
#include "pavlet/platform/encoding.h"

using namespace pavlet::provider;

CADORecordset::CADORecordset()
    : m_pRecordset(new __ADORECORDSET(Recordset::Create())),
      m_pCommand(new __ADOCOMMAND(Command::Create())),
      m_pConnection(new __ADOCONNECTION()) {}

CADORecordset::CADORecordset(CADODatabase* database) : CADORecordset() {
    *m_pConnection = *database->GetActiveConnection();
}

CADORecordset::CADORecordset(__ADORECORDSET* recordset)
    : m_pRecordset(new __ADORECORDSET(*recordset)),
      m_pCommand(new __ADOCOMMAND()),
      m_pConnection(new __ADOCONNECTION()) {}

CADORecordset::~CADORecordset() {
    try {
        Close();
    } catch (const _com_error&) {
    }
    m_pRecordset->Release();
    m_pCommand->Release();
    m_pConnection->Release();
    delete m_pRecordset;
    delete m_pCommand;
    delete m_pConnection;
}

void CADORecordset::dump_com_error(const _com_error& error) {
    m_error.Record("CADORecordset", error, CString("Query=") + m_strQuery + "\n");
}

BOOL CADORecordset::Open(__ADOCONNECTION* connection, const char* query, eAdoOpenEnum option, eAdoLockTypeEnum lockType,
                         eAdoCursorTypeEnum cursorType) {
    try {
        if (IsOpen()) Close();
        m_pRecordset->Release();
        *m_pRecordset = Recordset::Create();
        if (query && *query) m_strQuery = query;
        m_strQuery.TrimLeft();
        if (!connection || !*connection) m_pConnection->Release();
        (*m_pRecordset)->PutCursorType(adOpenStatic);
        (*m_pRecordset)->PutCursorLocation(adUseClient);
        // An unknown option fails only now, after the query and the fresh recordset are in place.
        if (option > openStoredProc || option < openUnknown) return FALSE;
        const _variant_t source(m_strQuery.GetString());
        const Ref<Connection> active = connection ? *connection : Ref<Connection>();
        if (option == openStoredProc) {
            m_nRecordsAffected = 0;
            (*m_pCommand)->PutActiveConnection(active);
            (*m_pCommand)->PutCommandText(_bstr_t(m_strQuery.GetString()));
            (*m_pCommand)->PutCommandType(adCmdStoredProc);
            (*m_pConnection)->PutCursorLocation(adUseClient);
            _variant_t affected;
            *m_pRecordset = (*m_pCommand)->Execute(&affected, nullptr, adCmdText);
            m_nRecordsAffected = affected.vt == VT_I4 ? affected.lVal : 0;
            return TRUE;
        }
        if (!active) _com_issue_error(E_POINTER);
        const bool table = option == openTable;
        const long lock = lockType == lockUnspecified ? lockOptimistic : lockType;
        const long cursor = cursorType == openUnspecified ? (table ? openKeyset : openStatic) : cursorType;
        (*m_pRecordset)->Open(source, active, cursor, lock, table ? adCmdTable : adCmdUnknown);
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADORecordset::Open(const char* query, eAdoOpenEnum option, eAdoLockTypeEnum lockType,
                         eAdoCursorTypeEnum cursorType) {
    return Open(m_pConnection, query, option, lockType, cursorType);
}

BOOL CADORecordset::OpenSchema(eAdoSchemaEnum schema, const char* schemaId) {
    try {
        if (IsOpen()) Close();
        const _variant_t id =
            schemaId && *schemaId ? _variant_t(schemaId) : _variant_t(static_cast<int>(DISP_E_PARAMNOTFOUND), VT_ERROR);
        *m_pRecordset =
            (*m_pConnection)->OpenSchema(schema, _variant_t(static_cast<int>(DISP_E_PARAMNOTFOUND), VT_ERROR), id);
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADORecordset::Execute(CADOCommand* command) {
    try {
        if (IsOpen()) Close();
        m_nRecordsAffected = 0;
        (*m_pConnection)->PutCursorLocation(adUseClient);
        _variant_t affected;
        *m_pRecordset = (*command->GetCommand())->Execute(&affected, nullptr, command->GetType());
        while (*m_pRecordset && GetFieldCount() <= 0) NextRecordset();
        m_nRecordsAffected = affected.vt == VT_I4 ? affected.lVal : 0;
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        command->SetLastErrorStr(m_error.text);
        return FALSE;
    } catch (...) {
        m_error.text = PAV_TEXT("未知异常。");
        command->SetLastErrorStr(m_error.text);
        return FALSE;
    }
}

BOOL CADORecordset::Requery() {
    try {
        if (IsOpen()) {
            (*m_pRecordset)->Requery(adExecuteRecord);
            Moved();
        }
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADORecordset::Clone(CADORecordset& target) {
    try {
        *target.m_pRecordset = (*m_pRecordset)->Clone(adLockUnspecified);
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

void CADORecordset::Close() {
    if (!IsOpen()) return;
    if (m_nEditStatus != kNoEdit) CancelUpdate();
    (*m_pRecordset)->PutSort("");
    (*m_pRecordset)->Close();
}

__ADORECORDSET* CADORecordset::NextRecordset() {
    if (!*m_pRecordset) return nullptr;
    *m_pRecordset = (*m_pRecordset)->NextRecordset(nullptr);
    return m_pRecordset;
}

BOOL CADORecordset::IsConnectionOpen() {
    if (!*m_pConnection) return FALSE;
    return (*m_pConnection)->GetState() != adStateClosed;
}

BOOL CADORecordset::IsOpen() {
    return *m_pRecordset && IsConnectionOpen() && (*m_pRecordset)->GetState() != adStateClosed;
}

long CADORecordset::GetFieldCount() {
    return (*m_pRecordset)->GetFields()->GetCount();
}

unsigned long CADORecordset::GetRecordCount() {
    if (!*m_pRecordset || GetFieldCount() <= 0) return 0;
    long count = (*m_pRecordset)->GetRecordCount();
    if (count != -1) return static_cast<unsigned long>(count);
    count = 0;
    if (!(*m_pRecordset)->IsEOF()) (*m_pRecordset)->MoveFirst();
    while (!(*m_pRecordset)->IsEOF()) {
        ++count;
        (*m_pRecordset)->MoveNext();
    }
    if (count > 0) (*m_pRecordset)->MoveFirst();
    return static_cast<unsigned long>(count);
}

BOOL CADORecordset::ReadInfo(Field* field, tagADOFIELDINFO* info) {
    std::memset(info, 0, sizeof *info);
    std::strncpy(info->m_strName, field->Name().c_str(), sizeof info->m_strName - 1);
    info->m_lDefinedSize = field->GetDefinedSize();
    info->m_nType = field->GetType();
    info->m_lAttributes = field->GetAttributes();
    if (!IsEof()) info->m_lSize = field->GetActualSize();
    return TRUE;
}

BOOL CADORecordset::GetFieldInfo(const char* name, tagADOFIELDINFO* info) {
    return ReadInfo(FieldOf(name), info);
}

BOOL CADORecordset::GetFieldInfo(int position, tagADOFIELDINFO* info) {
    return ReadInfo(FieldOf(position), info);
}

BOOL CADORecordset::RecordBinding(CADORecordBinding& binding) {
    if (!*m_pRecordset) _com_issue_error(E_POINTER);
    m_pRecBinding = &binding;
    RefreshBinding();
    return TRUE;
}

Field* CADORecordset::FieldOf(const char* name) {
    return (*m_pRecordset)->GetFields()->GetItem(name ? name : "");
}

Field* CADORecordset::FieldOf(int position) {
    return (*m_pRecordset)->GetFields()->GetItem(static_cast<long>(static_cast<short>(position)));
}
