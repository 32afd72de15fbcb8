/*
 * Writes workbooks with CXLS and checks the text in the file, the return codes and the limits of
 * its buffers. Cells are gathered in a row, rows in a block, and the block goes to the open file
 * in one call; row and block must be reset before their first use. Around the blocks, the calls
 * run from OpenXLSforWrite through WriteWorksheet and NextWorkSheet to CloseXLS, and the file is
 * read only after closing. Rows and blocks hold more than 60000 bytes each, so the tests keep them
 * on the heap.
 */
#include "pavlet/documents/spreadsheet/xls.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pavlet/platform/encoding.h"
#include "support/fixtures.h"

namespace {

// Counts line ends, not lines: text after the last CR LF is not counted, nor is a lone LF.
int CountLines(const std::string& text) {
    int lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    return lines;
}

TEST(Xls, HeadThenEnd) {
    pavlet::test::TempFolder folder;
    CXLS xls;
    // With no file open, writing a sheet fails, but closing succeeds because there is nothing to
    // finish.
    EXPECT_EQ(xls.WriteWorksheet("S", 1, 1), 0);
    EXPECT_EQ(xls.CloseXLS(), 1);
    ASSERT_EQ(xls.OpenXLSforWrite(folder.Path("a.xml").c_str()), 1);
    EXPECT_EQ(xls.CloseXLS(), 1);
    const std::string text = folder.Read("a.xml");
    EXPECT_EQ(CountLines(text), 30);
    EXPECT_EQ(text.substr(0, 39), "<?xml version=\"1.0\" encoding=\"gb2312\"?>");
    EXPECT_NE(text.find(" xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r\n"), std::string::npos);
    EXPECT_NE(text.find("  <Title>TITLE</Title>\r\n"), std::string::npos);
    EXPECT_NE(
        text.find(std::string("<Font ss:FontName=\"") + PAV_TEXT("宋体") + "\" x:CharSet=\"134\" ss:Size=\"9\"/>"),
        std::string::npos);
    // The last 25 bytes are 12 for the end of the styles and 13 for the end of the workbook. They
    // follow each other directly, since no sheet was written.
    EXPECT_EQ(text.substr(text.size() - 25), " </Styles>\r\n</Workbook>\r\n");
}

TEST(Xls, SheetsRowsAndCells) {
    pavlet::test::TempFolder folder;
    CXLS xls;
    ASSERT_EQ(xls.OpenXLSforWrite(folder.Path("b.xml").c_str()), 1);
    // A negative row count stands for no known limit and is written as the largest int,
    // 2147483647.
    xls.WriteWorksheet("S", -1, 3);
    // Widths are written as whole numbers, rounded: 54.6 becomes 55.
    xls.WriteColumnFormat(0, 54.6f);
    auto block = std::make_unique<CXLS::tagXLSRECORDSET>();
    auto row = std::make_unique<CXLS::tagXLSROW>();
    xls.ResetRecordset(block.get());
    xls.ResetRow(row.get());
    // A null type means String.
    EXPECT_EQ(xls.AddCellToRow(row.get(), nullptr, "a<b&c"), 1);
    EXPECT_EQ(xls.AddCellToRow(row.get(), "Number", "5"), 1);
    // The number given with the row comes out as its AutoFitHeight.
    EXPECT_EQ(xls.AddRowToRecordset(block.get(), 1, row.get()), 1);
    EXPECT_EQ(xls.WriteRecordset(block.get()), 1);
    // This writes the end tags of the table and the sheet, so it has to come before the file is
    // closed.
    xls.NextWorkSheet();
    xls.CloseXLS();
    const std::string text = folder.Read("b.xml");
    EXPECT_NE(text.find("<Table ss:ExpandedColumnCount=\"3\" ss:ExpandedRowCount=\"2147483647\" x:FullColumns=\"1\"\r\n"
                        "\tx:FullRows=\"1\" ss:DefaultColumnWidth=\"54\" ss:DefaultRowHeight=\"11.25\">\r\n"
                        "<Column ss:AutoFitWidth=\"0\" ss:Width=\"55\"/>\r\n<Row ss:AutoFitHeight=\"1\">\r\n"
                        "<Cell><Data ss:Type=\"String\">a<b&c</Data></Cell>\r\n"
                        "<Cell><Data ss:Type=\"Number\">5</Data></Cell>\r\n</Row>\r\n</Table>\r\n</Worksheet>\r\n"),
              std::string::npos);
}

// No line is cut, however long the sheet's name: a cut line would lose the quote and bracket that end its tag.
TEST(Xls, LongSheetNamesAreWrittenWhole) {
    pavlet::test::TempFolder folder;
    CXLS xls;
    ASSERT_EQ(xls.OpenXLSforWrite(folder.Path("long.xml").c_str()), 1);
    const std::string name(5000, 'n');
    EXPECT_EQ(xls.WriteWorksheet(name.c_str(), 1, 1), 1);
    xls.NextWorkSheet();
    EXPECT_EQ(xls.CloseXLS(), 1);
    EXPECT_NE(folder.Read("long.xml").find("<Worksheet ss:Name=\"" + name + "\">\r\n<Table "), std::string::npos);
}

TEST(Xls, RowsAndCellsThatDoNotFitAreRefusedWhole) {
    CXLS xls;
    auto block = std::make_unique<CXLS::tagXLSRECORDSET>();
    auto row = std::make_unique<CXLS::tagXLSROW>();
    xls.ResetRecordset(block.get());
    xls.ResetRow(row.get());
    // Two cells of this size fit into a row and a third does not. A refused cell must leave the
    // row as it was, or half a cell would end up in the file.
    const std::string big(30000, 'x');
    EXPECT_EQ(xls.AddCellToRow(row.get(), nullptr, big.c_str()), 1);
    EXPECT_EQ(xls.AddCellToRow(row.get(), nullptr, big.c_str()), 1);
    const DWORD used = row->nUsed;
    EXPECT_EQ(xls.AddCellToRow(row.get(), nullptr, big.c_str()), 0);
    EXPECT_EQ(row->nUsed, used);
    // Exactly filling the room leaves no place for the zero: refused too.
    const std::string cellFrame = "<Cell><Data ss:Type=\"String\"></Data></Cell>\r\n";
    // The text is sized so that used bytes, cell tags and text add up to kBufferSize exactly. One
    // character less leaves the single byte that the closing zero needs.
    const std::string exact(CXLS::kBufferSize - used - cellFrame.size(), 'y');
    EXPECT_EQ(xls.AddCellToRow(row.get(), nullptr, exact.c_str()), 0);
    EXPECT_EQ(xls.AddCellToRow(row.get(), nullptr, exact.substr(1).c_str()), 1);

    // The row is now full to its last usable byte, so with the row's own tags around it, it cannot
    // fit even into an empty block.
    EXPECT_EQ(xls.AddRowToRecordset(block.get(), 0, row.get()), 0);
    EXPECT_EQ(block->nUsed, 0u);
    xls.ResetRow(row.get());
    xls.AddCellToRow(row.get(), nullptr, big.c_str());
    // The same row may be added repeatedly, as its text is copied into the block. Two such rows
    // fit, and the third is refused without a trace.
    EXPECT_EQ(xls.AddRowToRecordset(block.get(), 0, row.get()), 1);
    EXPECT_EQ(xls.AddRowToRecordset(block.get(), 0, row.get()), 1);
    const DWORD blockUsed = block->nUsed;
    EXPECT_EQ(xls.AddRowToRecordset(block.get(), 0, row.get()), 0);
    EXPECT_EQ(block->nUsed, blockUsed);
    EXPECT_EQ(xls.WriteRecordset(block.get()), 0);  // no file
}

TEST(Xls, FailedWritesAreReported) {
    if (pavlet::test::IsWindows()) GTEST_SKIP() << "needs a device that refuses writes";
    CXLS xls;
    ASSERT_EQ(xls.OpenXLSforWrite("/dev/full"), 1);  // buffered: the failure shows when the data goes out
    auto block = std::make_unique<CXLS::tagXLSRECORDSET>();
    xls.ResetRecordset(block.get());
    // The block is filled by hand, past the row calls, to the most it can hold. That much data has
    // to reach the device during the write, so the failure shows in WriteRecordset and not just on
    // closing.
    block->nUsed = CXLS::kBufferSize - 1;
    std::memset(block->szText, 'x', block->nUsed);
    EXPECT_EQ(xls.WriteRecordset(block.get()), 0);
    EXPECT_EQ(xls.CloseXLS(), 0);
}

TEST(Xls, XmllintAcceptsAnEscapedWorkbook) {
    if (pavlet::test::IsWindows()) GTEST_SKIP() << "xmllint runs on Linux";
    pavlet::test::TempFolder folder;
    CXLS xls;
    ASSERT_EQ(xls.OpenXLSforWrite(folder.Path("c.xml").c_str()), 1);
    xls.WriteWorksheet(PAV_TEXT("表一"), 1, 1);
    auto block = std::make_unique<CXLS::tagXLSRECORDSET>();
    auto row = std::make_unique<CXLS::tagXLSROW>();
    xls.ResetRecordset(block.get());
    xls.ResetRow(row.get());
    // Cell text goes into the file as given, so the caller has to escape it for the workbook to be
    // well-formed XML.
    xls.AddCellToRow(row.get(), nullptr, PAV_TEXT("中文 &amp; &lt;b&gt;"));
    xls.AddRowToRecordset(block.get(), 0, row.get());
    xls.WriteRecordset(block.get());
    xls.NextWorkSheet();
    // Closing comes first because xmllint reads the file from disk, where buffered data would
    // still be lacking. A machine without xmllint fails the next check too, as the shell then
    // returns a nonzero code.
    ASSERT_EQ(xls.CloseXLS(), 1);
    EXPECT_EQ(std::system(("xmllint --noout '" + folder.Path("c.xml") + "'").c_str()), 0);
}

}  // namespace
