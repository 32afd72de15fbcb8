// CADODatabase: SQL Server information, existence checks, options, databases and linked servers.

#include <cstring>

#include "database/admin_text.h"
#include "database/provider/connection_string.h"
#include "pavlet/database/ado_command.h"
#include "pavlet/database/ado_database.h"
#include "pavlet/database/ado_recordset.h"

using pavlet::admin::Bracketed;
using pavlet::admin::Literal;

BOOL CADODatabase::RunQuery(CADOCommand& command, CADORecordset& rows, bool byCommand) {
    if (rows.Execute(&command)) return TRUE;
    if (byCommand) {
        dump_cmd_error(&command);
    } else {
        dump_rs_error(&rows);
    }
    return FALSE;
}

BOOL CADODatabase::HasRows(CADOCommand& command, int& exists, bool byCommand) {
    CADORecordset rows(this);
    if (!RunQuery(command, rows, byCommand)) return FALSE;
    exists = rows.GetRecordCount() > 0 ? 1 : 0;
    return TRUE;
}

BOOL CADODatabase::GetSQLServerVersion(long& version) {
    version = 0;
    CADOCommand command(this, "select @@version AS VER", CADOCommand::typeCmdText);
    CADORecordset rows(this);
    if (!RunQuery(command, rows, false)) return FALSE;
    if (rows.GetRecordCount() > 0) {
        rows.MoveFirst();
        CString text;
        rows.GetFieldValue("VER", text);
        if (text.Left(25) == "Microsoft SQL Server 2005") version = 2005;
        if (text.Left(25) == "Microsoft SQL Server 2000") version = 2000;
    }
    return TRUE;
}

BOOL CADODatabase::IsSQLServerAgentOn(int& on) {
    CADOCommand command(this, "master..xp_servicecontrol", CADOCommand::typeCmdStoredProc);
    command.AddInputParameter(nullptr, "QUERYSTATE");
    command.AddInputParameter(nullptr, "SQLSERVERAGENT");
    CADORecordset rows(this);
    if (!RunQuery(command, rows, false)) return FALSE;
    on = 0;
    if (rows.GetRecordCount() > 0) {
        rows.MoveFirst();
        CString state;
        rows.GetFieldValue("Current Service State", state);
        on = state.CompareNoCase("Running.") == 0 ? 1 : 0;
    }
    return TRUE;
}

BOOL CADODatabase::IsSQLServerHasAccount(const char* login, int& exists) {
    CADOCommand command(this, "select name from master..syslogins where name = ?", CADOCommand::typeCmdText);
    command.AddInputParameter("name", login);
    return HasRows(command, exists, false);
}

BOOL CADODatabase::IsDatabaseExist(const char* database, int& exists) {
    CADOCommand command(this, "select name from dbo.sysdatabases where name = ?", CADOCommand::typeCmdText);
    command.AddInputParameter("name", database);
    return HasRows(command, exists, false);
}

BOOL CADODatabase::ObjectExists(const char* database, const char* name, const char* property, int& exists) {
    const CString db = Bracketed(database);
    const CString object = Literal(CString("[dbo].") + Bracketed(name), true);
    CString text;
    text.Format("use %s select id from %s.dbo.sysobjects where id = object_id(%s) and OBJECTPROPERTY(id, N'%s') = 1",
                db.GetString(), db.GetString(), object.GetString(), property);
    CADOCommand command(this, text, CADOCommand::typeCmdText);
    return HasRows(command, exists, false);
}

BOOL CADODatabase::IsStoredProcExist(const char* database, const char* procedure, int& exists) {
    return ObjectExists(database, procedure, "IsProcedure", exists);
}

BOOL CADODatabase::IsTableExist(const char* database, const char* table, int& exists) {
    std::string catalog;
    if (!database) {
        catalog = pavlet::provider::FindItem(pavlet::provider::ParseConnectionString(m_strConnection.str()),
                                             "Initial Catalog");
        if (catalog.size() > 259) catalog.resize(259);
    }
    return ObjectExists(database ? database : catalog.c_str(), table, "IsUserTable", exists);
}

BOOL CADODatabase::SetConnectionOption(const char* option, const char* value) {
    if (!pavlet::admin::IsPlainWord(option, false) || !pavlet::admin::IsPlainWord(value, true)) return FALSE;
    CString text;
    text.Format("SET %s %s", option, value);
    return Execute(text);
}

BOOL CADODatabase::SetTableLockOption(const char* database, const char* table, int on) {
    CString text;
    text.Format("use %s\r\nexec sp_tableoption %s, %s, %d", Bracketed(database).GetString(),
                Literal(table, true).GetString(), Literal("table lock on bulk load", true).GetString(), on);
    return Execute(text);
}

BOOL CADODatabase::CreateDatabase(const char* database, const char* directory) {
    long version = 0;
    if (!GetSQLServerVersion(version) || version < 2005) {
        if (!ExecuteCmdShellMkdir(directory)) return FALSE;
    }
    const CString name(database ? database : "");
    const CString folder(directory ? directory : "");
    CString text;
    text.Format("CREATE DATABASE %s ON PRIMARY (NAME = %s, FILENAME = %s) LOG ON (NAME = %s, FILENAME = %s)",
                Bracketed(name).GetString(), Literal(name + "_Data", true).GetString(),
                Literal(folder + name + "_Data.MDF", true).GetString(), Literal(name + "_Log", true).GetString(),
                Literal(folder + name + "_Log.LDF", true).GetString());
    CADOCommand command(this, text, CADOCommand::typeCmdText);
    if (!command.Execute()) {
        dump_cmd_error(&command);
        return FALSE;
    }
    return TRUE;
}

BOOL CADODatabase::CreateServerLink(const char* link, const char* dataSource, const char* catalog,
                                    const char* remoteUser, const char* remotePassword) {
    CString drop, add, login;
    drop.Format(
        "if exists (select srvname from master.dbo.sysservers where srvname = %s) exec sp_dropserver %s, "
        "'droplogins'",
        Literal(link, true).GetString(), Literal(link, true).GetString());
    add.Format("exec sp_addlinkedserver %s, N'SQLServer', N'SQLOLEDB', %s, N'', N'', %s",
               Literal(link, true).GetString(), Literal(dataSource, true).GetString(),
               Literal(catalog, true).GetString());
    login.Format("exec sp_addlinkedsrvlogin %s, 'false', NULL, %s, %s", Literal(link, true).GetString(),
                 Literal(remoteUser, true).GetString(), Literal(remotePassword, true).GetString());
    for (const CString* text : {&drop, &add, &login}) {
        CADOCommand command(this, *text, CADOCommand::typeCmdText);
        CADORecordset rows(this);
        if (!RunQuery(command, rows, false)) return FALSE;
    }
    return TRUE;
}

BOOL CADODatabase::ExecuteCmdShell(const char* commandLine) {
    CString text;
    text.Format("exec master..xp_cmdshell %s, NO_OUTPUT", Literal(commandLine, true).GetString());
    return Execute(text);
}

BOOL CADODatabase::ExecuteCmdShellMkdir(const char* directory) {
    if (!directory || std::strchr(directory, '"')) return FALSE;
    CString line;
    line.Format("mkdir \"%s\"", directory);
    return ExecuteCmdShell(line);
}
