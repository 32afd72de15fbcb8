// CADORecordset on the real engines: opening, moving, counting, editing and writing back.

#include <cmath>
#include <cstring>

#include "database_fixture.h"
#include "pavlet/platform/encoding.h"

namespace pavlet::test {
namespace {

// Each test starts from the same five rows, and the expected values below lean on them: ids 1 to 5
// are apple, pear, plum, fig and peach, and only apple has a time. A changed price or name here
// shifts the results of the sorting, filtering and counting tests.
class RecordsetTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A skip or a fatal assertion returns only from the function it stands in, so the base
        // SetUp comes back here either way. Without this check the statements below would run with
        // no usable database.
        if (IsSkipped() || HasFatalFailure()) return;
        Run("create table items (id integer primary key, name varchar(40), price numeric(10,2), made timestamp)");
        Run("insert into items values (1, 'apple', 1.50, '2010-07-28 09:05:00')");
        Run("insert into items values (2, 'pear', 2.25, null)");
        Run("insert into items values (3, 'plum', 0.75, null)");
        Run("insert into items values (4, 'fig', 3.00, null)");
        Run("insert into items values (5, 'peach', 2.00, null)");
    }

    // Walks the rows in the order shown, so an active filter or sort decides what is returned. It
    // leaves the recordset past its last row; callers that need a current row must move again
    // afterwards.
    std::vector<std::string> Names(CADORecordset& rows) {
        std::vector<std::string> names;
        for (rows.MoveFirst(); !rows.IsEof(); rows.MoveNext()) {
            CString name;
            rows.GetFieldValue("name", name);
            names.push_back(name.GetString());
        }
        return names;
    }

    using Names_t = std::vector<std::string>;
};
// Every TEST_P of this class runs once per engine, so an expectation has to hold on all of them or
// branch on IsPostgres().
PAV_FOR_EACH_ENGINE(RecordsetTest);

TEST_P(RecordsetTest, OpensAndMoves) {
    CADORecordset rows(m_db.get());
    // The leading blanks are dropped from the kept query, as the next check shows; error reports
    // quote the trimmed text too.
    ASSERT_TRUE(rows.Open("   select * from items order by id", CADORecordset::openQuery)) << rows.GetLastException();
    EXPECT_STREQ(rows.GetQuery(), "select * from items order by id");
    EXPECT_TRUE(rows.IsOpen());
    EXPECT_EQ(rows.GetFieldCount(), 4);
    EXPECT_EQ(rows.GetRecordCount(), 5u);
    // No lock type was passed to Open, so this is its default. With it an Update goes to the
    // database at once, unlike the batch lock used further down.
    EXPECT_EQ(rows.GetLockType(), CADORecordset::lockOptimistic);
    EXPECT_EQ(rows.GetCursorType(), CADORecordset::openStatic);
    rows.MoveLast();
    int id = 0;
    rows.GetFieldValue("id", id);
    EXPECT_EQ(id, 5);
    rows.MovePrevious();
    // Positions of fields count from 0, so this is id again, now of the row before the last.
    rows.GetFieldValue(0, id);
    EXPECT_EQ(id, 4);
    // Five rows in pages of two make pages of 2, 2 and 1, hence 3 pages. Page 3 starts at row (3 -
    // 1) * 2 + 1 = 5, as row positions count from 1.
    rows.SetPageSize(2);
    EXPECT_EQ(rows.GetPageCount(), 3);
    rows.SetAbsolutePage(3);
    EXPECT_EQ(rows.GetAbsolutePosition(), 5);
    rows.MoveNext();
    EXPECT_TRUE(rows.IsEof());
    // Past the last row the position is a marker value, not 6.
    EXPECT_EQ(rows.GetAbsolutePosition(), CADORecordset::positionEOF);

    CString made;
    rows.MoveFirst();
    ASSERT_TRUE(rows.GetFieldValue("made", made));
    EXPECT_EQ(made, "2010-07-28 09:05:00");
    // The buffer forms cut the text at the buffer's size and leave "" when the read fails.
    char buffer[8] = "zzzzzzz";
    // Eight bytes hold seven characters and the terminator, so "2010-07-28 09:05:00" becomes
    // "2010-07". The cut is not reported: the call still returns TRUE.
    EXPECT_TRUE(rows.GetFieldValue("made", buffer, sizeof buffer, nullptr));
    EXPECT_STREQ(buffer, "2010-07");
    EXPECT_TRUE(rows.GetFieldValueNoTrim(3, buffer, sizeof buffer, "%Y"));
    EXPECT_STREQ(buffer, "2010");
    // The buffer still holds "2010" from the read before, so the empty text afterwards comes from
    // the failed call itself.
    EXPECT_FALSE(rows.GetFieldValue("no_such_field", buffer, sizeof buffer, nullptr));
    EXPECT_STREQ(buffer, "");
    COleDateTime date;
    ASSERT_TRUE(rows.GetFieldValue("made", date));
    EXPECT_EQ(date.GetMinute(), 5);
    rows.MoveNext();
    // Row 2 has no time. Reading a null succeeds and reports it through the status of the date, so
    // a caller who looks at the return value alone misses it.
    ASSERT_TRUE(rows.GetFieldValue("made", date));
    EXPECT_EQ(date.GetStatus(), COleDateTime::null);
    EXPECT_TRUE(rows.IsFieldNull("made"));
    COleDateTime untouched(2001, 1, 1, 0, 0, 0);
    // An integer is not taken for a date. Unlike the buffer forms, this one leaves the target as
    // it was when it fails.
    EXPECT_FALSE(rows.GetFieldValue("id", untouched));
    EXPECT_EQ(untouched.GetYear(), 2001);

    EXPECT_FALSE(rows.GetFieldValue("no_such_field", id));
    // This is ADO's code for an item that is not in the collection, here a field name the query
    // does not return.
    EXPECT_EQ(rows.GetLastError(), 0x800A0CC1u);
    EXPECT_THAT(rows.GetLastException(),
                ::testing::StartsWith("Query=select * from items order by id\nCADORecordset Error"));
    EXPECT_FALSE(rows.Open("selec * from items", CADORecordset::openQuery));
    const DWORD before = rows.GetLastError();
    const CString report = rows.GetLastException();
    // An open type of 5 is refused, yet the new query text is already taken over. Error code and
    // report stay those of the failed "selec" statement, so after this kind of FALSE they describe
    // an earlier call.
    EXPECT_FALSE(rows.Open("  x", static_cast<CADORecordset::eAdoOpenEnum>(5)));
    EXPECT_STREQ(rows.GetQuery(), "x");
    EXPECT_EQ(rows.GetLastError(), before);
    EXPECT_EQ(report, rows.GetLastException());
}

