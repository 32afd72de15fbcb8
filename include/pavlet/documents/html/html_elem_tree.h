#pragma once

// TElemTree keeps one element record for every item of a TTree, in a pooled list; each item's extra word names its
// record's node. CHtmlElemTree holds a rendered HTML page in such a tree and reads what hosts use pages for: table
// rows and cells, searches, sub-trees, and the page's tables as free tables. Records live exactly as long as their
// items. Neither class locks; a tree belongs to one thread at a time.

#include <string_view>

#include "pavlet/documents/html/free_table.h"
#include "pavlet/documents/html/html_parser.h"
#include "pavlet/foundation/list.h"
#include "pavlet/foundation/tree.h"

class PAVLET_API TElemTree : public TTree {
public:
    TElemTree();
    ~TElemTree() override;

    // Storing writes "TEXT" and VALUE="NotSupport" per item; loading makes items with zeroed records.
    int Exchange(HTITEM item, TXmlSection* section) override;

    // The item's record; null for 0 and TVI_ROOT.
    tagHTMLELEM* GetElem(HTITEM item) const;
    // Deletes every item; the delete hook hears of each, and the records go all at once.
    void DeleteAllItems() override;

protected:
    using TElemList = TList<tagHTMLELEM, const tagHTMLELEM&>;

    void OnInsertItem(HTITEM item, tagTREEITEM* payload) override;
    void OnDeleteItem(HTITEM item, tagTREEITEM* payload) override;

    // Records come 128 to a block: a page holds many thousand, and small blocks cost rendering and clearing dearly.
    static constexpr int kRecordsPerBlock = 128;
    TElemList m_lstElems{kRecordsPerBlock};
    // The record that the item being inserted starts with, when not all zero.
    const tagHTMLELEM* m_pInserting = nullptr;
    // While every item is deleted, records stay in the list until the end.
    bool m_bDeletingAll = false;
};

class PAVLET_API CHtmlElemTree : public TElemTree {
public:
    CHtmlElemTree() = default;
    ~CHtmlElemTree() override;

    // A parser loads the file (the text) and renders into this tree; 0 when loading fails.
    int LoadFromFileAndParser(const char* path);
    int LoadFromBufferAndParser(const char* text);
    // 1 when a top-level HTML element closed by its end tag holds a BODY element closed by its end tag.
    int IsHtmlFullOK();

    // Tables: rows are the TR children of a TABLE item, cells the TD children of a row, counted from 0.
    int GetHtmlRowCount(HTITEM table);
    int GetHtmlColCount(HTITEM table, int row);
    HTITEM GetHtmlCellId(HTITEM table, int row, int column);
    DWORD GetHtmlCellAttrib(HTITEM table, int row, int column);
    // The cell's direct texts joined (at most 4,095 characters), trimmed; null when the cell is missing.
    char* GetHtmlCellText(HTITEM table, int row, int column, char* buffer, int size);
    const char* GetHtmlCellParam(HTITEM table, int row, int column);

    // A good item (error 0, kind not 0) of the tag index, with that name and parameter where given (ignoring case).
    HTITEM FindChildElem(int tagIndex, const char* name, const char* param, HTITEM parent, HTITEM after);
    HTITEM FindElem(int tagIndex, const char* name, const char* param, HTITEM after);

    // Each empties the destination (this tree itself when it is null or this) and copies into it: the children
    // of the item, or the item itself with the flag; the items between two markers; the page reduced to its tables.
    int CpyTree(CHtmlElemTree* dst, HTITEM item, BOOL withItem);
    int MidTree(CHtmlElemTree* dst, int startTag, const char* startParam, int endTag, const char* endParam);
    int TrimTree(CHtmlElemTree* dst);
    int ConvertToFreeTable(CFreeTable* table, HTITEM tableItem);
    // Appends every table (in pre-order, nested ones too) that reaches the three minimums; the others are deleted.
    int ConvertToFreeTables(int minRows, int minColumns, int minCells, CFreeTableList* list);

    // Adds an item under the parent, last, with the record's fields and copies of its texts.
    HTITEM InsertElement(HTITEM parent, const char* itemText, const tagHTMLELEM& record);
    // The same with copies of the name and parameter given (never null), in place of the record's own; a null item
    // text shows the name.
    HTITEM InsertElement(HTITEM parent, const char* itemText, const tagHTMLELEM& record, std::string_view name,
                         std::string_view param);

protected:
    void OnDeleteItem(HTITEM item, tagTREEITEM* payload) override;
    HTITEM InsertOwned(HTITEM parent, const char* itemText, tagHTMLELEM& record);

    HTITEM NthChild(HTITEM parent, int tagIndex, int index);
    bool Matches(HTITEM item, int tagIndex, const char* name, const char* param);
    // Copies `item` (and its subtree) under `parent` of `dst`, keeping the items that `keep` allows.
    int CopyInto(CHtmlElemTree* dst, bool (*select)(const tagHTMLELEM&, bool& descend), HTITEM from, bool withItem);
    int Replace(CHtmlElemTree* dst, CHtmlElemTree& scratch);
};
