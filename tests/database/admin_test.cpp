// The SQL Server administration calls and the script runner, against the recording engine: each statement and
// bound parameter is checked, and the rows that the server would give are played back.

#include <cstring>

#include "database_fixture.h"
#include "pavlet/platform/encoding.h"
#include "recording_backend.h"

namespace pavlet::test {
namespace {

using ::testing::ElementsAre;

class AdminTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_db.Open("Provider=Recording;Initial Catalog=shop;User ID=sa;Password=pw")); }

    Recording& recording() { return m_provider.recording(); }
    std::vector<std::string>& log() { return recording().log; }

    // Answers statements that begin with the prefix with the result.
    void Answer(const std::string& prefix, provider::ResultSet result) {
        m_answers.emplace_back(prefix, std::move(result));
        recording().answer = [this](const std::string& statement) {
            for (const auto& [start, rows] : m_answers) {
                if (statement.compare(0, start.size(), start) == 0) return std::vector<provider::ResultSet>{rows};
            }
            provider::ResultSet count;
            count.rowsAffected = 1;
            return std::vector<provider::ResultSet>{count};
        };
    }

    RecordingProvider m_provider;
    CADODatabase m_db;
    std::vector<std::pair<std::string, provider::ResultSet>> m_answers;
};

TEST_F(AdminTest, ReadsTheServerVersion) {
    const struct {
        const char* text;
        long version;
    } cases[] = {{"Microsoft SQL Server 2005 - 9.00.1399", 2005},
                 {"Microsoft SQL Server 2000 - 8.00.194", 2000},
                 {"microsoft sql server 2005", 0}};
    for (const auto& c : cases) {
        m_answers.clear();
        Answer("select @@version", Rows({"VER"}, {{c.text}}));
        long version = -1;
        ASSERT_TRUE(m_db.GetSQLServerVersion(version));
        EXPECT_EQ(version, c.version) << c.text;
    }
    EXPECT_EQ(log().back(), "select @@version AS VER");
}

TEST_F(AdminTest, CallerTextGoesInOnlyQuotedOrBound) {
    int exists = -1;
    ASSERT_TRUE(m_db.IsSQLServerHasAccount("o'brien; drop table x", exists));
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(log().back(), "select name from master..syslogins where name = ? | name=o'brien; drop table x");
    Answer("use", Rows({"id"}, {{"7"}}));
    ASSERT_TRUE(m_db.IsTableExist(nullptr, "a]b", exists));
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(log().back(),
              "use [shop] select id from [shop].dbo.sysobjects where id = object_id(N'[dbo].[a]]b]') and "
              "OBJECTPROPERTY(id, N'IsUserTable') = 1");
    // A double-byte character whose second byte is "]" is not doubled.
    ASSERT_TRUE(m_db.IsStoredProcExist("d\x81]b", "p'q", exists));
    EXPECT_EQ(log().back(),
              "use [d\x81]b] select id from [d\x81]b].dbo.sysobjects where id = object_id(N'[dbo].[p''q]') and "
              "OBJECTPROPERTY(id, N'IsProcedure') = 1");
    EXPECT_FALSE(m_db.SetConnectionOption("NOCOUNT; drop table x", "ON"));
    ASSERT_TRUE(m_db.SetConnectionOption("LOCK_TIMEOUT", "-1"));
    EXPECT_EQ(log().back(), "SET LOCK_TIMEOUT -1");
    EXPECT_FALSE(m_db.ExecuteCmdShellMkdir("c:\\a\" & del *"));
    ASSERT_TRUE(m_db.ExecuteCmdShellMkdir("c:\\data\\"));
    EXPECT_EQ(log().back(), "exec master..xp_cmdshell N'mkdir \"c:\\data\\\"', NO_OUTPUT");
}

TEST_F(AdminTest, CreatesDatabasesWithoutAFolderCommandOn2005) {
    Answer("select @@version", Rows({"VER"}, {{"Microsoft SQL Server 2005"}}));
    ASSERT_TRUE(m_db.CreateDatabase("shop", "d:\\db\\"));
    EXPECT_THAT(log(), ElementsAre("select @@version AS VER",
                                   "CREATE DATABASE [shop] ON PRIMARY (NAME = N'shop_Data', FILENAME = "
                                   "N'd:\\db\\shop_Data.MDF') LOG ON (NAME = N'shop_Log', FILENAME = "
                                   "N'd:\\db\\shop_Log.LDF')"));
}