TEST_P(RecordsetTest, OpensTablesAndCommandsWithSeveralResults) {
    CADORecordset table(m_db.get());
    // With openTable the text is a bare table name, not a statement, and the cursor reported is a
    // keyset rather than the static one of a query.
    ASSERT_TRUE(table.Open("items", CADORecordset::openTable)) << table.GetLastException();
    EXPECT_EQ(table.GetRecordCount(), 5u);
    EXPECT_EQ(table.GetCursorType(), CADORecordset::openKeyset);

    // The first statement yields no rows and the second does. Execute settles on the result that
    // has rows, while the affected count is that of the update, which touched all 5; ids 4 and 5
    // give fig and peach.
    CADOCommand command(m_db.get(),
                        "update items set price = price + 1; select name from items where id > 3 order by id",
                        CADOCommand::typeCmdText);
    CADORecordset results(m_db.get());
    ASSERT_TRUE(results.Execute(&command)) << results.GetLastException();
    EXPECT_EQ(results.GetRecordsAffected(), 5);
    EXPECT_EQ(Names(results), (Names_t{"fig", "peach"}));

    // A command without any rows still succeeds, so callers must ask IsRecordValid before they
    // read a field. The statement also takes back the price change made above.
    CADOCommand noRows(m_db.get(), "update items set price = price - 1", CADOCommand::typeCmdText);
    CADORecordset none(m_db.get());
    ASSERT_TRUE(none.Execute(&noRows));
    EXPECT_FALSE(none.IsRecordValid());

    CADOCommand failing(m_db.get(), "select nothing from nowhere", CADOCommand::typeCmdText);
    CADORecordset failed(m_db.get());
    EXPECT_FALSE(failed.Execute(&failing));
    // A failed Execute leaves the same text on the command and on the recordset. The check after
    // it rules out that they match merely because both are empty.
    EXPECT_STREQ(failing.GetLastErrorStr(), failed.GetLastErrorStr());
    EXPECT_STRNE(failing.GetLastErrorStr(), "");
}

