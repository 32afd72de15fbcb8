// The edit cycle of CADORecordset on the real engines: every change lands on its own row, also when the host moves
// away before Update, cancels, deletes or works in batches.

#include <initializer_list>

#include "database_fixture.h"

namespace pavlet::test {
namespace {

class EditTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Run("create table items (id integer primary key, name varchar(40))");
        Run("insert into items values (1, 'one')");
        Run("insert into items values (2, 'two')");
        Run("insert into items values (3, 'three')");
    }

    void Open(CADORecordset& rows, CADORecordset::eAdoLockTypeEnum lock = CADORecordset::lockOptimistic) {
        ASSERT_TRUE(rows.Open("select id, name from items order by id", CADORecordset::openQuery, lock))
            << rows.GetLastException();
    }

    // Gives the rows from the current one on a name each, each change written at once.
    static void RenameEach(CADORecordset& rows, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            rows.Edit();
            ASSERT_TRUE(rows.SetFieldValue("name", name));
            ASSERT_TRUE(rows.Update()) << name << ": " << rows.GetLastErrorStr();
            rows.MoveNext();
        }
    }

    // The rows as the database holds them, "id:name" joined by spaces.
    std::string Stored() {
        CADORecordset rows(m_db.get());
        if (!rows.Open("select id, name from items order by id", CADORecordset::openQuery)) return "error";
        std::string all;
        for (; !rows.IsEof(); rows.MoveNext()) {
            CString id, name;
            rows.GetFieldValue("id", id);
            rows.GetFieldValue("name", name);
            all += (all.empty() ? "" : " ") + id.str() + ":" + name.str();
        }
        return all;
    }

    static std::string Name(CADORecordset& rows) {
        CString name;
        rows.GetFieldValue("name", name);
        return name.str();
    }
};
PAV_FOR_EACH_ENGINE(EditTest);

TEST_P(EditTest, MovingOffAnEditedRowSavesItFirst) {
    CADORecordset rows(m_db.get());
    Open(rows);
    rows.Edit();
    ASSERT_TRUE(rows.SetFieldValue("name", "uno"));
    EXPECT_EQ(Stored(), "1:one 2:two 3:three");
    rows.MoveNext();
    EXPECT_TRUE(rows.Update());
    EXPECT_EQ(Name(rows), "two");
    EXPECT_EQ(Stored(), "1:uno 2:two 3:three");
    // The edit ended with the move: a later write needs an edit of its own, and a cancel touches nothing saved.
    EXPECT_FALSE(rows.SetFieldValue("name", "dos"));
    rows.Edit();
    ASSERT_TRUE(rows.SetFieldValue("name", "dos"));
    rows.MoveLast();
    rows.CancelUpdate();
    EXPECT_EQ(Name(rows), "three");
    rows.MoveFirst();
    EXPECT_EQ(Name(rows), "uno");
    EXPECT_EQ(Stored(), "1:uno 2:dos 3:three");
}

TEST_P(EditTest, MovingOffANewRowInsertsItAndLaterCallsActOnTheirOwnRow) {
    CADORecordset rows(m_db.get());
    Open(rows);
    ASSERT_TRUE(rows.AddNew());
    rows.SetFieldValue("id", 4);
    rows.SetFieldValue("name", "four");
    EXPECT_EQ(Stored(), "1:one 2:two 3:three");
    rows.MoveFirst();
    EXPECT_TRUE(rows.Update());
    ASSERT_TRUE(rows.Delete()) << rows.GetLastException();
    EXPECT_EQ(Stored(), "2:two 3:three 4:four");

    ASSERT_TRUE(rows.AddNew());
    rows.SetFieldValue("id", 5);
    rows.SetFieldValue("name", "five");
    rows.MoveFirst();
    rows.CancelUpdate();  // the new row is saved: nothing is left to cancel
    EXPECT_EQ(rows.GetRecordCount(), 4u);
    EXPECT_EQ(Name(rows), "two");
    EXPECT_EQ(Stored(), "2:two 3:three 4:four 5:five");

    // Deleting a new row that was never saved drops only it.
    ASSERT_TRUE(rows.AddNew());
    rows.SetFieldValue("id", 6);
    ASSERT_TRUE(rows.Delete());
    EXPECT_EQ(rows.GetRecordCount(), 4u);
    EXPECT_EQ(Stored(), "2:two 3:three 4:four 5:five");
}

