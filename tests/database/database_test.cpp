// CADODatabase on the real engines: opening, statements, counts, transactions and the error reports.

#include "database_fixture.h"
#include "pavlet/platform/encoding.h"

namespace pavlet::test {
namespace {

using DatabaseTest = EngineTest;
PAV_FOR_EACH_ENGINE(DatabaseTest);

TEST_P(DatabaseTest, CountsRowsAffectedBeyond32767) {
    Run("create table numbers (n integer)");
    Run("insert into numbers values (1)");
    // Each round doubles the table and keeps the numbers distinct: 1, 2 gains 3, 4. Sixteen rounds
    // make 2^16 = 65536 rows, numbered from 1.
    for (int i = 0; i < 16; ++i) Run("insert into numbers select n + (select count(*) from numbers) from numbers");
    ASSERT_EQ(Scalar("select count(*) from numbers"), "65536");
    // Adds 4464 rows, for 70000 in all. A count cut to 16 bits would read 4464 instead.
    Run("insert into numbers select n from numbers where n <= 4464");
    ASSERT_TRUE(m_db->Execute("update numbers set n = n + 1"));
    EXPECT_EQ(m_db->GetRecordsAffected(), 70000);
    EXPECT_FALSE(m_db->Execute("update no_such_table set n = 1"));
    // A failed statement sets the count to 0; the 70000 of the update before it does not linger.
    EXPECT_EQ(m_db->GetRecordsAffected(), 0);
}

TEST_P(DatabaseTest, TransactionsCommitAndRollBack) {
    // Created before the transaction begins, so the rollback takes back only the row and the table
    // stays for the second half.
    Run("create table t (n integer)");
    ASSERT_TRUE(m_db->BeginTransaction());
    Run("insert into t values (1)");
    ASSERT_TRUE(m_db->RollbackTransaction());
    EXPECT_EQ(Scalar("select count(*) from t"), "0");
    ASSERT_TRUE(m_db->BeginTransaction());
    Run("insert into t values (2)");
    ASSERT_TRUE(m_db->CommitTransaction());
    EXPECT_EQ(Scalar("select count(*) from t"), "1");
    EXPECT_FALSE(m_db->CommitTransaction());  // none open
    EXPECT_NE(m_db->GetLastError(), 0u);
}

TEST_P(DatabaseTest, FailuresLeaveTheirReportAndTheObjectUsable) {
    // The misspelt keyword is a syntax error on both engines.
    EXPECT_FALSE(m_db->Execute("selec nothing"));
    const DWORD first = m_db->GetLastError();
    EXPECT_NE(first, 0u);
    EXPECT_THAT(m_db->GetLastException(), ::testing::StartsWith("Connection String="));
    EXPECT_THAT(m_db->GetLastException(), ::testing::HasSubstr("CADODataBase Error\n\tCode="));
    EXPECT_STRNE(m_db->GetLastErrorStr(), "");
    // The database goes on working, and a success leaves the triple alone.
    Run("create table t (n integer)");
    // A nonzero code therefore does not mean that the latest call failed; the return value of the
    // call tells that.
    EXPECT_EQ(m_db->GetLastError(), first);
}

TEST_P(DatabaseTest, ChineseTextSurvivesStatementsAndNames) {
    const std::string text = PAV_TEXT("中文");
    Run(("create table t (" + text + " varchar(10))").c_str());
    Run(("insert into t values ('" + text + "')").c_str());
    CADORecordset rows(m_db.get());
    // The same text serves as column name, as the start of the alias and as a literal, so each
    // place in the statement has to keep its characters.
    ASSERT_TRUE(rows.Open(("select " + text + " as " + text + "2 from t where " + text + " = '" + text + "'").c_str(),
                          CADORecordset::openQuery))
        << rows.GetLastException();
    CString value;
    // Looks the field up by its alias, which checks the names that come back from the engine as
    // well as the values.
    ASSERT_TRUE(rows.GetFieldValue((text + "2").c_str(), value)) << rows.GetLastException();
    EXPECT_EQ(value.str(), text);
}

TEST(DatabaseOpenTest, KeepsTheStringAndMasksPasswords) {
    SKIP_UNDER_WINE("the SQLite ODBC driver for Windows is not installed under Wine");
    CADODatabase db;
    db.SetConnectionString("DRIVER=SQLite3;Database=:memory:;");
    // An empty argument opens with the string stored by SetConnectionString.
    ASSERT_TRUE(db.Open(""));
    EXPECT_TRUE(db.IsOpen());
    EXPECT_STREQ(db.GetConnectionString(), "DRIVER=SQLite3;Database=:memory:;");

    // A refused string still replaces the stored one; its password never shows.
    EXPECT_FALSE(db.Open("DRIVER={No Such Driver};UID=sa;PWD=s3cret;Server=x"));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_STREQ(db.GetConnectionString(), "DRIVER={No Such Driver};UID=sa;PWD=s3cret;Server=x");
    // Only the report is masked; GetConnectionString above still returns the password as it was
    // given.
    EXPECT_THAT(db.GetLastException(), ::testing::HasSubstr("PWD=******;"));
    EXPECT_THAT(db.GetLastException(), ::testing::Not(::testing::HasSubstr("s3cret")));
    // The long keyword is masked like the short PWD, also at the end of the string where no
    // semicolon follows.
    EXPECT_FALSE(db.Open("Provider=SQLOLEDB;Data Source=nowhere;Password=hidden"));
    EXPECT_THAT(db.GetLastException(), ::testing::Not(::testing::HasSubstr("hidden")));
    // The refused strings left the database closed, so a transaction cannot begin, and the failure
    // is recorded as an error.
    EXPECT_FALSE(db.BeginTransaction());  // closed
    EXPECT_NE(db.GetLastError(), 0u);
}

TEST(DatabaseOpenTest, UserErrorsAndTheExceptionClass) {
    // Zero stays zero, while a negative number comes out as 1.
    EXPECT_EQ(CADOException::GetError(0), 0);
    EXPECT_EQ(CADOException::GetError(-5), 1);
    try {
        // Throws a pointer, in the MFC manner, so the handler catches a pointer and has to call
        // Delete once it has finished reading the object.
        adoThrowADOException(7, "seven");
    } catch (CADOException* thrown) {
        EXPECT_EQ(thrown->GetErrorCode(), 7);
        EXPECT_STREQ(thrown->GetErrorText(), "seven");
        EXPECT_TRUE(thrown->IsKindOf(&CException::classCException));
        thrown->Delete();
    }
}

}  // namespace
}  // namespace pavlet::test