TEST_P(RecordsetTest, EditsSingleRowsAndWritesThemBack) {
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select * from items order by id", CADORecordset::openQuery));
    // Outside Edit or AddNew a write is refused with no error recorded, so the return value is the
    // sole sign of it. An Update with nothing in edit counts as a success.
    EXPECT_FALSE(rows.SetFieldValue("name", "ignored"));  // no edit in progress
    EXPECT_EQ(rows.GetLastError(), 0u);
    EXPECT_TRUE(rows.Update());
    rows.Edit();
    // A position counts by its low 16 bits, for writes as for reads: this is column 1, "name".
    ASSERT_TRUE(rows.SetFieldValue(0x10000 + 1, "apricot")) << rows.GetLastException();
    ASSERT_TRUE(rows.Update()) << rows.GetLastException();
    // AddNew opens the edit itself, with no call to Edit. The field "made" is not set and the row
    // is accepted without it.
    ASSERT_TRUE(rows.AddNew());
    rows.SetFieldValue("id", 6);
    rows.SetFieldValue("name", "lime");
    rows.SetFieldValue("price", 0.5);
    ASSERT_TRUE(rows.Update()) << rows.GetLastException();
    // The position is set anew so that the delete hits the second row, pear, and not the row just
    // added.
    rows.MoveFirst();
    rows.MoveNext();
    ASSERT_TRUE(rows.Delete()) << rows.GetLastException();
    EXPECT_EQ(Scalar("select name from items where id = 1"), "apricot");
    EXPECT_EQ(Scalar("select name from items where id = 6"), "lime");
    // Five rows, one added and one deleted.
    EXPECT_EQ(Scalar("select count(*) from items"), "5");

    // A row changed under the recordset is no longer found: the update fails, changes nothing and is cancelled.
    Run("update items set name = 'changed' where id = 3");
    rows.MoveFirst();
    ASSERT_TRUE(rows.FindFirst("id = 3"));
    rows.Edit();
    rows.SetFieldValue("name", "mine");
    EXPECT_FALSE(rows.Update());
    // OLE DB's code for a concurrency violation. A caller can tell by it that someone else changed
    // the row, as opposed to a statement the engine rejected.
    EXPECT_EQ(rows.GetLastError(), 0x80040E38u);
    EXPECT_EQ(Scalar("select name from items where id = 3"), "changed");
    CString name;
    rows.GetFieldValue("name", name);
    // The value is the one read at opening: neither the refused "mine" nor the "changed" now in
    // the database. Cancelling does not read the row again, so another Open is needed to see the
    // current state.
    EXPECT_EQ(name, "plum");  // the edit was cancelled

    // A new row that the engine refuses is cancelled too: it leaves the recordset and ends the edit.
    const unsigned long count = rows.GetRecordCount();
    ASSERT_TRUE(rows.AddNew());
    // Id 1 is taken, so the primary key makes the engine refuse the row.
    rows.SetFieldValue("id", 1);
    EXPECT_FALSE(rows.Update());
    EXPECT_NE(rows.GetLastError(), 0u);
    EXPECT_EQ(rows.GetRecordCount(), count);
    // A refused write shows that no edit is in progress any more; a caller has to start again with
    // AddNew or Edit.
    EXPECT_FALSE(rows.SetFieldValue("name", "after"));
}

// Under the batch lock Update only keeps a change in the recordset, and UpdateBatch sends what has
// piled up. The counts are read through separate queries, so they show what the database holds.
TEST_P(RecordsetTest, BatchesSendAllOrNothing) {
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(
        rows.Open("select * from items order by id", CADORecordset::openQuery, CADORecordset::lockBatchOptimistic));
    rows.Edit();
    rows.SetFieldValue("price", 9.0);
    ASSERT_TRUE(rows.Update());
    rows.MoveNext();
    rows.Edit();
    rows.SetFieldValue("price", 8.0);
    ASSERT_TRUE(rows.Update());
    // The two updates above succeeded but have not been sent; the highest price stored is still
    // 3.00.
    EXPECT_EQ(Scalar("select count(*) from items where price > 5"), "0");
    // Nothing is in edit now; the pending changes still go.
    ASSERT_TRUE(rows.UpdateBatch()) << rows.GetLastException();
    EXPECT_EQ(Scalar("select count(*) from items where price > 5"), "2");

    // One of the five rows vanishes behind the recordset, which goes on showing it. The loop edits
    // all five, and the one that cannot be found makes the whole batch fail: the count of 0 shows
    // that the other four were not kept either.
    Run("delete from items where id = 4");
    for (rows.MoveFirst(); !rows.IsEof(); rows.MoveNext()) {
        rows.Edit();
        rows.SetFieldValue("price", 7.0);
        rows.Update();
    }
    EXPECT_FALSE(rows.UpdateBatch());  // the row of id 4 is gone
    EXPECT_EQ(Scalar("select count(*) from items where price = 7"), "0");
}

