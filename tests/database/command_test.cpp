// CADOCommand and its parameters on the real engines.

#include <cstring>

#include "database_fixture.h"
#include "pavlet/platform/encoding.h"

namespace pavlet::test {
namespace {

using CommandTest = EngineTest;
// The values are fixed names and do not depend on what is installed, so an engine that cannot run
// still shows up in the results, as a skipped test.
PAV_FOR_EACH_ENGINE(CommandTest);

// Sends one value of each kind through the bound parameters and reads all of them back through a
// recordset, which checks the way in and the way out together.
TEST_P(CommandTest, BindsPositionalParametersAndKeepsChineseAndLongValues) {
    Run(IsPostgres() ? "create table t (id integer, name varchar(20), memo text, data bytea)"
                     : "create table t (id integer, name varchar(20), memo text, data blob)");
    CADOCommand insert(m_db.get(), "insert into t (id, name, memo, data) values (?, ?, ?, ?)",
                       CADOCommand::typeCmdText);
    const std::string chinese = PAV_TEXT("中文数据库");
    const std::string memo(9000, 'm');
    CByteArray bytes;
    bytes.SetSize(10000);
    // The cast keeps the low eight bits: i = 37 gives 259, stored as 3. The pattern starts with a
    // zero byte, so data handled as zero-terminated text would come back empty.
    for (int i = 0; i < 10000; ++i) bytes[i] = static_cast<BYTE>(i * 7);
    // One call for each question mark, in the order of the marks.
    ASSERT_TRUE(insert.AddInputParameter("id", 1));
    ASSERT_TRUE(insert.AddInputParameter("name", chinese.c_str()));
    ASSERT_TRUE(insert.AddInputParameter("memo", memo.c_str()));
    ASSERT_TRUE(insert.AddInputParameter("data", bytes));
    ASSERT_TRUE(insert.Execute()) << insert.GetLastException();
    EXPECT_EQ(insert.GetRecordsAffected(), 1);

    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select id, name, memo, data from t", CADORecordset::openQuery)) << rows.GetLastException();
    CString name, longText;
    CByteArray back;
    ASSERT_TRUE(rows.GetFieldValue("name", name));
    EXPECT_EQ(name.str(), chinese);
    ASSERT_TRUE(rows.GetFieldValue("memo", longText));
    EXPECT_EQ(longText.GetLength(), 9000);
    ASSERT_TRUE(rows.GetFieldValue("data", back));
    ASSERT_EQ(back.GetSize(), 10000);
    EXPECT_EQ(std::memcmp(back.GetData(), bytes.GetData(), 10000), 0);
    // A query with the text as its parameter finds the row again.
    CADOCommand find(m_db.get(), "select id from t where name = ?", CADOCommand::typeCmdText);
    // The constructor attaches the parameter to the command it is given, so no AddInputParameter
    // call is needed before the command runs.
    CADOInputParameter key(&find, "name", chinese.c_str());
    CADORecordset found(m_db.get());
    ASSERT_TRUE(found.Execute(&find)) << found.GetLastException();
    EXPECT_EQ(found.GetRecordCount(), 1u);
}

TEST_P(CommandTest, NamedMarksBindByName) {
    Run("create table t (a integer, b integer)");
    // The marks stand in the opposite order to the AddInputParameter calls below, so the result
    // tells the two ways of binding apart.
    CADOCommand insert(m_db.get(), "insert into t (a, b) values (@second, @first)", CADOCommand::typeCmdText);
    insert.SetNamedParameters(TRUE);
    // The flag reads back as the COM truth value, VARIANT_TRUE, which is -1 and not the TRUE that
    // was passed in.
    EXPECT_EQ(insert.GetNamedParameters(), -1);
    insert.AddInputParameter("first", 1);
    insert.AddInputParameter("second", 2);
    ASSERT_TRUE(insert.Execute()) << insert.GetLastException();
    // By name, a gets 2 and b gets 1, which makes 2 * 10 + 1 = 21. Bound by position the same
    // calls would give 12.
    EXPECT_EQ(Scalar("select a * 10 + b from t"), "21");
}

TEST_P(CommandTest, ParameterValuesRoundTrip) {
    CADOParameter decimal(CADOCommand::adDecimal);
    // The value is held as a whole number and a scale: 12.345 at scale 2 becomes 1234, so the last
    // 5 does not round it up.
    ASSERT_TRUE(decimal.SetValue(12.345, 2));
    _variant_t value;
    ASSERT_TRUE(decimal.GetValue(value));
    EXPECT_EQ(value.vt, VT_DECIMAL);
    EXPECT_EQ(value.decVal.scale, 2);
    EXPECT_EQ(value.decVal.sign, 0);
    EXPECT_EQ(value.decVal.Lo64, 1234u);
    // A DECIMAL keeps its sign apart from an unsigned magnitude, so -1.5 at scale 1 is 15 with the
    // negative flag.
    ASSERT_TRUE(decimal.SetValue(-1.5, 1));
    decimal.GetValue(value);
    EXPECT_EQ(value.decVal.sign, DECIMAL_NEG);
    EXPECT_EQ(value.decVal.Lo64, 15u);
    // Beyond 2^31 and 2^64 the magnitude stays whole.
    ASSERT_TRUE(decimal.SetValue(123456789012.5, 1));
    decimal.GetValue(value);
    EXPECT_EQ(value.decVal.Lo64, 1234567890125u);
    // At scale 4 this is 10^24, more than the 64 bits of Lo64 can hold, so the check reads the
    // whole value as text, with its four decimals.
    ASSERT_TRUE(decimal.SetValue(1e20, 4));
    CString text;
    decimal.GetValue(text);
    EXPECT_EQ(text, "100000000000000000000.0000");

    CADOParameter bytes(CADOCommand::adVarBinary);
    CByteArray long40;
    long40.SetSize(40);
    // No size was given to the constructor; the parameter takes its size from the value.
    ASSERT_TRUE(bytes.SetValue(long40));
    EXPECT_EQ((*bytes.GetParameter())->GetSize(), 40);
    CADOParameter nothing(CADOCommand::adDate);
    // Starts as a valid date, so the null status checked below can only come from GetValue.
    COleDateTime date(2010, 7, 28, 9, 5, 0);
    _variant_t null;
    null.vt = VT_NULL;
    nothing.SetValue(null);
    ASSERT_TRUE(nothing.GetValue(date));
    EXPECT_EQ(date.GetStatus(), COleDateTime::null);
    EXPECT_EQ(date.GetYear(), -1);
    CByteArray empty;
    // Starts with three bytes, so a size of 0 afterwards shows that reading a null empties the
    // array. Reading a null counts as success for the date and for the array.
    empty.SetSize(3);
    ASSERT_TRUE(nothing.GetValue(empty));
    EXPECT_EQ(empty.GetSize(), 0);
}

TEST_P(CommandTest, ByteArraysTakeTheSizeGiven) {
    Run(IsPostgres() ? "create table t (data bytea)" : "create table t (data blob)");
    const unsigned char two[] = {9, 8};
    const unsigned char four[] = {1, 2, 3, 4};
    CADOCommand insert(m_db.get(), "insert into t (data) values (?)", CADOCommand::typeCmdText);
    // The declared size is 4 and the last argument says that the data has 2 bytes. The declared
    // size wins, and the rest is filled with zeros: 9, 8, 0, 0.
    ASSERT_TRUE(insert.AddParameter("data", CADOCommand::adVarBinary, CADOCommand::paramInput, 4, two, 2L));
    ASSERT_TRUE(insert.Execute()) << insert.GetLastException();
    // The statement has a single mark, so the old parameter has to go before the next one is
    // added.
    ASSERT_TRUE(insert.ResetParameter());
    ASSERT_TRUE(insert.ResetParameter());  // also without any
    // The opposite case: 4 bytes for a declared size of 2 are cut to 1, 2.
    ASSERT_TRUE(insert.AddParameter("data", CADOCommand::adVarBinary, CADOCommand::paramInput, 2, four, 4L));
    ASSERT_TRUE(insert.Execute());
    CADORecordset rows(m_db.get());
    ASSERT_TRUE(rows.Open("select data from t", CADORecordset::openQuery));
    CByteArray first, second;
    rows.GetFieldValue(0, first);
    rows.MoveNext();
    rows.GetFieldValue(0, second);
    // The explicit length keeps the two zero bytes in the expected string; without it the literal
    // would end at the first of them.
    EXPECT_EQ(std::string(first.GetData(), first.GetData() + first.GetSize()), std::string("\x09\x08\0\0", 4));
    EXPECT_EQ(std::string(second.GetData(), second.GetData() + second.GetSize()), std::string("\x01\x02", 2));
}

TEST_P(CommandTest, ProceduresReturnOutputParameters) {
    if (!IsPostgres()) GTEST_SKIP() << "SQLite has no stored procedures";
    Run("create function add_tax(in amount numeric, in rate integer, out total numeric, out label varchar) "
        "as $$ select amount + amount * rate * 0.01, 'taxed ' || rate $$ language sql");
    CADOCommand call(m_db.get(), "add_tax", CADOCommand::typeCmdStoredProc);
    // The amount goes in as text, so it never passes through a binary floating-point number that
    // could not hold it exactly.
    ASSERT_TRUE(call.AddParameter("amount", CADOCommand::adNumeric, CADOCommand::paramInput, 0, _variant_t("10.25")));
    CADOInputParameter rate(&call, "rate", 20);
    CADOOutputParameter total(&call, "total", CADOCommand::adNumeric, 20);
    CADOOutputParameter label(&call, "label", CADOCommand::adVarChar, 30);
    ASSERT_TRUE(call.Execute()) << call.GetLastException();
    // 10.25 + 10.25 * 20 * 0.01 = 12.30. The product carries the decimals of its factors, 2 + 0 +
    // 2, hence four digits after the point.
    EXPECT_STREQ(total.GetReturnAsString(), "12.3000");  // exact, with the scale the server gives
    EXPECT_STREQ(label.GetReturnAsString(), "taxed 20");
}

TEST_P(CommandTest, ProceduresTakeNamedParametersAndReturnValues) {
    if (!IsPostgres()) GTEST_SKIP() << "SQLite has no stored procedures";
    Run("create function scaled(in base integer, in factor integer) returns integer as $$ select base * factor + 1 $$ "
        "language sql");
    CADOCommand call(m_db.get(), "scaled", CADOCommand::typeCmdStoredProc);
    call.SetNamedParameters(TRUE);
    // Receives what the function returns, 4 * 10 + 1 = 41, and is no argument of it.
    CADOReturnValue result(&call);
    CADOInputParameter factor(&call, "factor", 10);  // given out of order: bound by name
    CADOInputParameter base(&call, "base", 4);
    ASSERT_TRUE(call.Execute()) << call.GetLastException();
    EXPECT_EQ(result.GetReturn(), 41);
}

// Runs once and without an engine: parameters can be created, counted and removed on a command
// that has no database, and only Execute fails.
TEST(ParameterTest, OutputParametersStartAsThePartSays) {
    CADOCommand command(nullptr, "", CADOCommand::typeCmdText);
    // The starting value depends on the type and, for binary, on whether a name is given: an empty
    // string for adChar, an integer for unnamed binary and no value at all for named binary.
    CADOOutputParameter text(&command, CADOCommand::adChar, 10);
    CADOOutputParameter binaryUnnamed(&command, CADOCommand::adBinary, 16);
    CADOOutputParameter binaryNamed(&command, "id", CADOCommand::adBinary, 16);
    _variant_t value;
    text.GetValue(value);
    EXPECT_EQ(value.vt, VT_BSTR);
    binaryUnnamed.GetValue(value);
    EXPECT_EQ(value.vt, VT_I4);
    binaryNamed.GetValue(value);
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ((*command.GetCommand())->GetParameters()->GetCount(), 3);
    ASSERT_TRUE(command.AddInputParameter("empty", ""));
    // An empty string is given size 1, not 0.
    EXPECT_EQ((*command.GetCommand())->GetParameters()->GetItem(_variant_t("empty"))->GetSize(), 1);
    EXPECT_FALSE(command.Execute());  // no connection
    EXPECT_EQ(command.GetLastError(), 0x800A0E7Du);
    // Four parameters are attached by now, with indexes 0 to 3; an index past them is refused and
    // removes nothing.
    EXPECT_FALSE(command.DelParameter(9));
    EXPECT_TRUE(command.DelParameter(0));
}

}  // namespace
}  // namespace pavlet::test
