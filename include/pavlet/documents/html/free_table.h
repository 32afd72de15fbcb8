#pragma once

// CFreeTable: a grid of text cells in which a cell may span rows and columns as an HTML table's cells do, built row
// by row (AppendTR, then AppendTD per cell in reading order) and drawn as a text picture with the box-drawing
// characters of code page 936. The grid is rectangular at all times. CFreeTableList owns the tables it collects.
// Neither class locks.

#include "pavlet/foundation/array.h"
#include "pavlet/foundation/list.h"
#include "pavlet/foundation/pav_str.h"

enum : int { FREECELL_EMPTY = 0, FREECELL_OWNER = 1, FREECELL_COVERED = 2 };

struct tagFREETABLECELL {
    int nType;       // FREECELL_
    int nRow;        // an owner's row span; a covered cell's owner row; 1 for an empty cell
    int nCol;        // an owner's column span; a covered cell's owner column; 1 for an empty cell
    char* pszText;   // an owner's text (heap, owned), or null
    DWORD dwAttrib;  // an owner's word from the caller
};

class PAVLET_API CFreeTable {
public:
    // Spans from outside are capped as browsers cap them.
    static constexpr int kMaxRowSpan = 65534;
    static constexpr int kMaxColSpan = 1000;
    // The grid never holds more cells than this: a row or cell that would make it larger is refused with 0.
    static constexpr long long kMaxCells = 1LL << 23;

    CFreeTable() = default;
    virtual ~CFreeTable();
    CFreeTable(const CFreeTable&) = delete;
    CFreeTable& operator=(const CFreeTable&) = delete;

    void CleanAll();
    int AppendTR();
    // Places the next cell of the last row; 0 when there is no row (or the grid would grow too large).
    int AppendTD(int rowSpan, int colSpan, const char* text, DWORD attrib);

    int GetRowCount() const { return m_arrRows.GetSize(); }
    int GetColCount() const { return m_nColCount; }
    int GetCellCount() const;
    BOOL IsCellValid(int row, int column) const;
    tagFREETABLECELL* GetCell(int row, int column) const;
    int GetCellType(int row, int column) const;
    const char* GetCellText(int row, int column) const;
    // A covered cell's owner with its indexes; otherwise the cell itself. Null outside the grid.
    tagFREETABLECELL* GetOwnerCell(int row, int column, int* ownerRow, int* ownerColumn) const;
    int GetOwnerCellType(int row, int column) const;
    const char* GetOwnerCellText(int row, int column) const;
    BOOL IsCellInMerged(int row1, int column1, int row2, int column2) const;
    // The text picture: borders of double-byte box-drawing characters, CR LF line ends.
    void GetTableText(TPavStr& text) const;
    // Sends the picture to the debugger.
    void TraceTable() const;

protected:
    using TRow = TArray<tagFREETABLECELL, const tagFREETABLECELL&>;

    virtual void MeasureItem(int row, int column, int* width, int* height) const;
    void Widen(int columns);

    TArray<TRow*, TRow*> m_arrRows;
    int m_nColCount = 0;
    int m_nNextFree = 0;  // no column of the last row before this one is empty
};

class PAVLET_API CFreeTableList {
public:
    CFreeTableList() = default;
    virtual ~CFreeTableList();
    CFreeTableList(const CFreeTableList&) = delete;
    CFreeTableList& operator=(const CFreeTableList&) = delete;

    // Deletes every table.
    void ResetContent();

    // The tables, oldest first; callers walk it directly.
    TListPtr m_lstTables{10};
};