TEST_P(RecordsetTest, FindsFiltersSortsAndMarks) {
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select * from items order by id", CADORecordset::openQuery));
    // Both * and % work as wildcards. Names starting with p are pear (2), plum (3) and peach (5),
    // so two calls of FindNext succeed and the third fails.
    ASSERT_TRUE(rows.FindFirst("name LIKE 'p*'"));
    int id = 0;
    rows.GetFieldValue("id", id);
    EXPECT_EQ(id, 2);
    ASSERT_TRUE(rows.FindNext());
    rows.GetFieldValue("id", id);
    EXPECT_EQ(id, 3);
    ASSERT_TRUE(rows.FindNext());
    EXPECT_FALSE(rows.FindNext());
    // A search that finds nothing does not stay on the last match: forward it ends past the last
    // row, backward before the first. Callers must move before they read again.
    EXPECT_TRUE(rows.IsEof());
    rows.MoveLast();
    EXPECT_FALSE(rows.Find("price > 100", CADORecordset::searchBackward));
    EXPECT_TRUE(rows.IsBof());
    // A row with id 1 exists, so the FALSE is due to the direction value, which is refused.
    EXPECT_FALSE(rows.Find("id = 1", static_cast<CADORecordset::eAdoSearchEnum>(2)));

    // No bookmark has been taken yet, which gives FALSE. A bookmark whose row is hidden by a
    // filter throws instead, as the next test shows.
    EXPECT_FALSE(rows.SetBookmark());
    rows.MoveFirst();
    rows.MoveNext();
    // The recordset keeps the bookmark itself, so GetBookmark has to come before SetBookmark on
    // the same object.
    rows.GetBookmark();
    rows.MoveLast();
    ASSERT_TRUE(rows.SetBookmark());
    rows.GetFieldValue("id", id);
    EXPECT_EQ(id, 2);

    ASSERT_TRUE(rows.SetFilter("price >= 2 AND (name = 'pear' OR name LIKE '%ch')"));
    // The price test passes pear (2.25), fig (3.00) and peach (2.00); the names in brackets then
    // drop fig. Rows come in their own order, by id.
    EXPECT_EQ(Names(rows), (Names_t{"pear", "peach"}));
    EXPECT_FALSE(rows.SetFilter("price >>> 2"));
    // ADO's code for an invalid argument: the filter text does not parse.
    EXPECT_EQ(rows.GetLastError(), 0x800A0BB9u);
    EXPECT_EQ(Names(rows), (Names_t{"pear", "peach"}));  // the bad filter changed nothing
    ASSERT_TRUE(rows.SetFilter("id LIKE 5"));            // a number as a pattern: compared as its text
    EXPECT_EQ(Names(rows), (Names_t{"peach"}));
    ASSERT_TRUE(rows.SetFilter(""));
    // The prices run 3.00, 2.25, 2.00, 1.50, 0.75. No two are equal, so the second key decides
    // nothing here.
    ASSERT_TRUE(rows.SetSort("price DESC, name"));
    EXPECT_EQ(Names(rows), (Names_t{"fig", "pear", "peach", "apple", "plum"}));
    EXPECT_FALSE(rows.SetSort("nothing"));
    // An unknown column in a sort returns FALSE, but in a search it throws, so callers that pass
    // conditions from outside need a catch around Find.
    EXPECT_THROW(rows.Find("nothing = 1"), _com_error);

    CADORecordset clone;
    ASSERT_TRUE(rows.Clone(clone));
    clone.MoveLast();
    CString name;
    clone.GetFieldValue("name", name);
    // The sort by price does not carry over: by id the last row is peach, whereas in the sorted
    // rows the last is plum.
    EXPECT_EQ(name, "peach");  // a clone starts in the rows' own order
    rows.MoveFirst();
    rows.GetFieldValue("name", name);
    EXPECT_EQ(name, "fig");  // each keeps its own position
}