TEST_P(EditTest, AMoveWhoseSaveFailsStaysOnTheRowAndReportsIt) {
    CADORecordset rows(m_db.get());
    Open(rows);
    rows.MoveLast();
    ASSERT_TRUE(rows.AddNew());
    rows.SetFieldValue("id", 2);  // taken
    rows.SetFieldValue("name", "clash");
    EXPECT_THROW(rows.MoveFirst(), _com_error);
    EXPECT_EQ(Name(rows), "clash");
    EXPECT_THROW(rows.MoveNext(), _com_error);
    // Mended, the row goes with the next move.
    ASSERT_TRUE(rows.SetFieldValue("id", 7));
    rows.MovePrevious();
    EXPECT_EQ(Name(rows), "three");
    EXPECT_EQ(Stored(), "1:one 2:two 3:three 7:clash");

    // A cancelled failure leaves the row where the host found it, with nothing written.
    rows.Edit();
    rows.SetFieldValue("id", 1);
    EXPECT_THROW(rows.MoveFirst(), _com_error);
    rows.CancelUpdate();
    CString id;
    rows.GetFieldValue("id", id);
    EXPECT_EQ(id, "3");
    rows.MoveFirst();
    EXPECT_EQ(Name(rows), "one");
    EXPECT_EQ(Stored(), "1:one 2:two 3:three 7:clash");
}

TEST_P(EditTest, InBatchesEachChangeStaysWithItsRow) {
    CADORecordset rows(m_db.get());
    Open(rows, CADORecordset::lockBatchOptimistic);
    rows.Edit();
    rows.SetFieldValue("name", "uno");
    rows.MoveNext();
    rows.Edit();
    rows.SetFieldValue("name", "dos");
    rows.MoveNext();
    rows.CancelUpdate();  // nothing pending on this row
    ASSERT_TRUE(rows.AddNew());
    rows.SetFieldValue("id", 4);
    rows.SetFieldValue("name", "four");
    rows.MoveFirst();
    EXPECT_EQ(Name(rows), "uno");
    EXPECT_EQ(Stored(), "1:one 2:two 3:three");
    ASSERT_TRUE(rows.UpdateBatch()) << rows.GetLastException();
    EXPECT_EQ(Stored(), "1:uno 2:dos 3:three 4:four");

    // CancelBatch takes back every pending change, the one in progress included.
    rows.Edit();
    rows.SetFieldValue("name", "x");
    rows.MoveNext();
    rows.Edit();
    rows.SetFieldValue("name", "y");
    rows.CancelBatch();
    rows.MoveFirst();
    EXPECT_EQ(Name(rows), "uno");
    rows.MoveNext();
    EXPECT_EQ(Name(rows), "dos");
    ASSERT_TRUE(rows.UpdateBatch());
    EXPECT_EQ(Stored(), "1:uno 2:dos 3:three 4:four");
}

// Rows that only their values can find: a table without a key, with times that carry fractions of a second.
TEST_P(EditTest, EditsRowsFoundByFractionalTimesAndTimesOfDay) {
    Run("create table stamps (made timestamp, at time, name varchar(10))");
    Run(IsPostgres() ? "insert into stamps values (now(), '09:05:00.25', 'a')"
                     : "insert into stamps values ('2010-07-28 09:05:00.123', '09:05:00.250', 'a')");
    Run("insert into stamps values ('2010-07-28 09:05:00.500', '23:59:59.750', 'b')");
    Run("insert into stamps values ('2010-07-28 09:05:01', '12:00:00', 'c')");
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select * from stamps order by name", CADORecordset::openQuery));
    // A time of day is no day at all: it keeps the variant's day zero.
    COleDateTime at;
    ASSERT_TRUE(rows.GetFieldValue("at", at));
    EXPECT_EQ(at.GetYear(), 1899);
    EXPECT_EQ(at.GetDay(), 30);
    EXPECT_EQ(at.GetHour(), 9);
    ASSERT_NO_FATAL_FAILURE(RenameEach(rows, {"A", "B", "C"}));
    EXPECT_EQ(Scalar("select count(*) from stamps where name in ('A', 'B', 'C')"), "3");
    // The values read are the values stored, to the fraction, so the rows are still found the next time round.
    rows.MoveFirst();
    rows.Edit();
    rows.SetFieldValue("name", "A2");
    ASSERT_TRUE(rows.Update()) << rows.GetLastErrorStr();
    rows.MoveNext();
    ASSERT_TRUE(rows.Delete()) << rows.GetLastErrorStr();
    EXPECT_EQ(Scalar("select count(*) from stamps"), "2");
    EXPECT_EQ(Scalar("select name from stamps where name like 'A%'"), "A2");
}

