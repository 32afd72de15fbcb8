// Deleting nodes. Subtrees are freed by following their links, not by recursion, so depth costs no stack.

#include <cstring>
#include <functional>

#include "pavlet/documents/xml/xml.h"

void TXmlTree::ReleaseAttributes(tagXMLNODE* node) {
    for (tagXMLATTR* attr = node->pFirstAttr; attr != nullptr;) {
        tagXMLATTR* next = attr->pNext;
        ReleaseText(attr->name);
        ReleaseText(attr->value);
        m_attrPool.Free(attr);
        attr = next;
    }
    node->pFirstAttr = nullptr;
}

void TXmlTree::ReleaseSubtree(tagXMLNODE* top) {
    // Each step either takes the first child off its parent and descends, or frees a childless node and climbs.
    for (tagXMLNODE* node = top; node != nullptr;) {
        if (tagXMLNODE* child = node->pFirstChild) {
            node->pFirstChild = child->pNext;
            node = child;
            continue;
        }
        tagXMLNODE* parent = node == top ? nullptr : node->pParent;
        ReleaseAttributes(node);
        ReleaseText(node->name);
        m_nodePool.Free(node);
        node = parent;
    }
}

void TXmlTree::Unlink(tagXMLNODE* parent, tagXMLNODE* previous, tagXMLNODE* node) {
    if (previous != nullptr)
        previous->pNext = node->pNext;
    else
        FirstSlot(parent) = node->pNext;
    tagXMLNODE*& last = parent ? parent->pLastChild : m_pLast;
    if (last == node) last = previous;
}

void TXmlTree::RestoreRoot() {
    if (m_pFirst != nullptr) return;
    char name[sizeof(m_szRootName)];
    std::memcpy(name, m_szRootName, sizeof(name));
    AddNode(nullptr, name, XMLNODE_ELEMENT, 2);
}

void TXmlTree::DeleteWhere(tagXMLNODE* parent, const std::function<bool(tagXMLNODE*)>& match) {
    tagXMLNODE* previous = nullptr;
    for (tagXMLNODE* node = FirstSlot(parent); node != nullptr;) {
        tagXMLNODE* next = node->pNext;
        if (match(node)) {
            Unlink(parent, previous, node);
            ReleaseSubtree(node);
        } else {
            previous = node;
        }
        node = next;
    }
    RestoreRoot();
}

int TXmlTree::DeleteChildrenByAttribute(tagXMLNODE* parent, const char* name, const char* attrName,
                                        const char* attrValue) {
    DeleteWhere(parent, [&](tagXMLNODE* node) {
        if (name != nullptr && !pavlet::XmlNameEqual(node->name.pszText, name)) return false;
        tagXMLATTR* attr = FindAttribute(node, attrName);
        const char* value = attr && attr->value.pszText ? attr->value.pszText : "";
        return attr != nullptr && (attrValue == nullptr || pavlet::XmlNameEqual(value, attrValue));
    });
    return 1;
}

int TXmlTree::DeleteChildren(tagXMLNODE* parent, const char* name) {
    DeleteWhere(parent,
                [name](tagXMLNODE* node) { return name == nullptr || pavlet::XmlNameEqual(node->name.pszText, name); });
    return 1;
}

int TXmlTree::DeleteNode(tagXMLNODE* node) {
    if (node == nullptr) return 0;
    if (node == AllNodes()) {
        while (m_pFirst != nullptr) {
            tagXMLNODE* first = m_pFirst;
            Unlink(nullptr, nullptr, first);
            ReleaseSubtree(first);
        }
        return 1;
    }
    tagXMLNODE* parent = node->pParent;
    tagXMLNODE* previous = nullptr;
    for (tagXMLNODE* at = FirstSlot(parent); at != nullptr; previous = at, at = at->pNext) {
        if (at == node) {
            Unlink(parent, previous, node);
            ReleaseSubtree(node);
            break;
        }
    }
    RestoreRoot();
    return 1;
}
