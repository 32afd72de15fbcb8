// CADODatabase: the T-SQL script runner, from a text or a file, batch by batch.

#include <cstdio>
#include <new>

#include "database/admin_text.h"
#include "database/sql_text.h"
#include "pavlet/database/ado_database.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/file_io.h"

namespace {

// What goes before a script run in a database: that database made current, and a failing statement rolling back
// its transaction.
CString Prefix(const char* database) {
    CString text;
    text.Format("USE %s\r\nSET XACT_ABORT ON\r\nGO\r\n", pavlet::admin::Bracketed(database).GetString());
    return text;
}

// Reads the whole script file as it stands; null when that worked, otherwise the message that says why not.
const char* ReadScript(const char* path, CString& script) {
    pavlet::FilePtr file = pavlet::OpenStream(path, "rb");
    if (!file) return PAV_TEXT("执行存储过程文件不存在。");
    std::fseek(file.get(), 0, SEEK_END);
    const long length = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    if (length <= 0) return PAV_TEXT("执行存储过程文件为空。");
    char* buffer = nullptr;
    try {
        buffer = script.GetBuffer(static_cast<int>(length) + 1);
    } catch (const std::bad_alloc&) {
        return PAV_TEXT("为存储过程分配内存失败。");
    }
    const size_t read = std::fread(buffer, 1, static_cast<size_t>(length), file.get());
    script.ReleaseBuffer(static_cast<int>(read));
    if (read == 0) return PAV_TEXT("执行存储过程文件读取失败。");
    return nullptr;
}

}  // namespace

BOOL CADODatabase::RunBatches(const CString& script) {
    for (const std::string& batch : pavlet::sql::SplitBatches(script.str())) {
        if (!Execute(batch.c_str())) return FALSE;
    }
    return TRUE;
}

BOOL CADODatabase::ExecuteScript(const char* script, const char* database) {
    CString text = database ? Prefix(database) : CString();
    text += script;
    return RunBatches(text);
}

BOOL CADODatabase::ExecuteSQL(const char* path, const char* database, const char* jobUser) {
    // The two names go into the script as they are, so a name that could end a literal, a bracketed name or a
    // statement is refused rather than run.
    for (const char* name : {database, jobUser}) {
        if (name && !pavlet::admin::IsSafePlaceholderValue(name)) {
            dump_user_error(PAV_TEXT("名称(%s)含有不允许的字符。"), name);
            return FALSE;
        }
    }
    CString script;
    if (const char* failure = ReadScript(path, script)) {
        dump_user_error(failure);
        return FALSE;
    }
    CString text = Prefix(database);
    text += script;
    text.Replace("@@SqlDatabasename", database ? database : "");
    if (jobUser) text.Replace("@@SqlJobUsername", jobUser);
    return RunBatches(text);
}
