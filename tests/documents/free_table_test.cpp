#include <string>

#include "pavlet/documents/html/html_elem_tree.h"
#include "pavlet/platform/encoding.h"
#include "support/fixtures.h"

namespace {

std::string Picture(const CFreeTable& table) {
    TPavStr text;
    table.GetTableText(text);
    return std::string(text, size_t(text.GetLength()));
}

TEST(FreeTable, DrawsSharedBordersAsTees) {
    CFreeTable table;
    table.AppendTR();
    table.AppendTD(1, 1, "ab", 0);
    table.AppendTD(1, 1, "c", 0);
    EXPECT_EQ(table.GetColCount(), 2);
    const std::string expected = std::string(PAV_TEXT("┏━┳━┓")) + "\r\n" + PAV_TEXT("┃") + "ab" + PAV_TEXT("┃") + "c " +
                                 PAV_TEXT("┃") + "\r\n" + PAV_TEXT("┗━┻━┛") + "\r\n";
    EXPECT_EQ(Picture(table), expected);
}

// Spans across rows and columns: each text in its first column's area, borders joined where cells touch, a cell
// without text drawn all the same.
TEST(FreeTable, DrawsSpansAcrossRowsAndColumns) {
    CFreeTable table;
    table.AppendTR();
    table.AppendTD(2, 1, "a", 0);
    table.AppendTD(1, 2, "bb", 0);
    table.AppendTR();
    table.AppendTD(1, 1, "c", 0);
    table.AppendTD(1, 1, nullptr, 0);
    table.AppendTR();
    table.AppendTD(1, 3, "wide", 0);
    EXPECT_EQ(Picture(table), PAV_TEXT("┏━━┳━━┓\r\n"
                                       "┃a   ┃bb  ┃\r\n"
                                       "┃    ┣━┳┫\r\n"
                                       "┃    ┃c ┃┃\r\n"
                                       "┣━━┻━┻┫\r\n"
                                       "┃wide      ┃\r\n"
                                       "┗━━━━━┛\r\n"));
}

TEST(FreeTable, SpansCoverCellsBelowAndBeside) {
    CFreeTable table;
    EXPECT_EQ(table.AppendTD(1, 1, "x", 0), 0);
    table.AppendTR();
    table.AppendTD(2, 1, "x", 7);
    table.AppendTD(1, 1, "y", 0);
    table.AppendTR();
    EXPECT_EQ(table.GetCellType(1, 0), FREECELL_COVERED);
    table.AppendTD(1, 1, "z", 0);
    EXPECT_STREQ(table.GetCellText(1, 1), "z");
    EXPECT_EQ(table.IsCellInMerged(0, 0, 1, 0), TRUE);
    EXPECT_EQ(table.IsCellInMerged(0, 0, 0, 1), FALSE);
    int row = -1, column = -1;
    EXPECT_EQ(table.GetOwnerCell(1, 0, &row, &column), table.GetCell(0, 0));
    EXPECT_EQ(row, 0);
    EXPECT_STREQ(table.GetOwnerCellText(1, 0), "x");
    EXPECT_EQ(table.GetCellCount(), 3);
    EXPECT_EQ(table.GetCell(5, 0), nullptr);

    table.AppendTR();
    table.AppendTD(1, 3, "wide", 0);
    EXPECT_EQ(table.GetColCount(), 3);
    EXPECT_EQ(table.GetCellType(0, 2), FREECELL_EMPTY);
    EXPECT_EQ(table.GetCellType(2, 2), FREECELL_COVERED);
    table.AppendTD(0, -5, "n", 0);
    EXPECT_EQ(table.GetCell(2, 3)->nRow, 1);
    EXPECT_EQ(table.GetCell(2, 3)->nCol, 1);
    // The picture is rectangular: every line as long as the first.
    const std::string picture = Picture(table);
    const size_t line = picture.find("\r\n") + 2;
    EXPECT_EQ(picture.size() % line, 0u);
}

TEST(FreeTable, HostileSpansAreCappedAndClipped) {
    CFreeTable table;
    table.AppendTR();
    table.AppendTD(1000000, 1000000, "x", 0);
    EXPECT_EQ(table.GetCell(0, 0)->nRow, +CFreeTable::kMaxRowSpan);
    EXPECT_EQ(table.GetColCount(), +CFreeTable::kMaxColSpan);
    table.AppendTR();
    // The row span reaches far past the two rows; the drawing ends at the last one.
    const std::string picture = Picture(table);
    EXPECT_EQ(picture.substr(picture.size() - 2), "\r\n");
    for (int cell = 0; cell < 5000 && table.AppendTD(1, 1000, "", 0); ++cell) {
    }
    EXPECT_LE(static_cast<long long>(table.GetColCount()) * table.GetRowCount(), +CFreeTable::kMaxCells);
}

// A table that measures its texts narrower than they are: a text runs on over the borders and lines after it, as it
// stands, but never past the end of the picture.
class NarrowTable : public CFreeTable {
protected:
    void MeasureItem(int, int, int* width, int* height) const override {
        *width = 0;
        *height = 1;
    }
};

TEST(FreeTable, TextsMeasuredTooNarrowStayInsideThePicture) {
    NarrowTable table;
    table.AppendTR();
    table.AppendTD(1, 1, "a", 0);
    table.AppendTR();
    table.AppendTD(1, 1, std::string(100, 'z').c_str(), 0);
    const std::string picture = Picture(table);
    // Five lines of 6 bytes: two border characters, then CR LF. The long text starts after the borders of the fourth
    // line and runs over its line end and the last line up to the picture's end, where it stops.
    ASSERT_EQ(picture.size(), 30u);
    EXPECT_EQ(picture.substr(0, 6), std::string(PAV_TEXT("┏┓")) + "\r\n");
    EXPECT_EQ(picture.substr(18, 6), std::string(PAV_TEXT("┃┃")) + "zz");
    EXPECT_EQ(picture.substr(24), std::string(PAV_TEXT("┗┛")) + "zz");
}

TEST(FreeTable, PageTablesFromHtml) {
    CHtmlElemTree tree;
    tree.LoadFromBufferAndParser("<table><tr><td colspan=99999 rowspan=999999>x</td></tr></table>");
    CFreeTable table;
    tree.ConvertToFreeTable(&table, tree.GetChildItem(TVI_ROOT));
    EXPECT_EQ(table.GetColCount(), 1000);
    EXPECT_EQ(table.GetCell(0, 0)->nRow, 65534);
}

}  // namespace