// A bookmark finds its row wherever the row now stands: in a sorted view, after rows were added and deleted, and
// not at all once a filter hides it. A search goes on from the row it found last, in the order shown.
TEST_P(RecordsetTest, BookmarksFindTheirRowsInAnyOrder) {
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select * from items order by id", CADORecordset::openQuery));
    // The new row gets no price, and the filter at the end of the test relies on that null.
    ASSERT_TRUE(rows.AddNew());
    rows.SetFieldValue("id", 6);
    rows.SetFieldValue("name", "quince");
    ASSERT_TRUE(rows.Update()) << rows.GetLastErrorStr();
    CString name;
    const auto at = [&] {
        rows.GetFieldValue("name", name);
        return name.str();
    };
    // The view is now apple, fig, peach, pear, plum, quince, so the first match is peach with id
    // 5, not pear with id 2.
    ASSERT_TRUE(rows.SetSort("name"));
    ASSERT_TRUE(rows.FindFirst("name LIKE 'p*'"));
    EXPECT_EQ(at(), "peach");
    // This puts the current row on apple, yet the next search gives pear and not peach again: it
    // continues after the row found last, not after the current one.
    rows.MoveFirst();
    ASSERT_TRUE(rows.FindNext());
    EXPECT_EQ(at(), "pear");
    ASSERT_TRUE(rows.FindNext());
    EXPECT_EQ(at(), "plum");
    rows.GetBookmark();
    // The failed search leaves plum, and the bookmark taken there brings the recordset back.
    EXPECT_FALSE(rows.FindNext());
    ASSERT_TRUE(rows.SetBookmark());
    EXPECT_EQ(at(), "plum");

    // An empty sort restores the rows' own order, so the first row, which is then deleted, is
    // apple, and the last is the added quince.
    ASSERT_TRUE(rows.SetSort(""));
    rows.MoveFirst();
    ASSERT_TRUE(rows.Delete());
    rows.MoveLast();
    rows.GetBookmark();
    EXPECT_EQ(at(), "quince");
    // One bookmark is used twice, from a different row each time; going back to it does not use it
    // up.
    for (const char* start : {"id = 2", "id = 4"}) {
        ASSERT_TRUE(rows.FindFirst(start));
        ASSERT_TRUE(rows.SetBookmark());
        EXPECT_EQ(at(), "quince");
    }
    // Quince has no price, and a null does not pass the comparison, so the marked row is hidden.
    // SetBookmark then throws rather than return FALSE.
    ASSERT_TRUE(rows.SetFilter("price < 3"));
    EXPECT_THROW(rows.SetBookmark(), _com_error);
}

// Chains of any length are parsed and evaluated without a level of the stack per term; nesting is still capped.
TEST_P(RecordsetTest, FiltersWithChainsOfAnyLength) {
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select * from items order by id", CADORecordset::openQuery));
    std::string anyOf, allOf;
    // The OR chain asks for ids 1000 to 100999, which no row has, so its last terms alone decide:
    // fig by name, and pear as id 2 with 2.25 above 2. In the AND chain the first term, id < 3, is
    // the tightest and leaves apple and pear.
    for (int i = 0; i < 100000; ++i) {
        anyOf += "id = " + std::to_string(1000 + i) + " OR ";
        allOf += "id < " + std::to_string(3 + i) + " AND ";
    }
    ASSERT_TRUE(rows.SetFilter((anyOf + "name = 'fig' OR (id = 2 AND price > 2)").c_str())) << rows.GetLastErrorStr();
    EXPECT_EQ(Names(rows), (Names_t{"pear", "fig"}));
    ASSERT_TRUE(rows.SetFilter((allOf + "id > 0").c_str()));
    EXPECT_EQ(Names(rows), (Names_t{"apple", "pear"}));
    // Nesting of 65 brackets is refused and 60 is accepted, so the limit lies between. The nested
    // form below also has a term after its closing brackets, which must still be read at the outer
    // level.
    const std::string deep = std::string(65, '(') + "id = 1" + std::string(65, ')');
    EXPECT_FALSE(rows.SetFilter(deep.c_str()));
    const std::string nested = std::string(60, '(') + "id = 1" + std::string(60, ')') + " OR id = 3";
    ASSERT_TRUE(rows.SetFilter(nested.c_str()));
    EXPECT_EQ(Names(rows), (Names_t{"apple", "plum"}));
}