TEST_P(EditTest, FindsEveryMicrosecondAgain) {
    Run("create table stamps (made timestamp, n integer)");
    // Two hundred instants that step by an uneven fraction, to the engine's own precision.
    Run(IsPostgres()
            ? "insert into stamps select timestamp '2027-01-04 21:19:08' + i * interval '1.000037 second', i "
              "from generate_series(1, 200) as i"
            : "insert into stamps with recursive s(i) as (select 1 union all select i + 1 from s where i < 200) "
              "select strftime('%Y-%m-%d %H:%M:%f', '2027-01-04 21:19:08', '+' || (i * 1.037) || ' seconds'), i "
              "from s");
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select made, n from stamps", CADORecordset::openQuery));
    int updated = 0;
    for (; !rows.IsEof(); rows.MoveNext()) {
        rows.Edit();
        rows.SetFieldValue("n", 0);
        updated += rows.Update() ? 1 : 0;
    }
    EXPECT_EQ(updated, 200) << rows.GetLastErrorStr();
    EXPECT_EQ(Scalar("select count(*) from stamps where n = 0"), "200");
}

// Far from day zero a date cannot hold every microsecond; such a row is still found, the last instant of the
// calendar included.
TEST_P(EditTest, FindsFarInstantsAgain) {
    Run("create table stamps (made timestamp, n integer)");
    Run(IsPostgres()
            ? "insert into stamps select timestamp '2500-01-04 21:19:08' + i * interval '1.000037 second', i "
              "from generate_series(1, 100) as i"
            : "insert into stamps with recursive s(i) as (select 1 union all select i + 1 from s where i < 100) "
              "select strftime('%Y-%m-%d %H:%M:%f', '2500-01-04 21:19:08', '+' || (i * 1.037) || ' seconds'), i "
              "from s");
    Run(IsPostgres() ? "insert into stamps values ('9999-12-31 23:59:59.999999', 0), ('2200-01-01 00:00:00.000001', 0)"
                     : "insert into stamps values ('9999-12-31 23:59:59.999', 0), ('2200-01-01 00:00:00.001', 0)");
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select made, n from stamps", CADORecordset::openQuery));
    int updated = 0;
    for (; !rows.IsEof(); rows.MoveNext()) {
        rows.Edit();
        rows.SetFieldValue("n", -1);
        updated += rows.Update() ? 1 : 0;
    }
    EXPECT_EQ(updated, 102) << rows.GetLastErrorStr();
    EXPECT_EQ(Scalar("select count(*) from stamps where n = -1"), "102");
}

TEST_P(EditTest, EmptiesFieldsOnlyInAnEdit) {
    CADORecordset rows(m_db.get());
    Open(rows);
    EXPECT_FALSE(rows.IsFieldEmpty("name"));
    EXPECT_FALSE(rows.SetFieldEmpty("name"));
    rows.Edit();
    ASSERT_TRUE(rows.SetFieldEmpty(1));
    EXPECT_TRUE(rows.IsFieldEmpty("name"));
    EXPECT_TRUE(rows.IsFieldNull(1));
    ASSERT_TRUE(rows.Update()) << rows.GetLastErrorStr();
    EXPECT_EQ(Stored(), "1: 2:two 3:three");
    EXPECT_EQ(Scalar("select count(*) from items where name is null"), "1");
    EXPECT_FALSE(rows.IsFieldEmpty("no_such_field"));
    EXPECT_EQ(rows.GetLastError(), 0x800A0CC1u);
}

TEST_P(EditTest, RequeryReadsTheRowsAgainAfterSavingTheEdit) {
    CADORecordset rows(m_db.get());
    Open(rows);
    Run("update items set name = 'changed' where id = 3");
    rows.Edit();
    rows.SetFieldValue("name", "uno");
    ASSERT_TRUE(rows.Requery()) << rows.GetLastErrorStr();
    EXPECT_EQ(Name(rows), "uno");
    rows.MoveLast();
    EXPECT_EQ(Name(rows), "changed");
    EXPECT_FALSE(rows.SetFieldValue("name", "x"));  // the edit went with the requery
    EXPECT_EQ(Stored(), "1:uno 2:two 3:changed");
    CADORecordset unopened;
    EXPECT_TRUE(unopened.Requery());
}

