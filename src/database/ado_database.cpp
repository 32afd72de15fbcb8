// CADODatabase: connection and execution.

#include "pavlet/database/ado_database.h"

#include <cstdarg>

#include "database/provider/connection_string.h"
#include "pavlet/database/ado_command.h"
#include "pavlet/database/ado_recordset.h"

using namespace pavlet::provider;

CADODatabase::CADODatabase() : m_pConnection(new __ADOCONNECTION()) {
    CoInitialize(nullptr);
    *m_pConnection = Connection::Create();
}

CADODatabase::~CADODatabase() {
    try {
        if (IsOpen()) Close();
    } catch (const _com_error&) {
    }
    m_pConnection->Release();
    delete m_pConnection;
    CoUninitialize();
}

void CADODatabase::dump_com_error(const _com_error& error) {
    const CString prefix = CString("Connection String=") + MaskPasswords(m_strConnection.str()).c_str() + "\n";
    m_error.Record("CADODataBase", error, prefix);
}

void CADODatabase::dump_user_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    CString message;
    message.FormatV(format, arguments);
    va_end(arguments);
    m_error.code = pavlet::kAdoUserError;
    m_error.exception = message;
    m_error.text = message;
}

void CADODatabase::dump_rs_error(const CADORecordset* recordset) {
    m_error.code = recordset->GetLastError();
    m_error.exception = recordset->GetLastException();
    m_error.text = recordset->GetLastErrorStr();
}

void CADODatabase::dump_cmd_error(const CADOCommand* command) {
    m_error.code = command->GetLastError();
    m_error.exception = command->GetLastException();
    m_error.text = command->GetLastErrorStr();
}

BOOL CADODatabase::Open(const char* connection, const char* user, const char* password) {
    if (IsOpen()) Close();
    if (connection && *connection) m_strConnection = connection;
    try {
        (*m_pConnection)->PutConnectionTimeout(m_nConnectionTimeout);
        (*m_pConnection)->PutCommandTimeout(m_nCommandTimeout);
        return (*m_pConnection)
                   ->Open(_bstr_t(m_strConnection.GetString()), _bstr_t(user ? user : ""),
                          _bstr_t(password ? password : ""), 0) == S_OK;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADODatabase::IsOpen() {
    if (!*m_pConnection) return FALSE;
    return (*m_pConnection)->GetState() != adStateClosed;
}

void CADODatabase::Close() {
    if (IsOpen()) (*m_pConnection)->Close();
}

BOOL CADODatabase::Execute(const char* statement) {
    m_nRecordsAffected = 0;
    try {
        _variant_t affected;
        (*m_pConnection)->PutCursorLocation(adUseClient);
        (*m_pConnection)->Execute(_bstr_t(statement), &affected, adExecuteNoRecords);
        m_nRecordsAffected = affected.vt == VT_I4 ? affected.lVal : 0;
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

DWORD CADODatabase::GetRecordCount(__ADORECORDSET* recordset) {
    long count = (*recordset)->GetRecordCount();
    if (count == -1) {
        if (!(*recordset)->IsEOF()) (*recordset)->MoveFirst();
        count = 0;
        while (!(*recordset)->IsEOF()) {
            ++count;
            (*recordset)->MoveNext();
        }
        if (count > 0) (*recordset)->MoveFirst();
    }
    return static_cast<DWORD>(count);
}

BOOL CADODatabase::BeginTransaction() {
    try {
        return (*m_pConnection)->BeginTrans() >= 0;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADODatabase::CommitTransaction() {
    try {
        return SUCCEEDED((*m_pConnection)->CommitTrans());
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

BOOL CADODatabase::RollbackTransaction() {
    try {
        return SUCCEEDED((*m_pConnection)->RollbackTrans());
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

void CADODatabase::SetConnectionMode(eAdoConnectModeEnum mode) {
    (*m_pConnection)->PutMode(mode);
}