TEST_P(RecordsetTest, WritesTextAndXmlAndReadsThemBack) {
    TempFolder folder;
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(
        rows.Open("select id, name, price, made from items where id <= 2 order by id", CADORecordset::openQuery));
    CString text;
    // By default a tab separates the fields, a carriage return ends each row and a null is written
    // as nothing. The price 1.50 comes out as 1.5. The call reads to the end, hence the MoveFirst
    // before the next one.
    rows.GetString(text);
    EXPECT_EQ(text, "1\tapple\t1.5\t2010-07-28 09:05:00\r2\tpear\t2.25\t\r");
    EXPECT_TRUE(rows.IsEof());
    rows.MoveFirst();
    // The last argument limits the output to one row. That row has no null, so the "NULL"
    // replacement does not show.
    rows.GetString(text, ",", "\n", "NULL", 1);
    EXPECT_EQ(text, "1,apple,1.5,2010-07-28 09:05:00\n");

    const std::string path = folder.Path("rows.xml");
    ASSERT_TRUE(rows.SaveAsXML(path.c_str())) << rows.GetLastException();
    CADORecordset loaded;
    ASSERT_TRUE(loaded.OpenXML(path.c_str())) << loaded.GetLastException();
    EXPECT_FALSE(loaded.IsOpen());  // it has no connection of its own
    EXPECT_EQ(loaded.GetRecordCount(), 2u);
    loaded.MoveFirst();
    COleDateTime made;
    ASSERT_TRUE(loaded.GetFieldValue("made", made));
    EXPECT_EQ(made.Format(), "2010-07-28 09:05:00");
    loaded.MoveNext();
    // A null comes back as a null and not as an empty or zero time.
    EXPECT_TRUE(loaded.IsFieldNull("made"));
    double price = 0;
    loaded.GetFieldValue("price", price);
    EXPECT_DOUBLE_EQ(price, 2.25);

    // None of the elements is closed, so the file is not well-formed XML and the load fails with
    // the general E_FAIL.
    const std::string broken = folder.Write("broken.xml", "<xml><s:Schema><s:ElementType>");
    CADORecordset bad;
    EXPECT_FALSE(bad.OpenXML(broken.c_str()));
    EXPECT_EQ(bad.GetLastError(), 0x80004005u);
    // A row may carry each attribute once; among many, a repeated one is still found.
    const std::string head =
        "<xml xmlns:s='s' xmlns:rs='rs' xmlns:z='z'><s:Schema><s:ElementType name='row'><s:AttributeType name='a'/>"
        "</s:ElementType></s:Schema><rs:data>";
    std::string many;
    for (int i = 0; i < 40; ++i) many += " b" + std::to_string(i) + "='1'";
    const std::string once = folder.Write("once.xml", head + "<z:row a='1'" + many + "/></rs:data></xml>");
    // The forty extra attributes are not declared in the schema and do not stop the load. The same
    // object failed to load before and can still be used.
    ASSERT_TRUE(bad.OpenXML(once.c_str())) << bad.GetLastException();
    // The two values of "a" stand at either end of the forty others, so comparing neighbours alone
    // would not find the repeat.
    const std::string twice = folder.Write("twice.xml", head + "<z:row a='1'" + many + " a='2'/></rs:data></xml>");
    CADORecordset refused;
    EXPECT_FALSE(refused.OpenXML(twice.c_str()));
}

