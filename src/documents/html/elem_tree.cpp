// The element records of a tree's items, and loading pages.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "documents/html/heap_text.h"
#include "documents/xml/tree_items.h"
#include "pavlet/documents/html/html_elem_tree.h"
#include "pavlet/documents/xml/collection_exchange.h"

// An element tree holds a whole page, many thousand items: they come 128 to a block, as their records do, which
// spares rendering and clearing a heap block for every few items.
TElemTree::TElemTree() {
    delete m_pItems;
    m_pItems = new TItemList(kRecordsPerBlock);
}

TElemTree::~TElemTree() {
    // Here the hooks are still this class's, so every record goes back to the list.
    DeleteAllItems();
}

tagHTMLELEM* TElemTree::GetElem(HTITEM item) const {
    if (!IsItem(item)) return nullptr;
    auto position = reinterpret_cast<POSITION>(GetItemExtra(item));
    return position ? &const_cast<TElemList&>(m_lstElems).GetAt(position) : nullptr;
}

void TElemTree::OnInsertItem(HTITEM, tagTREEITEM* payload) {
    payload->dwExtra = reinterpret_cast<DWORD_PTR>(m_lstElems.AddTail(m_pInserting ? *m_pInserting : tagHTMLELEM{}));
}

void TElemTree::OnDeleteItem(HTITEM, tagTREEITEM* payload) {
    if (payload->dwExtra != 0 && !m_bDeletingAll) m_lstElems.RemoveAt(reinterpret_cast<POSITION>(payload->dwExtra));
    payload->dwExtra = 0;
}

void TElemTree::DeleteAllItems() {
    m_bDeletingAll = true;
    TTree::DeleteAllItems();
    m_bDeletingAll = false;
    m_lstElems.RemoveAll();
}

int TElemTree::Exchange(HTITEM item, TXmlSection* section) {
    // Records are not stored: their place says so.
    return pavlet::exchange::ExchangeTreeItems(
        *this, item, section, pavlet::exchange::kNotSupported,
        [this](HTITEM child, TXmlSection& element) { ExchangeItemData(child, &element); });
}

CHtmlElemTree::~CHtmlElemTree() {
    // Before the bases go, while this class's hook still frees the records' texts.
    DeleteAllItems();
}

void CHtmlElemTree::OnDeleteItem(HTITEM item, tagTREEITEM* payload) {
    // Every deletion comes through here, also that of descendants, which the tree frees without DeleteItem.
    if (payload->dwExtra != 0) {
        tagHTMLELEM* record = &m_lstElems.GetAt(reinterpret_cast<POSITION>(payload->dwExtra));
        std::free(record->pszName);
        std::free(record->pszParam);
        record->pszName = record->pszParam = nullptr;
    }
    TElemTree::OnDeleteItem(item, payload);
}

namespace {
char* CopyOf(std::string_view text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}
}  // namespace

HTITEM CHtmlElemTree::InsertElement(HTITEM parent, const char* itemText, const tagHTMLELEM& record) {
    tagHTMLELEM own = record;
    own.pszName = pavlet::HeapCopy(record.pszName);
    own.pszParam = pavlet::HeapCopy(record.pszParam);
    return InsertOwned(parent, itemText, own);
}

HTITEM CHtmlElemTree::InsertElement(HTITEM parent, const char* itemText, const tagHTMLELEM& record,
                                    std::string_view name, std::string_view param) {
    tagHTMLELEM own = record;
    own.pszName = CopyOf(name);
    own.pszParam = CopyOf(param);
    return InsertOwned(parent, itemText ? itemText : own.pszName, own);
}

// The record goes in with the item, so that it is not looked up again; its texts are the item's from here on.
HTITEM CHtmlElemTree::InsertOwned(HTITEM parent, const char* itemText, tagHTMLELEM& record) {
    m_pInserting = &record;
    const HTITEM item = InsertItem(itemText, 0, parent, TVI_LAST);
    m_pInserting = nullptr;
    if (item == 0) {
        std::free(record.pszName);
        std::free(record.pszParam);
    }
    return item;
}

int CHtmlElemTree::LoadFromFileAndParser(const char* path) {
    CHtmlParser parser;
    if (!parser.LoadFromFile(path)) return 0;
    return parser.RenderParser(this);
}

int CHtmlElemTree::LoadFromBufferAndParser(const char* text) {
    CHtmlParser parser;
    if (!parser.LoadFromBuffer(text)) return 0;
    return parser.RenderParser(this);
}

bool CHtmlElemTree::Matches(HTITEM item, int tagIndex, const char* name, const char* param) {
    const tagHTMLELEM* record = GetElem(item);
    if (record == nullptr || record->nError != 0 || record->nKind == HTMLKIND_ERROR || record->nTagIndex != tagIndex)
        return false;
    if (name != nullptr && !pavlet::XmlNameEqual(record->pszName ? record->pszName : "", name)) return false;
    return param == nullptr || pavlet::XmlNameEqual(record->pszParam ? record->pszParam : "", param);
}

HTITEM CHtmlElemTree::FindChildElem(int tagIndex, const char* name, const char* param, HTITEM parent, HTITEM after) {
    for (HTITEM item = after ? GetNextSiblingItem(after) : GetChildItem(parent); item != 0;
         item = GetNextSiblingItem(item))
        if (Matches(item, tagIndex, name, param)) return item;
    return 0;
}

HTITEM CHtmlElemTree::FindElem(int tagIndex, const char* name, const char* param, HTITEM after) {
    for (HTITEM item = GetNextItem(after ? after : TVI_ROOT, kNextVisible); item != 0;
         item = GetNextItem(item, kNextVisible))
        if (Matches(item, tagIndex, name, param)) return item;
    return 0;
}

int CHtmlElemTree::IsHtmlFullOK() {
    const HTITEM html = FindChildElem(HTMLTAG_HTML, nullptr, nullptr, TVI_ROOT, 0);
    if (html == 0 || GetElem(html)->nKind != HTMLKIND_CLOSED) return 0;
    const HTITEM body = FindChildElem(HTMLTAG_BODY, nullptr, nullptr, html, 0);
    return body != 0 && GetElem(body)->nKind == HTMLKIND_CLOSED;
}