TEST_F(AdminTest, JobsThatAreMissingAreReportedByName) {
    Answer("exec msdb..sp_get_composite_job_info",
           Rows({"name", "job_id", "current_execution_status"},
                {{"backup", "{01020304-0506-0708-090A-0B0C0D0E0F10}", "4"}, {"Nightly", "x", "1"}}));
    long state = 0;
    ASSERT_TRUE(m_db.GetSQLAgentJobState("NIGHTLY", state));
    EXPECT_EQ(state, 1);
    GUID id{};
    ASSERT_TRUE(m_db.GetSQLAgentJobId("backup", id));
    EXPECT_EQ(id.Data1, 0x01020304u);
    EXPECT_EQ(id.Data4[7], 0x10);
    EXPECT_FALSE(m_db.GetSQLAgentJobState("weekly", state));
    EXPECT_EQ(m_db.GetLastError(), 7000u);
    EXPECT_STREQ(m_db.GetLastErrorStr(), PAV_TEXT("作业(weekly)不存在"));

    log().clear();
    ASSERT_TRUE(m_db.DeleteSQLAgentJob("weekly"));  // not listed: nothing to delete, no transaction
    EXPECT_THAT(log(), ElementsAre("select job_id from msdb.dbo.sysjobs where name = ? | name=weekly"));
    EXPECT_FALSE(m_db.StartSQLAgentJob("weekly"));
    EXPECT_STREQ(m_db.GetLastErrorStr(), PAV_TEXT("作业(weekly)不存在"));
}

TEST_F(AdminTest, AFailedCommitFailsJobCreationAndDeletion) {
    recording().failCommit = true;
    EXPECT_FALSE(m_db.CreateSQLAgentJob("shop", "nightly", "clean up", "exec clean", "sa"));
    EXPECT_STREQ(m_db.GetLastErrorStr(), "The transaction could not be committed.");
    ASSERT_GE(log().size(), 5u);
    EXPECT_EQ(log()[1], "begin");
    EXPECT_THAT(log()[2], ::testing::StartsWith("{call msdb.dbo.sp_add_job(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)} "
                                                "| @job_name=nightly, @enabled=1, @description=clean up, "
                                                "@category_name=Database Maintenance, @owner_login_name=sa"));
    EXPECT_THAT(log()[3], ::testing::StartsWith("{call msdb.dbo.sp_add_jobstep("));
    EXPECT_EQ(log()[4], "commit");
    EXPECT_EQ(log().size(), 5u);  // the job server is not added for a job that is not there

    Answer("select job_id", Rows({"job_id"}, {{"1"}}));
    EXPECT_FALSE(m_db.DeleteSQLAgentJob("nightly"));
    recording().failCommit = false;
    ASSERT_TRUE(m_db.DeleteSQLAgentJob("nightly"));
    EXPECT_EQ(log().back(), "commit");
}

TEST_F(AdminTest, ReadsTheAgentStateAndWhetherADatabaseExists) {
    const struct {
        std::vector<std::vector<std::string>> rows;
        int on;
    } cases[] = {{{{"running."}}, 1}, {{{"Stopped."}}, 0}, {{}, 0}};
    for (const auto& c : cases) {
        m_answers.clear();
        Answer("{call master..xp_servicecontrol", Rows({"Current Service State"}, c.rows));
        int on = -1;
        ASSERT_TRUE(m_db.IsSQLServerAgentOn(on));
        EXPECT_EQ(on, c.on);
    }
    EXPECT_EQ(log().back(), "{call master..xp_servicecontrol(?, ?)} | =QUERYSTATE, =SQLSERVERAGENT");

    int exists = -1;
    ASSERT_TRUE(m_db.IsDatabaseExist("a'b", exists));
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(log().back(), "select name from dbo.sysdatabases where name = ? | name=a'b");
    Answer("select name from dbo.sysdatabases", Rows({"name"}, {{"shop"}}));
    ASSERT_TRUE(m_db.IsDatabaseExist("shop", exists));
    EXPECT_EQ(exists, 1);

    // A failing query leaves the out-value alone and its error in the triple.
    recording().answer = [](const std::string&) -> std::vector<provider::ResultSet> {
        provider::Raise(0x80040E14, "Could not find stored procedure.");
    };
    int on = 7;
    EXPECT_FALSE(m_db.IsSQLServerAgentOn(on));
    EXPECT_EQ(on, 7);
    EXPECT_EQ(m_db.GetLastError(), 0x80040E14u);
}

