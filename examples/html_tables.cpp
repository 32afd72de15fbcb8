// Prints every table of an HTML page as a box drawing, and can write them as the sheets of a workbook.
//     html_tables PAGE [--xls FILE]
// The page may be UTF-8 or code page 936. Rows under TBODY and the like count too: the page is first reduced to
// its tables.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "pavlet/documents/html/html_elem_tree.h"
#include "pavlet/documents/spreadsheet/xls.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/file_io.h"
#include "support/command_line.h"

namespace {

constexpr char kUsage[] =
    "usage: html_tables PAGE [--xls FILE]\n"
    "Prints each table of the page (UTF-8 or code page 936) as a box drawing; with --xls, also writes the tables\n"
    "as the sheets of a SpreadsheetML workbook.\n";

// The workbook writer escapes nothing, so its callers do.
std::string Escaped(const char* text) {
    std::string out;
    for (const char* at = text ? text : ""; *at != '\0'; ++at) {
        switch (*at) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += *at;
        }
    }
    return out;
}

bool WriteWorkbook(const std::string& path, CFreeTableList& tables) {
    CXLS xls;
    if (!xls.OpenXLSforWrite(path.c_str())) return false;
    auto block = std::make_unique<CXLS::tagXLSRECORDSET>();
    auto row = std::make_unique<CXLS::tagXLSROW>();
    int sheet = 0;
    bool written = true;
    for (POSITION at = tables.m_lstTables.GetHeadPosition(); at != nullptr;) {
        const auto* table = static_cast<const CFreeTable*>(tables.m_lstTables.GetNext(at));
        const std::string name = "Table " + std::to_string(++sheet);
        written &= xls.WriteWorksheet(name.c_str(), table->GetRowCount(), table->GetColCount()) != 0;
        xls.ResetRecordset(block.get());
        for (int r = 0; r < table->GetRowCount(); ++r) {
            xls.ResetRow(row.get());
            for (int c = 0; c < table->GetColCount(); ++c) {
                const char* text = table->GetCellType(r, c) == FREECELL_OWNER ? table->GetCellText(r, c) : "";
                xls.AddCellToRow(row.get(), nullptr, Escaped(text).c_str());
            }
            // A full block goes out, and the row goes into the next one.
            if (!xls.AddRowToRecordset(block.get(), 0, row.get())) {
                written &= xls.WriteRecordset(block.get()) != 0;
                xls.ResetRecordset(block.get());
                xls.AddRowToRecordset(block.get(), 0, row.get());
            }
        }
        written &= xls.WriteRecordset(block.get()) != 0;
        written &= xls.NextWorkSheet() != 0;
    }
    return xls.CloseXLS() != 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line(argc, argv, kUsage);
    const std::optional<std::string> workbook = line.Option("--xls");
    const std::string page = line.Operands(1, 1)[0];
    std::optional<std::string> content = pavlet::ReadWholeFile(page.c_str());
    if (!content) line.Refuse("cannot read " + page);
    if (pavlet::IsValidUtf8(*content)) *content = pavlet::AnsiFromUtf8(*content);

    CHtmlElemTree tree;
    if (!tree.LoadFromBufferAndParser(content->c_str())) line.Refuse(page + " is empty");
    CHtmlElemTree tables;
    tree.TrimTree(&tables);
    CFreeTableList list;
    tables.ConvertToFreeTables(1, 1, 1, &list);
    int number = 0;
    for (POSITION at = list.m_lstTables.GetHeadPosition(); at != nullptr;) {
        const auto* table = static_cast<const CFreeTable*>(list.m_lstTables.GetNext(at));
        TPavStr picture;
        table->GetTableText(picture);
        const std::string utf8 = pavlet::Utf8FromAnsi(std::string_view(picture, size_t(picture.GetLength())));
        std::printf("Table %d: %d rows, %d columns\n%s\n", ++number, table->GetRowCount(), table->GetColCount(),
                    utf8.c_str());
    }
    if (number == 0) std::printf("No tables.\n");
    if (workbook && !WriteWorkbook(*workbook, list)) {
        std::fprintf(stderr, "html_tables: could not write %s\n", workbook->c_str());
        return 1;
    }
    return 0;
}
