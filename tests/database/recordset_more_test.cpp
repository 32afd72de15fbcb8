// Schema listings, field descriptions, record binding, the script runner and a connection lost in mid-use, on the
// real engines.

#include <cmath>
#include <cstring>
#include <limits>

#include "database_fixture.h"

namespace pavlet::test {
namespace {

using MoreTest = EngineTest;
PAV_FOR_EACH_ENGINE(MoreTest);

TEST_P(MoreTest, ListsTablesAndColumnsAndDescribesFields) {
    const std::string longName(40, 'c');
    Run(("create table listed (id integer, " + longName + " varchar(12))").c_str());
    CADORecordset schema(m_db.get());
    ASSERT_TRUE(schema.OpenSchema(CADORecordset::schemaTables)) << schema.GetLastException();
    ASSERT_TRUE(schema.Find("TABLE_NAME = 'listed'"));
    ASSERT_TRUE(schema.OpenSchema(CADORecordset::schemaColumns));
    ASSERT_TRUE(schema.FindFirst("TABLE_NAME = 'listed'"));
    CString column;
    schema.GetFieldValue("COLUMN_NAME", column);
    EXPECT_EQ(column, "id");

    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select * from listed", CADORecordset::openQuery));
    tagADOFIELDINFO info;
    memset(&info, 0x55, sizeof info);
    ASSERT_TRUE(rows.GetFieldInfo(1, &info));
    EXPECT_EQ(std::string(info.m_strName), longName.substr(0, 30));
    const int32_t size = info.m_lSize;  // copied out of the packed record
    EXPECT_EQ(size, 0);                 // no rows: past the last one
    for (BYTE reserved : info.m_reserved) EXPECT_EQ(reserved, 0);
}

struct Item : CADORecordBinding {
    long id = 0;
    char name[16] = {};
    long nameStatus = 0;
    Entry entries[2] = {{1, kInteger, &id, sizeof id, nullptr}, {2, kText, name, sizeof name, &nameStatus}};
    const Entry* GetBindingEntries(size_t* count) override {
        *count = 2;
        return entries;
    }
};

TEST_P(MoreTest, BindsRecordsToTheHostsMembers) {
    Run("create table items (id integer primary key, name varchar(15))");
    Run("insert into items values (1, 'one')");
    Run("insert into items values (2, null)");
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select id, name from items order by id", CADORecordset::openQuery));
    Item item;
    EXPECT_FALSE(rows.AddNew(item));  // not bound yet
    ASSERT_TRUE(rows.RecordBinding(item));
    EXPECT_EQ(item.id, 1);
    EXPECT_STREQ(item.name, "one");
    rows.MoveNext();
    EXPECT_EQ(item.id, 2);
    EXPECT_EQ(item.nameStatus, 1);
    item.id = 3;
    strcpy(item.name, "three");
    item.nameStatus = 0;
    ASSERT_TRUE(rows.AddNew(item)) << rows.GetLastException();
    EXPECT_EQ(Scalar("select name from items where id = 3"), "three");
}

TEST_P(MoreTest, RunsScriptsBatchByBatch) {
    ASSERT_TRUE(
        m_db->ExecuteScript("create table s (n integer)\ngo\ninsert into s values (1)\nGO\n"
                            "insert into s values (2) go",
                            nullptr))
        << m_db->GetLastException();
    EXPECT_EQ(Scalar("select count(*) from s"), "2");
    EXPECT_FALSE(
        m_db->ExecuteScript("insert into s values (3)\ngo\ninsert into nowhere values (4)\ngo\n"
                            "insert into s values (5)",
                            nullptr));
    EXPECT_EQ(Scalar("select count(*) from s"), "3");  // the first batch stays, the last never ran
}

TEST_P(MoreTest, ALostConnectionFailsCleanlyAndCanBeOpenedAgain) {
    if (!IsPostgres()) GTEST_SKIP() << "an embedded SQLite database cannot lose its connection";
    Run("create table kept (n integer)");
    Run("insert into kept values (1)");
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select n from kept", CADORecordset::openQuery));
    CADODatabase killer;
    ASSERT_TRUE(killer.Open(m_engine.connection.c_str()));
    CADORecordset victims(&killer);
    ASSERT_TRUE(
        victims.Open("select pg_terminate_backend(pid) from pg_stat_activity where pid <> pg_backend_pid() "
                     "and datname = current_database() and backend_type = 'client backend' and "
                     "query not like '%pg_terminate_backend%'",
                     CADORecordset::openQuery));
    EXPECT_FALSE(m_db->Execute("insert into kept values (2)"));
    EXPECT_NE(m_db->GetLastError(), 0u);
    // The rows already read stay readable, and an edit that cannot be sent changes nothing.
    int n = 0;
    ASSERT_TRUE(rows.GetFieldValue("n", n));
    EXPECT_EQ(n, 1);
    rows.Edit();
    rows.SetFieldValue("n", 5);
    EXPECT_FALSE(rows.Update());
    ASSERT_TRUE(m_db->Open());
    Run("set search_path to t_alostconnectionfailscleanlyandcanbeopenedagain_postgresql");
    EXPECT_EQ(Scalar("select sum(n) from kept"), "1");
}

TEST_P(MoreTest, CommandTimeOutsStopSlowStatements) {
    if (!IsPostgres()) GTEST_SKIP() << "SQLite has no statement that waits";
    CADODatabase db;
    db.SetCommandTimeout(1);
    ASSERT_TRUE(db.Open(m_engine.connection.c_str()));
    EXPECT_FALSE(db.Execute("select pg_sleep(30)"));
    EXPECT_NE(db.GetLastError(), 0u);
    EXPECT_TRUE(db.Execute("select 1"));  // still usable
}

// Recordsets of an in-memory SQLite database, reached the way a host that holds the wrapper reaches them.
class RecordsetWrapTest : public testing::Test {
protected:
    void SetUp() override {
        SKIP_UNDER_WINE("the SQLite ODBC driver for Windows is not installed under Wine");
        ASSERT_TRUE(db.Open(""));
    }

