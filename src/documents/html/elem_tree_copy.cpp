// Copying sub-trees. The walks follow the items' links and keep the destination parents on the heap, so deep pages
// cost no stack.

#include <cstring>
#include <vector>

#include "pavlet/documents/html/html_elem_tree.h"

namespace {

enum class Step { kCopy, kPass, kSkip, kStop };  // kPass: not copied, its children are examined

// Walks the source in pre-order from `first` within `bound` (the item whose subtree holds the walk; TVI_ROOT for
// the whole tree), copying into `dst` what `decide` chooses. A copied item becomes the destination parent of its
// children; the children of an item passed over attach to its nearest copied ancestor.
template <class DECIDE>
void WalkCopy(CHtmlElemTree& source, HTITEM first, HTITEM bound, CHtmlElemTree& dst, DECIDE&& decide) {
    std::vector<HTITEM> parents{TVI_ROOT};
    for (HTITEM node = first; node != 0;) {
        const Step step = decide(node);
        if (step == Step::kStop) return;
        HTITEM target = parents.back();
        if (step == Step::kCopy) target = dst.InsertElement(target, source.GetItemText(node), *source.GetElem(node));
        const HTITEM child = step == Step::kSkip ? 0 : source.GetChildItem(node);
        if (child != 0) {
            parents.push_back(target);
            node = child;
            continue;
        }
        for (;;) {
            if (node == bound) {
                node = 0;
                break;
            }
            if (const HTITEM next = source.GetNextSiblingItem(node)) {
                node = next;
                break;
            }
            node = source.GetParentItem(node);
            if (node == 0 || node == bound) {
                node = 0;
                break;
            }
            parents.pop_back();
        }
    }
}

bool SameParam(const tagHTMLELEM* record, int tagIndex, const char* param) {
    return record->nTagIndex == tagIndex &&
           std::strcmp(record->pszParam ? record->pszParam : "", param ? param : "") == 0;
}

}  // namespace

int CHtmlElemTree::Replace(CHtmlElemTree* dst, CHtmlElemTree& scratch) {
    if (dst != nullptr && dst != this) return 1;
    DeleteAllItems();
    WalkCopy(scratch, scratch.GetChildItem(TVI_ROOT), TVI_ROOT, *this, [](HTITEM) { return Step::kCopy; });
    return 1;
}

int CHtmlElemTree::CpyTree(CHtmlElemTree* dst, HTITEM item, BOOL withItem) {
    CHtmlElemTree scratch;
    CHtmlElemTree& target = dst == nullptr || dst == this ? scratch : *dst;
    target.DeleteAllItems();
    if (item == 0) return Replace(dst, scratch);
    const bool whole = item == TVI_ROOT;
    const HTITEM first = withItem && !whole ? item : GetChildItem(item);
    WalkCopy(*this, first, whole ? TVI_ROOT : item, target, [](HTITEM) { return Step::kCopy; });
    return Replace(dst, scratch);
}

int CHtmlElemTree::MidTree(CHtmlElemTree* dst, int startTag, const char* startParam, int endTag, const char* endParam) {
    CHtmlElemTree scratch;
    CHtmlElemTree& target = dst == nullptr || dst == this ? scratch : *dst;
    target.DeleteAllItems();
    bool started = false;
    WalkCopy(*this, GetChildItem(TVI_ROOT), TVI_ROOT, target, [&](HTITEM item) {
        const tagHTMLELEM* record = GetElem(item);
        if (!started) {
            started = SameParam(record, startTag, startParam);
            return Step::kPass;
        }
        return SameParam(record, endTag, endParam) ? Step::kStop : Step::kCopy;
    });
    return Replace(dst, scratch);
}

int CHtmlElemTree::TrimTree(CHtmlElemTree* dst) {
    CHtmlElemTree scratch;
    CHtmlElemTree& target = dst == nullptr || dst == this ? scratch : *dst;
    target.DeleteAllItems();
    WalkCopy(*this, GetChildItem(TVI_ROOT), TVI_ROOT, target, [&](HTITEM item) {
        const tagHTMLELEM* record = GetElem(item);
        if (record->nError != 0) return Step::kCopy;
        switch (record->nTagIndex) {
            case HTMLTAG_TEXT:
            case HTMLTAG_TABLE:
            case HTMLTAG_TR:
            case HTMLTAG_TD:
            case 14:  // BR
                return Step::kCopy;
            case 0:   // comments
            case 1:   // SCRIPT
            case 2:   // STYLE
            case 3:   // TITLE
            case 9:   // HEAD
            case 13:  // P
                return Step::kSkip;
            default:
                return Step::kPass;
        }
    });
    return Replace(dst, scratch);
}
