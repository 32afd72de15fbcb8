// Building free tables and reading their cells.

#include <cstdlib>
#include <cstring>

#include "documents/html/heap_text.h"
#include "pavlet/documents/html/free_table.h"

namespace {
constexpr int kRowGrowth = 1024;
constexpr int kCellGrowth = 256;
constexpr tagFREETABLECELL kEmptyCell = {FREECELL_EMPTY, 1, 1, nullptr, 0};
}  // namespace

CFreeTable::~CFreeTable() {
    CleanAll();
}

void CFreeTable::CleanAll() {
    for (int r = 0; r < m_arrRows.GetSize(); ++r) {
        TRow* row = m_arrRows[r];
        for (int c = 0; c < row->GetSize(); ++c) std::free((*row)[c].pszText);
        delete row;
    }
    m_arrRows.SetSize(0);
    m_nNextFree = 0;
}

void CFreeTable::Widen(int columns) {
    for (int r = 0; r < m_arrRows.GetSize(); ++r) {
        TRow* row = m_arrRows[r];
        const int old = row->GetSize();
        // Grown by half again at least, so that widening cell by cell stays linear.
        row->SetSize(columns, columns / 2 > kCellGrowth ? columns / 2 : kCellGrowth);
        for (int c = old; c < columns; ++c) (*row)[c] = kEmptyCell;
    }
    m_nColCount = columns;
}

int CFreeTable::AppendTR() {
    if (static_cast<long long>(m_arrRows.GetSize() + 1) * m_nColCount > kMaxCells) return 0;
    auto* row = new TRow;
    row->SetSize(m_nColCount, kCellGrowth);
    for (int c = 0; c < m_nColCount; ++c) (*row)[c] = kEmptyCell;
    const int r = m_arrRows.GetSize();
    if (r == 0) m_arrRows.SetSize(0, kRowGrowth);
    m_arrRows.Add(row);
    m_nNextFree = 0;
    if (r == 0) return 1;
    const TRow& above = *m_arrRows[r - 1];
    for (int c = 0; c < m_nColCount; ++c) {
        const tagFREETABLECELL& cell = above[c];
        int ownerRow = r - 1, ownerCol = c;
        if (cell.nType == FREECELL_COVERED) {
            ownerRow = cell.nRow;
            ownerCol = cell.nCol;
        } else if (cell.nType != FREECELL_OWNER) {
            continue;
        }
        const tagFREETABLECELL& owner = (*m_arrRows[ownerRow])[ownerCol];
        if (r < ownerRow + owner.nRow && c < ownerCol + owner.nCol)
            (*row)[c] = tagFREETABLECELL{FREECELL_COVERED, ownerRow, ownerCol, nullptr, 0};
    }
    return 1;
}

int CFreeTable::AppendTD(int rowSpan, int colSpan, const char* text, DWORD attrib) {
    const int rows = m_arrRows.GetSize();
    if (rows == 0) return 0;
    rowSpan = rowSpan < 1 ? 1 : (rowSpan > kMaxRowSpan ? kMaxRowSpan : rowSpan);
    colSpan = colSpan < 1 ? 1 : (colSpan > kMaxColSpan ? kMaxColSpan : colSpan);
    TRow& row = *m_arrRows[rows - 1];
    int column = m_nNextFree;
    while (column < m_nColCount && row[column].nType != FREECELL_EMPTY) ++column;
    if (column + colSpan > m_nColCount) {
        if (static_cast<long long>(column + colSpan) * rows > kMaxCells) return 0;
        Widen(column + colSpan);
    }
    for (int c = column + 1; c < column + colSpan; ++c) {
        std::free(row[c].pszText);
        row[c] = tagFREETABLECELL{FREECELL_COVERED, rows - 1, column, nullptr, 0};
    }
    std::free(row[column].pszText);
    row[column] = tagFREETABLECELL{FREECELL_OWNER, rowSpan, colSpan, pavlet::HeapCopy(text), attrib};
    m_nNextFree = column + 1;
    return 1;
}

int CFreeTable::GetCellCount() const {
    int owners = 0;
    for (int r = 0; r < m_arrRows.GetSize(); ++r)
        for (int c = 0; c < m_nColCount; ++c) owners += (*m_arrRows[r])[c].nType == FREECELL_OWNER;
    return owners;
}

BOOL CFreeTable::IsCellValid(int row, int column) const {
    return row >= 0 && row < m_arrRows.GetSize() && column >= 0 && column < m_nColCount;
}

tagFREETABLECELL* CFreeTable::GetCell(int row, int column) const {
    return IsCellValid(row, column) ? &(*m_arrRows[row])[column] : nullptr;
}

int CFreeTable::GetCellType(int row, int column) const {
    const tagFREETABLECELL* cell = GetCell(row, column);
    return cell ? cell->nType : 0;
}

const char* CFreeTable::GetCellText(int row, int column) const {
    const tagFREETABLECELL* cell = GetCell(row, column);
    return cell ? cell->pszText : nullptr;
}

tagFREETABLECELL* CFreeTable::GetOwnerCell(int row, int column, int* ownerRow, int* ownerColumn) const {
    tagFREETABLECELL* cell = GetCell(row, column);
    if (cell == nullptr) return nullptr;
    if (cell->nType == FREECELL_COVERED) {
        row = cell->nRow;
        column = cell->nCol;
        cell = GetCell(row, column);
    }
    if (ownerRow) *ownerRow = row;
    if (ownerColumn) *ownerColumn = column;
    return cell;
}

int CFreeTable::GetOwnerCellType(int row, int column) const {
    const tagFREETABLECELL* cell = GetOwnerCell(row, column, nullptr, nullptr);
    return cell ? cell->nType : 0;
}

const char* CFreeTable::GetOwnerCellText(int row, int column) const {
    const tagFREETABLECELL* cell = GetOwnerCell(row, column, nullptr, nullptr);
    return cell ? cell->pszText : nullptr;
}

BOOL CFreeTable::IsCellInMerged(int row1, int column1, int row2, int column2) const {
    const int type1 = GetCellType(row1, column1), type2 = GetCellType(row2, column2);
    if (type1 == FREECELL_EMPTY || type2 == FREECELL_EMPTY) return FALSE;
    return GetOwnerCell(row1, column1, nullptr, nullptr) == GetOwnerCell(row2, column2, nullptr, nullptr);
}

void CFreeTable::MeasureItem(int row, int column, int* width, int* height) const {
    const char* text = GetCellText(row, column);
    const int length = text ? static_cast<int>(std::strlen(text)) : 0;
    if (width) *width = (length + 1) / 2 * 2;
    if (height) *height = 1;
}

CFreeTableList::~CFreeTableList() {
    ResetContent();
}

void CFreeTableList::ResetContent() {
    while (!m_lstTables.IsEmpty()) delete static_cast<CFreeTable*>(m_lstTables.RemoveHead());
}
