// TTree: moving between items and walking subtrees, without recursion, so that any depth is safe.

#include <vector>

#include "pavlet/foundation/tree.h"

HTITEM TTree::LastInPreOrder(HTITEM item) const {
    for (HTITEM child; (child = item == TVI_ROOT ? m_hLastItem : Payload(item)->hLastChild) != 0;) item = child;
    return item == TVI_ROOT ? 0 : item;
}

HTITEM TTree::GetNextItem(HTITEM item, int code) const {
    if (item == 0) return 0;
    if (item == TVI_ROOT) {
        if (code == kChild || code == kNextVisible) return m_hFirstItem;
        return code == kPreviousVisible ? LastInPreOrder(TVI_ROOT) : 0;
    }
    const tagTREEITEM* payload = Payload(item);
    switch (code) {
        case kRoot:
            while (Payload(item)->hParent != 0) item = Payload(item)->hParent;
            return item;
        case kNext:
            return payload->hNextSibling;
        case kPrevious:
            return PreviousSibling(item);
        case kParent:
            return payload->hParent;
        case kChild:
            return payload->hFirstChild;
        case kNextVisible:
            if (payload->hFirstChild) return payload->hFirstChild;
            for (; item != 0; item = Payload(item)->hParent)
                if (Payload(item)->hNextSibling) return Payload(item)->hNextSibling;
            return 0;
        case kPreviousVisible: {
            const HTITEM previous = PreviousSibling(item);
            return previous ? LastInPreOrder(previous) : payload->hParent;
        }
        default:
            return 0;
    }
}

int TTree::Walk(PFNTREEWALK callback, void* parameter, HTITEM start, DWORD state) {
    if (start == 0) return 1;
    const int result = callback(this, start, parameter, &state);
    if (result == 2 || result == 3) return result;
    return WalkChildren(callback, parameter, start, state);
}

// states[d] is the state that the items d levels below `item` start from: their parent's, as its callback left it.
int TTree::WalkChildren(PFNTREEWALK callback, void* parameter, HTITEM item, DWORD state) {
    if (item == 0) return 1;
    std::vector<DWORD> states{state};
    size_t depth = 0;
    HTITEM current = FirstChild(item);
    while (current != 0) {
        DWORD own = states[depth];
        const int result = callback(this, current, parameter, &own);
        if (result == 3) return 3;
        if (result == 1 && Payload(current)->hFirstChild != 0) {
            if (states.size() == depth + 1) states.push_back(0);
            states[++depth] = own;
            current = Payload(current)->hFirstChild;
            continue;
        }
        while (Payload(current)->hNextSibling == 0 && depth > 0) {
            current = Payload(current)->hParent;
            --depth;
        }
        current = Payload(current)->hNextSibling;
    }
    return 1;
}