TEST_P(EditTest, NextRecordsetWalksEveryResultOfACommand) {
    CADOCommand command(m_db.get(),
                        "select id from items where id = 1; update items set name = name; select name from "
                        "items where id = 2",
                        CADOCommand::typeCmdText);
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Execute(&command)) << rows.GetLastErrorStr();
    CString value;
    ASSERT_TRUE(rows.GetFieldValue("id", value));
    EXPECT_EQ(value, "1");
    ASSERT_EQ(rows.NextRecordset(), rows.GetRecordset());
    ASSERT_TRUE(rows.IsRecordValid());
    EXPECT_EQ(rows.GetFieldCount(), 0);  // the update's count, without rows
    rows.NextRecordset();
    ASSERT_TRUE(rows.GetFieldValue("name", value));
    EXPECT_EQ(value, "two");
    rows.NextRecordset();
    EXPECT_FALSE(rows.IsRecordValid());
    EXPECT_EQ(rows.NextRecordset(), nullptr);
}

// A clone shares its rows: a row that one of them deletes, or a new row that one cancels, is gone for the other too.
TEST_P(EditTest, ClonesFindRowsThatTheOtherRemovedGone) {
    CADORecordset rows(m_db.get());
    Open(rows);
    CADORecordset clone;
    ASSERT_TRUE(rows.Clone(clone));
    clone.MoveFirst();
    rows.MoveFirst();
    ASSERT_TRUE(rows.Delete());
    CString name;
    EXPECT_FALSE(clone.GetFieldValue("name", name));
    EXPECT_EQ(clone.GetLastError(), 0x800A0BCDu);
    clone.MoveNext();
    EXPECT_EQ(Name(clone), "two");

    ASSERT_TRUE(rows.AddNew());
    rows.SetFieldValue("id", 4);
    CADORecordset during;
    ASSERT_TRUE(rows.Clone(during));
    rows.CancelUpdate();
    during.MoveLast();
    EXPECT_FALSE(during.GetFieldValue("name", name));
    during.MovePrevious();
    EXPECT_EQ(Name(during), "three");
    EXPECT_EQ(Stored(), "2:two 3:three");
}

// Reading the rows again, or undoing a batch, leaves the recordset on a real row: the gap that a deleted row left
// is gone with it, and so is how far a field was read in pieces.
TEST_P(EditTest, RequeryAndCancelBatchLeaveNoDeletedRowBehind) {
    CADORecordset rows(m_db.get());
    Open(rows);
    CString piece;
    ASSERT_TRUE(rows.GetChunk("name", piece));
    EXPECT_EQ(piece, "one");
    rows.MoveNext();
    ASSERT_TRUE(rows.Delete());
    ASSERT_TRUE(rows.Requery());
    EXPECT_EQ(Name(rows), "one");
    ASSERT_TRUE(rows.GetChunk("name", piece)) << rows.GetLastErrorStr();
    EXPECT_EQ(piece, "one");
    EXPECT_EQ(rows.GetRecordCount(), 2u);

    CADORecordset batch(m_db.get());
    Open(batch, CADORecordset::lockBatchOptimistic);
    batch.MoveLast();
    ASSERT_TRUE(batch.Delete());
    batch.CancelBatch();
    EXPECT_EQ(Name(batch), "one");
    EXPECT_EQ(batch.GetRecordCount(), 2u);
    EXPECT_TRUE(batch.UpdateBatch());
    EXPECT_EQ(Stored(), "1:one 3:three");
}

