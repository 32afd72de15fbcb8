// The tree's records, texts and insertions.

#include <cstdlib>
#include <cstring>

#include "pavlet/documents/xml/xml.h"
#include "pavlet/foundation/diagnostics.h"
#include "platform/ascii_case.h"

namespace {
constexpr UINT kBlocksPerChunk = 128;
constexpr int kPooledText = 15;
constexpr int kRootNameMax = 255;
}  // namespace

namespace pavlet {
bool XmlNameEqual(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    for (; *a != '\0'; ++a, ++b)
        if (*a != *b && AsciiLower(*a) != AsciiLower(*b)) return false;
    return *b == '\0';
}

bool XmlNameEqualN(const char* a, const char* b, size_t length) {
    if (a == nullptr || b == nullptr) return false;
    for (size_t i = 0; i < length; ++i)
        if (a[i] == '\0' || (a[i] != b[i] && AsciiLower(a[i]) != AsciiLower(b[i]))) return false;
    return a[length] == '\0';
}
}  // namespace pavlet

TXmlTree::TXmlTree(const char* rootName)
    : m_nodePool(1, kBlocksPerChunk, sizeof(tagXMLNODE), TRUE),
      m_attrPool(1, kBlocksPerChunk, sizeof(tagXMLATTR), TRUE),
      m_textPool(1, kBlocksPerChunk, kPooledText + 1, TRUE) {
    SetRootName(rootName ? rootName : "ROOT", -1);
    char name[kRootNameMax + 1];
    std::memcpy(name, m_szRootName, sizeof(name));
    AddNode(nullptr, name, XMLNODE_ELEMENT, 2);
}

TXmlTree::~TXmlTree() {
    // Deleting everything leaves nothing to restore, so no root is made again on the way out.
    DeleteNode(AllNodes());
}

void TXmlTree::SetRootName(const char* name, int length) {
    if (name == nullptr) length = 0;
    if (length < 0) length = static_cast<int>(std::strlen(name));
    if (length > kRootNameMax) length = kRootNameMax;
    if (length > 0) std::memmove(m_szRootName, name, size_t(length));
    m_szRootName[length] = '\0';
}

void TXmlTree::MakeText(tagXMLTEXT& text, const char* source, int length) {
    if (source == nullptr || length < 0) length = 0;
    if (length <= kPooledText) {
        text.pszText = static_cast<char*>(m_textPool.Alloc());
        text.bPooled = 1;
    } else {
        text.pszText = static_cast<char*>(std::calloc(size_t(length) + 1, 1));
        text.bPooled = 0;
    }
    if (length > 0) std::memcpy(text.pszText, source, size_t(length));
    text.pszText[length] = '\0';
}

void TXmlTree::ReleaseText(tagXMLTEXT& text) {
    if (text.pszText == nullptr) return;
    if (text.bPooled)
        m_textPool.Free(text.pszText);
    else
        std::free(text.pszText);
    text.pszText = nullptr;
}

void TXmlTree::ReplaceText(tagXMLTEXT& text, const char* source) {
    tagXMLTEXT copy;
    MakeText(copy, source, source ? static_cast<int>(std::strlen(source)) : 0);
    ReleaseText(text);
    text = copy;
}

tagXMLNODE* TXmlTree::NewNode(tagXMLNODE* parent, const char* name, int length, int type) {
    auto* node = static_cast<tagXMLNODE*>(m_nodePool.Alloc());
    std::memset(node, 0, sizeof(*node));
    node->pParent = parent;
    node->nType = type;
    MakeText(node->name, name, length);
    return node;
}

void TXmlTree::InsertAfter(tagXMLNODE* parent, tagXMLNODE* after, tagXMLNODE* node) {
    node->pParent = parent;
    tagXMLNODE*& first = FirstSlot(parent);
    tagXMLNODE*& last = parent ? parent->pLastChild : m_pLast;
    if (after != nullptr) {
        node->pNext = after->pNext;
        after->pNext = node;
        if (first == nullptr) first = node;
    } else {
        node->pNext = first;
        first = node;
    }
    if (node->pNext == nullptr) last = node;
    if (m_pFirst == nullptr) {
        // A child under a parent that is not part of this tree: reported, and kept at the top level.
        PAV_VERIFY(false, "pParentNode==NULL");
        m_pFirst = m_pLast = node;
    }
}

void TXmlTree::InsertAfterInstructions(tagXMLNODE* parent, tagXMLNODE* node) {
    tagXMLNODE* at = FirstSlot(parent);
    while (at != nullptr && at->pNext != nullptr && at->pNext->nType == XMLNODE_INSTRUCTION) at = at->pNext;
    if (at != nullptr && at->nType == XMLNODE_INSTRUCTION)
        InsertAfter(parent, at, node);
    else
        InsertFirst(parent, node);
}

tagXMLNODE* TXmlTree::FirstRootElement() const {
    for (tagXMLNODE* node = m_pFirst; node != nullptr; node = node->pNext)
        if (node->nType != XMLNODE_INSTRUCTION) return node;
    return nullptr;
}

tagXMLNODE* TXmlTree::AddNode(tagXMLNODE* parent, const char* name, int type, int flags) {
    if (parent != nullptr && (parent->nType == XMLNODE_INSTRUCTION || parent->nType == XMLNODE_TEXT)) return nullptr;
    // A top-level element is the root element, under the root name: a name that is too long is cut once, here, and
    // the root is then found and made by the cut name.
    char rootName[kRootNameMax + 1];
    if (parent == nullptr && type != XMLNODE_INSTRUCTION) {
        flags &= ~XMLADD_NEW;
        SetRootName(name, -1);
        std::memcpy(rootName, m_szRootName, sizeof(rootName));
        name = rootName;
        tagXMLNODE* root = FirstRootElement();
        if (root != nullptr && !pavlet::XmlNameEqual(root->name.pszText, m_szRootName)) {
            ReplaceText(root->name, m_szRootName);
        }
    }
    if (!(flags & XMLADD_NEW)) {
        tagXMLNODE* found = FindChild(parent, name ? name : "");
        if (found != nullptr) {
            if (flags & XMLADD_EMPTY) {
                DeleteChildren(found, nullptr);
                DeleteAllAttributes(found);
            }
            return found;
        }
    }
    tagXMLNODE* node = NewNode(parent, name, name ? static_cast<int>(std::strlen(name)) : 0, type);
    if (flags & XMLADD_FIRST)
        InsertFirst(parent, node);
    else
        InsertLast(parent, node);
    if (parent != nullptr && parent->nType == XMLNODE_EMPTY) parent->nType = XMLNODE_ELEMENT;
    return node;
}

tagXMLNODE* TXmlTree::AddNodeN(tagXMLNODE* parent, tagXMLNODE* after, const char* name, int length, int type) {
    if (parent == nullptr && type != XMLNODE_INSTRUCTION) {
        SetRootName(name, length);
        if (length > kRootNameMax) length = kRootNameMax;
        tagXMLNODE* root = FirstRootElement();
        if (root != nullptr) {
            if (!pavlet::XmlNameEqual(root->name.pszText, m_szRootName)) {
                ReplaceText(root->name, m_szRootName);
            }
            return root;
        }
    }
    tagXMLNODE* node = NewNode(parent, name, length, type);
    InsertAfter(parent, after, node);
    return node;
}