// Saved rows open again whatever the columns are called and whatever the texts hold, and the file stays XML that a
// strict reader takes: no control characters, raw or as references, besides tab, line feed and carriage return.
TEST_P(RecordsetTest, SavesAnyNamesAndTextsAsWellFormedXml) {
    TempFolder folder;
    const std::string chinese = PAV_TEXT("名称");
    const char* control =
        IsPostgres() ? "chr(1) || 'a' || chr(31) || chr(9) || chr(10) || chr(13) || chr(57344) || chr(65534)"
                     : "char(1) || 'a' || char(31) || char(9) || char(10) || char(13) || char(57344) || char(65534)";
    // Two columns share the name dup, and c1_2 looks like a suffixed c1, so names made unique with
    // a suffix in the file could clash with a real column.
    const std::string query = std::string("select id as c1, name as \"") + chinese + "\", " + control +
                              " as dup, price as dup, name as c1_2 from items where id = 1";
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open(query.c_str(), CADORecordset::openQuery)) << rows.GetLastException();
    const std::string path = folder.Path("rows.xml");
    ASSERT_TRUE(rows.SaveAsXML(path.c_str())) << rows.GetLastException();

    const std::string xml = folder.Read("rows.xml");
    EXPECT_EQ(xml.find("\xEF\xBF\xBE"), std::string::npos);  // U+FFFE
    for (char c : xml) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r');
    // Each reference allowed is exactly five characters long, such as &#x9; so comparing five
    // characters from the "&#" is enough. Decimal forms would fail here too.
    for (size_t at = xml.find("&#"); at != std::string::npos; at = xml.find("&#", at + 1)) {
        EXPECT_THAT(xml.substr(at, 5), ::testing::AnyOf("&#x9;", "&#xA;", "&#xD;"));
    }

    CADORecordset loaded;
    ASSERT_TRUE(loaded.OpenXML(path.c_str())) << loaded.GetLastException();
    ASSERT_EQ(loaded.GetFieldCount(), 5);
    const char* names[] = {"c1", chinese.c_str(), "dup", "dup", "c1_2"};
    for (int i = 0; i < 5; ++i) {
        tagADOFIELDINFO info;
        ASSERT_TRUE(loaded.GetFieldInfo(i, &info));
        // The loaded fields carry the names of the query, repeated ones included, and not the
        // forms the file may need.
        EXPECT_STREQ(info.m_strName, names[i]);
    }
    CString text;
    ASSERT_TRUE(loaded.GetFieldValue("c1", text));
    EXPECT_EQ(text, "1");
    ASSERT_TRUE(loaded.GetFieldValue(chinese.c_str(), text));
    EXPECT_EQ(text, "apple");
    ASSERT_TRUE(loaded.GetFieldValue(4, text));
    EXPECT_EQ(text, "apple");
    _variant_t saved, read;
    // Saving leaves the recordset on a row it can read, so no MoveFirst is needed here, unlike
    // after GetString.
    ASSERT_TRUE(rows.GetFieldValue(2, saved));
    ASSERT_TRUE(loaded.GetFieldValue(2, read));
    ASSERT_EQ(read.vt, VT_BSTR);
    // The text is compared by its counted length, all 8 UTF-16 units. U+0001, U+001F and U+FFFE
    // come back although the checks above keep them out of the file, so it must carry them in some
    // escaped form. The literal is split after \x01 because the hex escape would otherwise swallow
    // the "a".
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(read.bstrVal), SysStringLen(read.bstrVal)),
              u"\x01"
              u"a\x1F\t\n\r\xE000\xFFFE");
    // Passing true makes each _bstr_t copy the string. Without the copy the temporaries would free
    // strings that the two variants still own.
    EXPECT_EQ(_bstr_t(saved.bstrVal, true), _bstr_t(read.bstrVal, true));
    // A name that two columns share finds the first of them, however often it is asked for.
    for (int round = 0; round < 2; ++round) {
        // Names match without regard to case. The first dup is the text and the second the price,
        // so the type tells which was found; the second can be reached by position, as below.
        ASSERT_TRUE(loaded.GetFieldValue("DUP", read));
        EXPECT_EQ(read.vt, VT_BSTR);
    }
    double price = 0;
    ASSERT_TRUE(loaded.GetFieldValue(3, price));
    EXPECT_DOUBLE_EQ(price, 1.5);
}

// Values that no plain digits write, or that the column's type cannot hold, open again as they were saved:
// infinities and NaN in XML Schema's forms, and a number or a time read as its text stays that text.
TEST_P(RecordsetTest, SavesValuesBeyondTheirTypesAndOpensThemAgain) {
    TempFolder folder;
    // SQLite has no literal for infinity, but 9e999 overflows a double and becomes one.
    // PostgreSQL's time type accepts 24:00:00, which is past the last second of a day.
    const char* query = IsPostgres() ? "select 'Infinity'::float8 as pos, '-Infinity'::real as neg, 'NaN'::float8 "
                                       "as nan, 1e40::numeric as big, '24:00:00'::time as late"
                                     : "select 9e999 as pos, -9e999 as neg";
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open(query, CADORecordset::openQuery)) << rows.GetLastException();
    const std::string path = folder.Path("rows.xml");
    ASSERT_TRUE(rows.SaveAsXML(path.c_str())) << rows.GetLastException();
    // Both queries select pos and neg first and next to each other, so one search text serves both
    // engines.
    EXPECT_NE(folder.Read("rows.xml").find("pos='INF' neg='-INF'"), std::string::npos);
    CADORecordset loaded;
    ASSERT_TRUE(loaded.OpenXML(path.c_str())) << loaded.GetLastException();
    ASSERT_EQ(loaded.GetFieldCount(), rows.GetFieldCount());
    for (int i = 0; i < rows.GetFieldCount(); ++i) {
        CString saved, read;
        ASSERT_TRUE(rows.GetFieldValue(i, saved));
        ASSERT_TRUE(loaded.GetFieldValue(i, read));
        // Values are compared as text because a NaN is not equal to itself as a number.
        EXPECT_EQ(read, saved) << "field " << i;
    }
    double number = 0;
    ASSERT_TRUE(loaded.GetFieldValue("neg", number));
    EXPECT_EQ(number, -HUGE_VAL);
}