// Without a key a row is found by every value, floating-point ones too, whatever digits the engine hands out for
// them; and a write never lands on two rows that the values read cannot tell apart.
TEST_P(EditTest, EditsRowsFoundByFloatingPointValues) {
    Run("create table measures (ratio double precision, small real, name varchar(10))");
    Run("insert into measures values (0.30000000000000004, 0.1, 'a')");
    Run("insert into measures values (123456.78901234567, -3.4e38, 'b')");
    Run("insert into measures values (-1e-300, 1.17549435e-38, 'c')");
    Run("insert into measures values (2.718281828459045e200, 0, 'd')");
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select * from measures order by name", CADORecordset::openQuery));
    ASSERT_NO_FATAL_FAILURE(RenameEach(rows, {"A", "B", "C", "D"}));
    EXPECT_EQ(Scalar("select count(*) from measures where name in ('A', 'B', 'C', 'D')"), "4");
    rows.MoveFirst();
    ASSERT_TRUE(rows.Delete()) << rows.GetLastErrorStr();
    EXPECT_EQ(Scalar("select count(*) from measures"), "3");

    Run("create table twins (ratio double precision, name varchar(10))");
    Run("insert into twins values (0.3, 'a')");
    Run("insert into twins values (0.30000000000000004, 'a')");
    CADORecordset twins(m_db.get());
    ASSERT_TRUE(twins.Open("select * from twins", CADORecordset::openQuery));
    twins.Edit();
    twins.SetFieldValue("name", "b");
    const BOOL written = twins.Update();
    EXPECT_EQ(Scalar("select count(*) from twins where name = 'b'"), written ? "1" : "0");
    if (IsPostgres()) {
        EXPECT_TRUE(written) << twins.GetLastErrorStr();  // its values are read to the last bit
    }
}

// A whole number is read whole, whatever width its column was declared with (SQLite keeps 64 bits in any integer
// column): cut to 32 bits, the key of one row would name another, and deleting it would delete that one.
TEST_P(EditTest, WholeNumbersBeyondTheirColumnsWidthFindTheirOwnRow) {
    Run(IsPostgres() ? "create table wide (id bigint primary key, n bigint, name varchar(10))"
                     : "create table wide (id integer primary key, n int, name varchar(10))");
    Run("insert into wide values (1, 1, 'one')");
    Run("insert into wide values (4294967297, -4294967296, 'big')");
    Run("insert into wide values (2, 70000, 'two')");
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select * from wide order by id", CADORecordset::openQuery));
    rows.MoveLast();
    LONGLONG id = 0, n = 0;
    ASSERT_TRUE(rows.GetFieldValue("id", id));
    ASSERT_TRUE(rows.GetFieldValue("n", n));
    EXPECT_EQ(id, 4294967297LL);
    EXPECT_EQ(n, -4294967296LL);
    CString text;
    ASSERT_TRUE(rows.GetFieldValue("id", text));
    EXPECT_EQ(text, "4294967297");
    rows.Edit();
    rows.SetFieldValue("name", "BIG");
    ASSERT_TRUE(rows.Update()) << rows.GetLastErrorStr();
    EXPECT_EQ(Scalar("select name from wide where id = 4294967297"), "BIG");
    ASSERT_TRUE(rows.Delete()) << rows.GetLastErrorStr();
    EXPECT_EQ(Scalar("select count(*) from wide where id in (1, 2)"), "2");
    EXPECT_EQ(Scalar("select count(*) from wide"), "2");
}

// A batch call for the current row acts on that row alone, a row just deleted included (it is current until the
// next move); the other rows keep their pending changes.
TEST_P(EditTest, BatchCallsForTheCurrentRowLeaveTheOthersPending) {
    CADORecordset rows(m_db.get());
    Open(rows, CADORecordset::lockBatchOptimistic);
    rows.Edit();
    rows.SetFieldValue("name", "uno");
    rows.MoveNext();
    ASSERT_TRUE(rows.Delete());
    ASSERT_TRUE(rows.UpdateBatch(CADORecordset::affectCurrent)) << rows.GetLastErrorStr();
    EXPECT_EQ(Stored(), "1:one 3:three");

    rows.MoveLast();
    rows.Edit();
    rows.SetFieldValue("name", "tres");
    rows.CancelBatch(CADORecordset::affectCurrent);
    EXPECT_EQ(Name(rows), "three");
    ASSERT_TRUE(rows.Delete());
    rows.CancelBatch(CADORecordset::affectCurrent);
    EXPECT_EQ(Name(rows), "three");  // the deletion undone, its row is current again
    EXPECT_EQ(rows.GetRecordCount(), 2u);
    ASSERT_TRUE(rows.UpdateBatch()) << rows.GetLastErrorStr();
    EXPECT_EQ(Stored(), "1:uno 3:three");
}

}  // namespace
}  // namespace pavlet::test
