// Runs SQL statements one after the other on one connection and prints the rows of each that returns any: a header
// line of field names, then one line a row, fields separated by tabs. On an error it prints the error and stops.

#include <cstdio>
#include <string>

#include "pavlet/database/ado_command.h"
#include "pavlet/database/ado_database.h"
#include "pavlet/database/ado_recordset.h"
#include "pavlet/platform/encoding.h"
#include "support/command_line.h"

namespace {

constexpr char kUsage[] =
    "usage: query [--connect STRING] SQL...\n"
    "Runs each statement in turn, by default on an in-memory SQLite database, and prints the rows of those that\n"
    "return any, tab-separated under a header line. The connection string is ODBC's, or an OLE DB one for SQL\n"
    "Server (Provider=SQLOLEDB;Data Source=..;Initial Catalog=..;User ID=..;Password=..).\n";

void PrintLine(const std::string& ansi) {
    std::printf("%s\n", pavlet::Utf8FromAnsi(ansi).c_str());
}

void PrintRows(CADORecordset& rows) {
    const long fields = rows.GetFieldCount();
    std::string line;
    for (long i = 0; i < fields; ++i) {
        tagADOFIELDINFO info;
        rows.GetFieldInfo(static_cast<int>(i), &info);
        line += (i ? "\t" : "") + std::string(info.m_strName);
    }
    PrintLine(line);
    for (rows.MoveFirst(); !rows.IsEof(); rows.MoveNext()) {
        line.clear();
        for (long i = 0; i < fields; ++i) {
            CString value;
            rows.GetFieldValueNoTrim(static_cast<int>(i), value);
            line += (i ? "\t" : "") + value.str();
        }
        PrintLine(line);
    }
}

int Fail(const char* text) {
    std::fprintf(stderr, "%s\n", pavlet::Utf8FromAnsi(text).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line(argc, argv, kUsage);
    const std::string connection = pavlet::AnsiFromUtf8(line.Option("--connect").value_or(""));
    const std::vector<std::string> statements = line.Operands(1, 1000);
    CADODatabase database;
    if (!database.Open(connection.c_str())) return Fail(database.GetLastErrorStr());
    for (const std::string& utf8 : statements) {
        const std::string statement = pavlet::AnsiFromUtf8(utf8);
        CADOCommand command(&database, statement.c_str(), CADOCommand::typeCmdText);
        CADORecordset rows(&database);
        if (!rows.Execute(&command)) return Fail(rows.GetLastErrorStr());
        try {
            if (rows.IsRecordValid() && rows.GetFieldCount() > 0) PrintRows(rows);
        } catch (const _com_error& error) {
            return Fail(static_cast<const char*>(error.Description()));
        }
    }
    return 0;
}
