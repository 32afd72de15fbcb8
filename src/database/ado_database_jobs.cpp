// CADODatabase: job-agent jobs.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/admin_text.h"
#include "pavlet/database/ado_command.h"
#include "pavlet/database/ado_database.h"
#include "pavlet/database/ado_recordset.h"
#include "pavlet/platform/encoding.h"

using pavlet::admin::Literal;

namespace {

const char* MissingJob() {
    return PAV_TEXT("作业(%s)不存在");
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", with or without the braces.
bool ParseGuid(const char* text, GUID* id) {
    unsigned long data1;
    unsigned int data2, data3, bytes[8];
    const char* start = text[0] == '{' ? text + 1 : text;
    if (std::sscanf(start, "%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &data1, &data2, &data3, &bytes[0], &bytes[1],
                    &bytes[2], &bytes[3], &bytes[4], &bytes[5], &bytes[6], &bytes[7]) != 11) {
        return false;
    }
    id->Data1 = static_cast<DWORD>(data1);
    id->Data2 = static_cast<WORD>(data2);
    id->Data3 = static_cast<WORD>(data3);
    for (int i = 0; i < 8; ++i) id->Data4[i] = static_cast<BYTE>(bytes[i]);
    return true;
}

}  // namespace

BOOL CADODatabase::RunProcedure(CADOCommand& command) {
    CADORecordset rows(this);
    return RunQuery(command, rows, false);
}

template <typename Matches>
BOOL CADODatabase::FindJob(CADORecordset& rows, const char* job, Matches matches) {
    const unsigned long count = rows.GetRecordCount();
    rows.MoveFirst();
    for (unsigned long i = 0; i < count; ++i) {
        if (matches(rows)) return TRUE;
        if (i + 1 < count) rows.MoveNext();
    }
    dump_user_error(MissingJob(), job);
    return FALSE;
}

BOOL CADODatabase::IsSQLAgentJobExist(const char* job, int& exists) {
    CADOCommand command(this, "select job_id from msdb.dbo.sysjobs where name = ?", CADOCommand::typeCmdText);
    command.AddInputParameter("name", job);
    return HasRows(command, exists, true);
}

template <typename Matches>
BOOL CADODatabase::FindListedJob(const char* job, Matches matches) {
    CADOCommand command(this, "exec msdb..sp_get_composite_job_info", CADOCommand::typeCmdText);
    CADORecordset rows(this);
    if (!RunQuery(command, rows, true)) return FALSE;
    return FindJob(rows, job, matches);
}

BOOL CADODatabase::JobMustExist(const char* job) {
    int exists = 0;
    if (!IsSQLAgentJobExist(job, exists)) return FALSE;
    if (!exists) {
        dump_user_error(MissingJob(), job);
        return FALSE;
    }
    return TRUE;
}

BOOL CADODatabase::GetSQLAgentJobId(const char* job, GUID& id) {
    return FindListedJob(job, [&](CADORecordset& row) {
        CString name;
        _variant_t value;
        row.GetFieldValue("name", name);
        row.GetFieldValue("job_id", value);
        if (name.CompareNoCase(job) != 0 || value.vt != VT_BSTR) return false;
        return ParseGuid(CString(value.bstrVal), &id);
    });
}

BOOL CADODatabase::GetSQLAgentJobState(const char* job, long& state) {
    return FindListedJob(job, [&](CADORecordset& row) {
        CString name, status;
        row.GetFieldValue("name", name);
        if (name.CompareNoCase(job) != 0) return false;
        row.GetFieldValue("current_execution_status", status);
        state = std::atol(status);
        return true;
    });
}

BOOL CADODatabase::EnumSQLAgentJobState(const char* job, const char* owner, long& state) {
    GUID id{};
    if (!GetSQLAgentJobId(job, id)) return FALSE;
    CADOCommand command(this, "master.dbo.xp_sqlagent_enum_jobs", CADOCommand::typeCmdStoredProc);
    command.SetNamedParameters(TRUE);
    command.AddInputParameter("@is_sysadmin", 1);
    command.AddInputParameter("@job_owner_name", owner);
    CADORecordset rows(this);
    if (!RunQuery(command, rows, true)) return FALSE;
    return FindJob(rows, job, [&](CADORecordset& row) {
        CByteArray bytes;
        row.GetFieldValue("Job ID", bytes);
        if (bytes.GetSize() < 16 || std::memcmp(bytes.GetData(), &id, 16) != 0) return false;
        CString text;
        row.GetFieldValue("State", text);
        state = std::atol(text);
        return true;
    });
}

BOOL CADODatabase::CreateSQLAgentJob(const char* database, const char* job, const char* description,
                                     const char* command, const char* owner) {
    if (!DeleteSQLAgentJob(job)) return FALSE;
    if (!BeginTransaction()) return FALSE;
    CADOCommand addJob(this, "msdb.dbo.sp_add_job", CADOCommand::typeCmdStoredProc);
    addJob.SetNamedParameters(TRUE);
    addJob.AddInputParameter("@job_name", job);
    addJob.AddInputParameter("@enabled", 1);
    addJob.AddInputParameter("@description", description);
    addJob.AddInputParameter("@category_name", "Database Maintenance");
    addJob.AddInputParameter("@owner_login_name", owner);
    addJob.AddInputParameter("@notify_level_eventlog", 2);
    addJob.AddInputParameter("@notify_level_email", 0);
    addJob.AddInputParameter("@notify_level_netsend", 0);
    addJob.AddInputParameter("@notify_level_page", 0);
    addJob.AddInputParameter("@notify_email_operator_name", "");
    addJob.AddInputParameter("@notify_netsend_operator_name", "");
    addJob.AddInputParameter("@notify_page_operator_name", "");
    addJob.AddInputParameter("@delete_level", 0);
    CADOOutputParameter jobId(&addJob, "@job_id", CADOCommand::adBinary, 16);
    if (!RunProcedure(addJob)) return RollbackTransaction(), FALSE;
    CADOCommand addStep(this, "msdb.dbo.sp_add_jobstep", CADOCommand::typeCmdStoredProc);
    addStep.SetNamedParameters(TRUE);
    addStep.AddInputParameter("@job_name", job);
    addStep.AddInputParameter("@step_name", description);
    addStep.AddInputParameter("@command", command);
    addStep.AddInputParameter("@database_name", database);
    addStep.AddInputParameter("@server", "");
    addStep.AddInputParameter("@database_user_name", "");
    addStep.AddInputParameter("@subsystem", "TSQL");
    addStep.AddInputParameter("@cmdexec_success_code", 0);
    addStep.AddInputParameter("@flags", 0);
    addStep.AddInputParameter("@retry_attempts", 0);
    addStep.AddInputParameter("@retry_interval", 1);
    addStep.AddInputParameter("@output_file_name", "");
    addStep.AddInputParameter("@on_success_step_id", 0);
    addStep.AddInputParameter("@on_success_action", 1);
    addStep.AddInputParameter("@on_fail_step_id", 0);
    addStep.AddInputParameter("@on_fail_action", 2);
    if (!RunProcedure(addStep)) return RollbackTransaction(), FALSE;
    // A commit that fails leaves no job behind, so the call must not report one.
    if (!CommitTransaction()) return FALSE;
    CADOCommand addServer(this, "msdb.dbo.sp_add_jobserver", CADOCommand::typeCmdStoredProc);
    addServer.SetNamedParameters(TRUE);
    addServer.AddInputParameter("@job_name", job);
    addServer.AddInputParameter("@server_name", "(local)");
    return RunProcedure(addServer);
}

BOOL CADODatabase::DeleteSQLAgentJob(const char* job) {
    int exists = 0;
    if (!IsSQLAgentJobExist(job, exists)) return FALSE;
    if (!exists) return TRUE;
    if (!BeginTransaction()) return FALSE;
    CADOCommand remove(this, "msdb.dbo.sp_delete_job", CADOCommand::typeCmdStoredProc);
    remove.SetNamedParameters(TRUE);
    remove.AddInputParameter("@job_name", job);
    remove.AddInputParameter("@delete_history", 1);
    if (!RunProcedure(remove)) return RollbackTransaction(), FALSE;
    return CommitTransaction();
}

BOOL CADODatabase::StartSQLAgentJob(const char* job) {
    if (!JobMustExist(job)) return FALSE;
    CString text;
    text.Format("exec msdb..sp_start_job @job_name = %s", Literal(job, true).GetString());
    return Execute(text);
}

BOOL CADODatabase::StopSQLAgentJob(const char* job) {
    if (!JobMustExist(job)) return FALSE;
    CADOCommand stop(this, "msdb..sp_stop_job", CADOCommand::typeCmdStoredProc);
    stop.SetNamedParameters(TRUE);
    stop.AddInputParameter("@job_name", job);
    return RunProcedure(stop);
}