// A job's state from the agent's own list, found by the 16 bytes of its id.
TEST_F(AdminTest, EnumeratesJobStatesAndStopsJobsByName) {
    Answer("exec msdb..sp_get_composite_job_info",
           Rows({"name", "job_id"}, {{"backup", "{01020304-0506-0708-090A-0B0C0D0E0F10}"}}));
    const BYTE id[16] = {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    auto bytes = [](const BYTE* data, ULONG size) {
        _variant_t value;
        value.parray = SafeArrayCreateVector(VT_UI1, 0, size);
        std::memcpy(value.parray->pvData, data, size);
        value.vt = VT_ARRAY | VT_UI1;
        return value;
    };
    provider::ResultSet jobs = Rows({"Job ID", "State"}, {{"", "1"}, {"", "2"}, {"", "3"}});
    jobs.columns[0].type = provider::adVarBinary;
    const BYTE other[16] = {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 0};
    jobs.rows[0][0] = bytes(id, 8);  // too short to be an id
    jobs.rows[1][0] = bytes(other, 16);
    jobs.rows[2][0] = bytes(id, 16);
    Answer("{call master.dbo.xp_sqlagent_enum_jobs", jobs);
    long state = 0;
    ASSERT_TRUE(m_db.EnumSQLAgentJobState("BACKUP", "sa", state)) << m_db.GetLastErrorStr();
    EXPECT_EQ(state, 3);
    EXPECT_EQ(log().back(), "{call master.dbo.xp_sqlagent_enum_jobs(?, ?)} | @is_sysadmin=1, @job_owner_name=sa");
    state = 9;
    EXPECT_FALSE(m_db.EnumSQLAgentJobState("weekly", "sa", state));
    EXPECT_EQ(state, 9);
    EXPECT_STREQ(m_db.GetLastErrorStr(), PAV_TEXT("作业(weekly)不存在"));
    jobs.rows.pop_back();
    m_answers.pop_back();
    Answer("{call master.dbo.xp_sqlagent_enum_jobs", jobs);
    EXPECT_FALSE(m_db.EnumSQLAgentJobState("backup", "sa", state));
    EXPECT_STREQ(m_db.GetLastErrorStr(), PAV_TEXT("作业(backup)不存在"));

    log().clear();
    EXPECT_FALSE(m_db.StopSQLAgentJob("weekly"));
    EXPECT_STREQ(m_db.GetLastErrorStr(), PAV_TEXT("作业(weekly)不存在"));
    EXPECT_EQ(log().size(), 1u);
    Answer("select job_id", Rows({"job_id"}, {{"1"}}));
    ASSERT_TRUE(m_db.StopSQLAgentJob("nightly"));
    EXPECT_EQ(log().back(), "{call msdb..sp_stop_job(?)} | @job_name=nightly");
}

TEST_F(AdminTest, TableOptionsAndServerLinksQuoteEveryValue) {
    ASSERT_TRUE(m_db.SetTableLockOption("d]b", "t'x", 1));
    EXPECT_EQ(log().back(), "use [d]]b]\r\nexec sp_tableoption N't''x', N'table lock on bulk load', 1");

    log().clear();
    ASSERT_TRUE(m_db.CreateServerLink("l'k", "host", "cat", "user", "se'cret"));
    EXPECT_THAT(log(), ElementsAre("if exists (select srvname from master.dbo.sysservers where srvname = N'l''k') "
                                   "exec sp_dropserver N'l''k', 'droplogins'",
                                   "exec sp_addlinkedserver N'l''k', N'SQLServer', N'SQLOLEDB', N'host', N'', N'', "
                                   "N'cat'",
                                   "exec sp_addlinkedsrvlogin N'l''k', 'false', NULL, N'user', N'se''cret'"));

    // The first failure stops the three steps, and the password shows in no report.
    log().clear();
    recording().answer = [](const std::string& statement) -> std::vector<provider::ResultSet> {
        if (statement.find("sp_addlinkedsrvlogin") != std::string::npos) provider::Raise(0x80040E14, "Login failed.");
        if (statement.find("sp_addlinkedserver") != std::string::npos && statement.find("bad") != std::string::npos) {
            provider::Raise(0x80040E14, "The server already exists.");
        }
        return {provider::ResultSet()};
    };
    EXPECT_FALSE(m_db.CreateServerLink("link", "bad", "cat", "user", "s3cret"));
    EXPECT_EQ(log().size(), 2u);
    EXPECT_STREQ(m_db.GetLastErrorStr(), "The server already exists.");
    EXPECT_FALSE(m_db.CreateServerLink("link", "host", "cat", "user", "s3cret"));
    EXPECT_STREQ(m_db.GetLastErrorStr(), "Login failed.");
    EXPECT_THAT(m_db.GetLastException(), ::testing::Not(::testing::HasSubstr("s3cret")));
}

TEST_F(AdminTest, ScriptsRunBatchByBatchAndStopAtTheFirstFailure) {
    TempFolder folder;
    const std::string script = folder.Write("setup.sql",
                                            "create table [@@SqlDatabasename_log] (n int)\r\ngo\r\n"
                                            "grant select on x to @@SqlJobUsername\r\nGO\r\nselect 'go'\r\n");
    ASSERT_TRUE(m_db.ExecuteSQL(script.c_str(), "shop", "clerk")) << m_db.GetLastException();
    EXPECT_THAT(log(), ElementsAre("USE [shop]\r\nSET XACT_ABORT ON", "create table [shop_log] (n int)",
                                   "grant select on x to clerk", "select 'go'"));
    EXPECT_FALSE(m_db.ExecuteSQL(script.c_str(), "shop]; drop database x; --", "clerk"));
    EXPECT_FALSE(m_db.ExecuteSQL(script.c_str(), "shop", "a'b"));
    EXPECT_FALSE(m_db.ExecuteSQL(script.c_str(), "shop", "a\nb"));
    EXPECT_EQ(m_db.GetLastError(), 7000u);
    // A value must not end a batch or comment out what follows it.
    for (const char* value : {"go", "shop GO", "Go x", "a\tgo", "x --", "a/*", "*/b"}) {
        log().clear();
        EXPECT_FALSE(m_db.ExecuteSQL(script.c_str(), "shop", value)) << value;
        EXPECT_TRUE(log().empty()) << value;
    }
    for (const char* value : {"ago", "gone", "cargo x", "a-b", "a/b"}) {
        EXPECT_TRUE(m_db.ExecuteSQL(script.c_str(), "shop", value)) << value;
    }

    EXPECT_FALSE(m_db.ExecuteSQL(folder.Write("empty.sql", "").c_str(), "shop", nullptr));
    EXPECT_STREQ(m_db.GetLastErrorStr(), PAV_TEXT("执行存储过程文件为空。"));
    EXPECT_FALSE(m_db.ExecuteSQL(folder.Path("missing.sql").c_str(), "shop", nullptr));
    EXPECT_STREQ(m_db.GetLastErrorStr(), PAV_TEXT("执行存储过程文件不存在。"));

    log().clear();
    recording().answer = [](const std::string& statement) -> std::vector<provider::ResultSet> {
        if (statement == "bad") provider::Raise(0x80040E14, "Incorrect syntax near 'bad'.");
        return {provider::ResultSet()};
    };
    EXPECT_FALSE(m_db.ExecuteScript("first\ngo\nbad\ngo\nlast", nullptr));
    EXPECT_THAT(log(), ElementsAre("first", "bad"));
    EXPECT_EQ(m_db.GetLastError(), 0x80040E14u);
    EXPECT_THAT(m_db.GetLastException(), ::testing::HasSubstr("Password=******"));
    EXPECT_TRUE(m_db.ExecuteScript(" \r\n go \r\n", nullptr));
}

}  // namespace
}  // namespace pavlet::test
