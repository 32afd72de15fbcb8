// Splitting scripts and statements, binding named marks and masking passwords.

#include "database/sql_text.h"
#include "database/provider/connection_string.h"
#include "pavlet/platform/com_support.h"
#include "support/fixtures.h"

namespace pavlet {
namespace {

using Batches = std::vector<std::string>;

// GO counts wherever it stands as a whole word, even at the end of a line, but not inside quotes,
// brackets or comments. Batches come back trimmed and empty ones are dropped, so a script of
// nothing but separators gives an empty list.
TEST(ScriptSplitTest, GoSeparatesOnlyAsAWordOfTheScript) {
    const struct {
        const char* script;
        Batches batches;
    } cases[] = {
        {"select 1\r\nGO\r\nselect 2", {"select 1", "select 2"}},
        {"select 1 go", {"select 1"}},
        {"select category from t", {"select category from t"}},
        {"select 'a\ngo\nb'\ngo\nselect 2", {"select 'a\ngo\nb'", "select 2"}},
        {"select [x\ngo\n] from t", {"select [x\ngo\n] from t"}},
        {"select 1 -- go\ngo", {"select 1 -- go"}},
        {"select 1 /* \ngo\n */", {"select 1 /* \ngo\n */"}},
        {"  \r\n go \r\n go", {}},
        {"", {}},
        // The second byte of a double-byte character may be "]"; the bracket stays open past it.
        {"select [\x81]\ngo\n] from t", {"select [\x81]\ngo\n] from t"}},
        // And a trail byte "g" followed by "o" is no separator.
        {"select '\x81g' \x81go", {"select '\x81g' \x81go"}},
    };
    for (const auto& c : cases) EXPECT_EQ(sql::SplitBatches(c.script), c.batches) << c.script;
}

TEST(StatementSplitTest, CountsMarksOutsideLiterals) {
    // The quoted semicolon does not split and the quoted question mark is not counted, so each
    // piece has one placeholder. The blank text between the trailing semicolons yields no third
    // piece.
    const auto pieces = sql::SplitStatements("insert into t values (?, ';?'); select * from t where a = ? ;;");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].placeholders, 1u);
    EXPECT_EQ(pieces[1].placeholders, 1u);

    std::vector<std::string> order;
    // Names match whatever their case, so :B binds "b", while the literal, @@version and the ::
    // cast pass through untouched. A plain ? is recorded as an empty name, and a repeated @a gets
    // a second entry because every positional mark needs its own value.
    const std::string bound =
        sql::BindNamedMarks("select @a, ':a', @@version, x::int, :B, ? from t where y = @a", {"a", "b"}, &order);
    EXPECT_EQ(bound, "select ?, ':a', @@version, x::int, ?, ? from t where y = ?");
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "", "a"}));
}

TEST(ConnectionStringTest, MasksEveryPassword) {
    EXPECT_EQ(provider::MaskPasswords("Provider=SQLOLEDB;User ID=sa;Password=abc;Data Source=x"),
              "Provider=SQLOLEDB;User ID=sa;Password=******;Data Source=x");
    // A semicolon within braces belongs to the value, so the mask must cover the whole braced text
    // and not stop at "{se".
    EXPECT_EQ(provider::MaskPasswords("DSN=a;pwd={se;cret};UID=u"), "DSN=a;pwd=******;UID=u");
    EXPECT_EQ(provider::MaskPasswords("PWD=x"), "PWD=******");
    // Blanks around keys and values are dropped, enclosing braces are removed, and lookup ignores
    // the case of the key.
    const auto items = provider::ParseConnectionString(" Data Source = host,1433 ; Initial Catalog={a;b}");
    EXPECT_EQ(provider::FindItem(items, "data source"), "host,1433");
    EXPECT_EQ(provider::FindItem(items, "Initial Catalog"), "a;b");
}

TEST(ConnectionStringTest, TranslatesSqlServerStrings) {
    // An unbraced password ends at the first semicolon: "p;w" gives PWD=p, and the stray "w"
    // leaves nothing in the result. The server's ",1433" becomes a separate PORT item.
    const auto items = provider::ParseConnectionString(
        "Provider=SQLOLEDB.1;Data Source=db.local,1433;Initial Catalog=shop;User ID=sa;Password=p;w");
    EXPECT_EQ(provider::SqlServerOdbcString(items, "FreeTDS"),
              "DRIVER=FreeTDS;SERVER=db.local;PORT=1433;DATABASE=shop;UID=sa;PWD=p;");
    // Parsing strips the braces, so they have to be put back around a value that holds a
    // semicolon.
    EXPECT_EQ(provider::SqlServerOdbcString(provider::ParseConnectionString("Server=x;Database=d;Password={a;b}"),
                                            "ODBC Driver 18 for SQL Server"),
              "DRIVER=ODBC Driver 18 for SQL Server;SERVER=x;DATABASE=d;PWD={a;b};");
    // Without a Provider item the string passes through as it is; an unknown provider throws.
    EXPECT_EQ(provider::TranslateConnectionString("DSN=plain;UID=u").odbc, "DSN=plain;UID=u");
    EXPECT_THROW(provider::TranslateConnectionString("Provider=Nobody.1;Data Source=x"), _com_error);
}

}  // namespace
}  // namespace pavlet