// A date holds the years 100 to 9999; an instant outside them is read as its text, never as some other day.
TEST_P(RecordsetTest, ReadsInstantsBeyondTheDateRangeAsTheirText) {
    Run("create table ancient (made timestamp)");
    Run("insert into ancient values ('0001-01-01 00:00:00')");
    // Half a second before the year 100, just under the lower limit. Its text below has six digits
    // of fraction, while a whole second is written with none.
    Run("insert into ancient values ('0099-12-31 23:59:59.5')");
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select made from ancient order by made", CADORecordset::openQuery));
    for (const char* expected : {"0001-01-01 00:00:00", "0099-12-31 23:59:59.500000"}) {
        CString text;
        ASSERT_TRUE(rows.GetFieldValue("made", text));
        EXPECT_EQ(text, expected);
        COleDateTime date;
        EXPECT_FALSE(rows.GetFieldValue("made", date));
        rows.MoveNext();
    }
}

TEST_P(RecordsetTest, ReadsAndWritesChunks) {
    Run("create table notes (id integer primary key, body text)");
    const std::string body = std::string(250, 'x') + "end";
    Run(("insert into notes values (1, '" + body + "')").c_str());
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select * from notes", CADORecordset::openQuery));
    CString read;
    // One call returns the whole text of 253 characters; no loop over pieces is needed.
    ASSERT_TRUE(rows.GetChunk("body", read));
    EXPECT_EQ(read.str(), body);
    tagADOFIELDINFO info;
    ASSERT_TRUE(rows.GetFieldInfo("body", &info));
    EXPECT_STREQ(info.m_strName, "body");
    const int32_t size = info.m_lSize;  // copied out of the packed record
    EXPECT_GT(size, 0);
    rows.Edit();
    // The first piece after Edit replaces the old text and later ones add to it, which gives
    // "abcdef" with nothing left of the 253 characters.
    ASSERT_TRUE(rows.AppendChunk("body", "abc", 3));
    ASSERT_TRUE(rows.AppendChunk("body", "def", 3));
    ASSERT_TRUE(rows.Update()) << rows.GetLastException();
    EXPECT_EQ(Scalar("select body from notes"), "abcdef");
}

TEST_P(RecordsetTest, AppendsPiecesWholeAndRefusesFieldsThatTakeNone) {
    Run(IsPostgres() ? "create table notes (id integer primary key, body text, n integer, data bytea)"
                     : "create table notes (id integer primary key, body text, n integer, data blob)");
    Run("insert into notes values (1, 'old', 7, null)");
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select * from notes", CADORecordset::openQuery));
    rows.Edit();
    // 中文 in code page 936 is D6 D0 CE C4: the second character is cut between the pieces.
    ASSERT_TRUE(rows.AppendChunk("body", "\xD6\xD0\xCE", 3));
    // The piece before ended on the lead byte CE, which has to wait for the C4 at the start of
    // this one. Converted separately, the two halves would not give the second character.
    ASSERT_TRUE(rows.AppendChunk("body", "\xC4!", 2));
    // The zero bytes at both ends show that binary pieces go by the length passed and do not stop
    // at a terminator.
    const BYTE bytes[] = {0x00, 0xFF, 0x10, 0x00};
    ASSERT_TRUE(rows.AppendChunk("data", bytes, 3));
    ASSERT_TRUE(rows.AppendChunk("data", bytes + 3, 1));
    // The second round shows that a refused piece leaves nothing behind that would let the next
    // one in.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(rows.AppendChunk("n", "12", 2));
        EXPECT_EQ(rows.GetLastError(), 0x800A0CB3u);
    }
    // The refused pieces do not end the edit: what was appended to body and data is still written.
    ASSERT_TRUE(rows.Update()) << rows.GetLastException();
    EXPECT_EQ(Scalar("select body from notes"), "\xD6\xD0\xCE\xC4!");
    // A piece that ends on a lone first byte, with no piece after it, keeps that byte as it converts alone.
    rows.Edit();
    ASSERT_TRUE(rows.AppendChunk("body", "\xD6\xD0\xCE", 3));
    ASSERT_TRUE(rows.Update()) << rows.GetLastException();
    const std::string cut = Scalar("select body from notes");
    EXPECT_EQ(cut.substr(0, 2), "\xD6\xD0");
    // What the lone byte turns into is left open; the test requires only that something follows
    // the complete first character.
    EXPECT_GT(cut.size(), 2u);
    EXPECT_EQ(Scalar("select n from notes"), "7");
    // A new recordset reads the bytes from the database, not from the values the first one holds
    // after its edit.
    CADORecordset again(m_db.get());
    ASSERT_TRUE(again.Open("select data from notes", CADORecordset::openQuery));
    CByteArray stored;
    ASSERT_TRUE(again.GetFieldValue("data", stored));
    ASSERT_EQ(stored.GetSize(), 4);
    EXPECT_EQ(std::memcmp(stored.GetData(), bytes, 4), 0);
}

}  // namespace
}  // namespace pavlet::test
