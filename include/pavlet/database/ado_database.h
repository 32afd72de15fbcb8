#pragma once

// CADODatabase: one connection to a data source. A host sets a connection string and time-outs, opens it, runs
// statements, brackets work in transactions, and on SQL Server administers jobs and options and runs T-SQL scripts.
// Failures give FALSE (or the operation's own failure value) and are kept in the last-error triple; "guarded"
// operations catch the provider's `_com_error`, the others let it reach the caller. Reports never show a password.

#include "pavlet/database/ado_common.h"

class CADORecordset;
class CADOCommand;

class PAVLET_API CADODatabase {
public:
    // ADO's ConnectModeEnum.
    enum eAdoConnectModeEnum {
        connectModeUnknown = 0,
        connectModeRead = 1,
        connectModeWrite = 2,
        connectModeReadWrite = 3,
        connectModeShareDenyRead = 4,
        connectModeShareDenyWrite = 8,
        connectModeShareExclusive = 0xC,
        connectModeShareDenyNone = 0x10
    };

    // Initialises COM for the calling thread, which then owns the object.
    CADODatabase();
    virtual ~CADODatabase();
    CADODatabase(const CADODatabase&) = delete;
    CADODatabase& operator=(const CADODatabase&) = delete;

    // Closes first when open. An empty connection text keeps the stored string. Guarded.
    BOOL Open(const char* connection = "", const char* user = "", const char* password = "");
    void Close();
    BOOL IsOpen();
    // Runs a statement that returns no rows; the count is kept for GetRecordsAffected. Guarded.
    BOOL Execute(const char* statement);
    int GetRecordsAffected() const { return m_nRecordsAffected; }
    // The recordset's count, counted by walking when the provider reports -1. Unguarded.
    DWORD GetRecordCount(__ADORECORDSET* recordset);
    BOOL BeginTransaction();
    BOOL CommitTransaction();
    BOOL RollbackTransaction();
    void SetConnectionMode(eAdoConnectModeEnum mode);
    void SetConnectionString(const char* connection) { m_strConnection = connection; }
    const char* GetConnectionString() const { return m_strConnection; }
    void SetConnectionTimeout(long seconds) { m_nConnectionTimeout = seconds; }
    void SetCommandTimeout(long seconds) { m_nCommandTimeout = seconds; }
    __ADOCONNECTION* GetActiveConnection() const { return m_pConnection; }

    DWORD GetLastError() const { return m_error.code; }
    const char* GetLastException() const { return m_error.exception; }
    const char* GetLastErrorStr() const { return m_error.text; }

    // SQL Server administration. Caller text reaches statements only as a bracketed name, a quoted literal or a
    // bound parameter.
    BOOL GetSQLServerVersion(long& version);
    BOOL IsSQLServerAgentOn(int& on);
    BOOL IsSQLServerHasAccount(const char* login, int& exists);
    BOOL IsDatabaseExist(const char* database, int& exists);
    BOOL IsStoredProcExist(const char* database, const char* procedure, int& exists);
    BOOL IsTableExist(const char* database, const char* table, int& exists);
    BOOL SetConnectionOption(const char* option, const char* value);
    BOOL SetTableLockOption(const char* database, const char* table, int on);
    BOOL CreateDatabase(const char* database, const char* directory);
    BOOL CreateServerLink(const char* link, const char* dataSource, const char* catalog, const char* remoteUser,
                          const char* remotePassword);
    BOOL IsSQLAgentJobExist(const char* job, int& exists);
    BOOL GetSQLAgentJobId(const char* job, GUID& id);
    BOOL GetSQLAgentJobState(const char* job, long& state);
    BOOL EnumSQLAgentJobState(const char* job, const char* owner, long& state);
    BOOL CreateSQLAgentJob(const char* database, const char* job, const char* description, const char* command,
                           const char* owner);
    BOOL DeleteSQLAgentJob(const char* job);
    BOOL StartSQLAgentJob(const char* job);
    BOOL StopSQLAgentJob(const char* job);
    BOOL ExecuteCmdShell(const char* commandLine);
    BOOL ExecuteCmdShellMkdir(const char* directory);

    // Runs a T-SQL script batch by batch, cut at lines of "go"; the first failing batch stops it.
    BOOL ExecuteScript(const char* script, const char* database);
    // Reads a script file, puts the database name (and the job user name) in for its two placeholders, and runs it.
    BOOL ExecuteSQL(const char* path, const char* database, const char* jobUser);

protected:
    void dump_com_error(const _com_error& error);
    void dump_user_error(const char* format, ...);
    void dump_rs_error(const CADORecordset* recordset);
    void dump_cmd_error(const CADOCommand* command);

private:
    BOOL RunBatches(const CString& script);
    // Runs the command into the rows; a failure is copied from the command or from the recordset.
    BOOL RunQuery(CADOCommand& command, CADORecordset& rows, bool byCommand);
    BOOL HasRows(CADOCommand& command, int& exists, bool byCommand);
    BOOL ObjectExists(const char* database, const char* name, const char* property, int& exists);
    // Visits the rows once, in order, until `matches` takes one; FALSE with the missing-job error otherwise.
    template <typename Matches>
    BOOL FindJob(CADORecordset& rows, const char* job, Matches matches);
    // FindJob over the server's composite list of all jobs.
    template <typename Matches>
    BOOL FindListedJob(const char* job, Matches matches);
    // TRUE when the job is listed; FALSE with the query's error or the missing-job error otherwise.
    BOOL JobMustExist(const char* job);
    BOOL RunProcedure(CADOCommand& command);

    __ADOCONNECTION* m_pConnection;
    CString m_strConnection;
    pavlet::AdoLastError m_error;
    int m_nRecordsAffected = 0;
    long m_nConnectionTimeout = 0;
    long m_nCommandTimeout = 0;
};
