// HTML tables: rows, cells, and their conversion into free tables.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pavlet/documents/html/html_elem_tree.h"

namespace {
constexpr int kCellText = 4096;
}  // namespace

HTITEM CHtmlElemTree::NthChild(HTITEM parent, int tagIndex, int index) {
    if (parent == 0 || index < 0) return 0;
    for (HTITEM item = GetChildItem(parent); item != 0; item = GetNextSiblingItem(item)) {
        const tagHTMLELEM* record = GetElem(item);
        if (record && record->nTagIndex == tagIndex && index-- == 0) return item;
    }
    return 0;
}

int CHtmlElemTree::GetHtmlRowCount(HTITEM table) {
    int rows = 0;
    for (HTITEM item = table ? GetChildItem(table) : 0; item != 0; item = GetNextSiblingItem(item))
        rows += GetElem(item) && GetElem(item)->nTagIndex == HTMLTAG_TR;
    return rows;
}

int CHtmlElemTree::GetHtmlColCount(HTITEM table, int row) {
    const HTITEM tr = NthChild(table, HTMLTAG_TR, row);
    int cells = 0;
    for (HTITEM item = tr ? GetChildItem(tr) : 0; item != 0; item = GetNextSiblingItem(item))
        cells += GetElem(item) && GetElem(item)->nTagIndex == HTMLTAG_TD;
    return cells;
}

HTITEM CHtmlElemTree::GetHtmlCellId(HTITEM table, int row, int column) {
    return NthChild(NthChild(table, HTMLTAG_TR, row), HTMLTAG_TD, column);
}

DWORD CHtmlElemTree::GetHtmlCellAttrib(HTITEM table, int row, int column) {
    const HTITEM cell = GetHtmlCellId(table, row, column);
    for (HTITEM item = cell ? GetChildItem(cell) : 0; item != 0; item = GetNextSiblingItem(item))
        if (GetElem(item) && GetElem(item)->nTagIndex == HTMLTAG_TEXT) return GetElem(item)->dwAttrib;
    return 0;
}

char* CHtmlElemTree::GetHtmlCellText(HTITEM table, int row, int column, char* buffer, int size) {
    const HTITEM cell = GetHtmlCellId(table, row, column);
    if (cell == 0) return nullptr;
    std::string text;
    for (HTITEM item = GetChildItem(cell); item != 0 && text.size() < kCellText - 1; item = GetNextSiblingItem(item)) {
        const tagHTMLELEM* record = GetElem(item);
        if (record && record->nTagIndex == HTMLTAG_TEXT && record->pszName) text += record->pszName;
    }
    if (text.size() > kCellText - 1) text.resize(kCellText - 1);
    const size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (buffer != nullptr && size > 0) {
        const size_t copied = text.size() < size_t(size) ? text.size() : size_t(size) - 1;
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return buffer;
}

const char* CHtmlElemTree::GetHtmlCellParam(HTITEM table, int row, int column) {
    const HTITEM cell = GetHtmlCellId(table, row, column);
    return cell ? GetElem(cell)->pszParam : nullptr;
}

int CHtmlElemTree::ConvertToFreeTable(CFreeTable* table, HTITEM tableItem) {
    if (table == nullptr) return 0;
    table->CleanAll();
    std::vector<char> text(kCellText, '\0');
    // Rows and cells are walked once each, rather than counted out again for every cell.
    for (HTITEM tr = tableItem ? GetChildItem(tableItem) : 0; tr != 0; tr = GetNextSiblingItem(tr)) {
        if (GetElem(tr)->nTagIndex != HTMLTAG_TR) continue;
        table->AppendTR();
        for (HTITEM td = GetChildItem(tr); td != 0; td = GetNextSiblingItem(td)) {
            const tagHTMLELEM* cell = GetElem(td);
            if (cell->nTagIndex != HTMLTAG_TD) continue;
            CHtmlTokenOption options;
            options.AddOptions(cell->pszParam);
            const char* rows = options.GetOption("rowspan");
            const char* columns = options.GetOption("colspan");
            const int rowSpan = rows && std::atoi(rows) > 1 ? std::atoi(rows) : 1;
            const int colSpan = columns && std::atoi(columns) > 1 ? std::atoi(columns) : 1;
            std::string joined;
            DWORD attrib = 0;
            bool attribFound = false;
            for (HTITEM item = GetChildItem(td); item != 0; item = GetNextSiblingItem(item)) {
                const tagHTMLELEM* record = GetElem(item);
                if (record->nTagIndex != HTMLTAG_TEXT) continue;
                if (!attribFound) attrib = record->dwAttrib, attribFound = true;
                if (record->pszName && joined.size() < kCellText - 1) joined += record->pszName;
            }
            if (joined.size() > kCellText - 1) joined.resize(kCellText - 1);
            const size_t first = joined.find_first_not_of(" \t"), last = joined.find_last_not_of(" \t");
            joined = first == std::string::npos ? std::string() : joined.substr(first, last - first + 1);
            table->AppendTD(rowSpan, colSpan, joined.c_str(), attrib);
        }
    }
    return 1;
}

int CHtmlElemTree::ConvertToFreeTables(int minRows, int minColumns, int minCells, CFreeTableList* list) {
    if (list == nullptr) return 0;
    for (HTITEM item = GetNextItem(TVI_ROOT, kNextVisible); item != 0; item = GetNextItem(item, kNextVisible)) {
        if (GetElem(item)->nTagIndex != HTMLTAG_TABLE) continue;
        auto* table = new CFreeTable;
        ConvertToFreeTable(table, item);
        if (table->GetRowCount() < minRows || table->GetColCount() < minColumns || table->GetCellCount() < minCells)
            delete table;
        else
            list->m_lstTables.AddTail(table);
    }
    return 1;
}