    CADODatabase db;
};

TEST_F(RecordsetWrapTest, ARecordsetAroundAnotherIsNeverOpen) {
    CADORecordset rows(&db);
    ASSERT_TRUE(rows.Open("select 1 as one", CADORecordset::openQuery));
    CADORecordset around(rows.GetRecordset());
    EXPECT_FALSE(around.IsOpen());
    int one = 0;
    ASSERT_TRUE(around.GetFieldValue("one", one));
    EXPECT_EQ(one, 1);
    CADORecordset empty;
    EXPECT_FALSE(empty.Open("select 1", CADORecordset::openQuery));  // no connection of its own
    EXPECT_EQ(empty.GetLastError(), 0x80004003u);
}

// The provider's own moves, as a host that holds the recordset reaches them: any distance, page size or bookmark
// ends in a defined place or a refusal.
TEST_F(RecordsetWrapTest, MovesAnyDistanceAndRefusesBookmarksOfNoRow) {
    CADORecordset rows(&db);
    ASSERT_TRUE(rows.Open("select 1 as n union all select 2 union all select 3", CADORecordset::openQuery));
    provider::Recordset& raw = **rows.GetRecordset();
    raw.Move(std::numeric_limits<long>::max());
    EXPECT_TRUE(raw.IsEOF());
    raw.MoveFirst();
    raw.Move(-2);
    EXPECT_TRUE(raw.IsBOF());
    raw.Move(std::numeric_limits<long>::min());
    EXPECT_TRUE(raw.IsBOF());
    raw.Move(2);
    EXPECT_EQ(raw.GetAbsolutePosition(), 2);
    raw.PutPageSize(std::numeric_limits<long>::max());
    EXPECT_EQ(raw.GetPageCount(), 1);
    for (double bookmark : {std::nan(""), 1e300, -1.0, 0.5}) {
        EXPECT_THROW(raw.PutBookmark(_variant_t(bookmark)), _com_error) << bookmark;
    }
    EXPECT_EQ(raw.GetAbsolutePosition(), 2);
}

TEST_P(MoreTest, CurrencyReadsConvertAndAliasesAreNotWrittenBack) {
    Run("create table money (id integer primary key, price double precision, label varchar(10))");
    Run("insert into money values (1, 2.5, 'abc')");
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select id, price, label, price as alias from money", CADORecordset::openQuery));
    tagCY amount;
    amount.int64 = 77;
    ASSERT_TRUE(rows.GetFieldValue("price", amount));
    EXPECT_EQ(amount.int64, 25000);  // 2.5, converted rather than its raw bytes
    EXPECT_FALSE(rows.GetFieldValue("label", amount));
    EXPECT_EQ(amount.int64, 25000);  // a text that is no amount is refused, the value left alone
    COleCurrency invalid;
    invalid.SetStatus(COleCurrency::invalid);
    rows.Edit();
    EXPECT_FALSE(rows.SetFieldValue("price", invalid));
    // An alias goes back to its base column where the driver names that; SQLite's driver names the alias itself,
    // which is no column of the table, so there the change is refused rather than written to a wrong column.
    ASSERT_TRUE(rows.SetFieldValue("alias", 9.0));
    EXPECT_EQ(rows.Update(), IsPostgres() ? TRUE : FALSE);
    EXPECT_EQ(Scalar("select price from money"), IsPostgres() ? "9." : "2.5");
}

}  // namespace
}  // namespace pavlet::test
