// Reading the tree, and the text and type of a node.

#include <cstring>

#include "pavlet/documents/xml/xml.h"

int TXmlTree::GetType(tagXMLNODE* node) {
    return node ? node->nType : 0;
}

const char* TXmlTree::GetName(tagXMLNODE* node) {
    return node ? node->name.pszText : nullptr;
}

const char* TXmlTree::GetText(tagXMLNODE* node) {
    if (node == nullptr || node->pFirstChild == nullptr || node->pFirstChild->nType != XMLNODE_TEXT) return nullptr;
    return node->pFirstChild->name.pszText;
}

tagXMLNODE* TXmlTree::GetParent(tagXMLNODE* node) {
    return node ? node->pParent : nullptr;
}

tagXMLNODE* TXmlTree::FirstChild(tagXMLNODE* node) {
    return node ? node->pFirstChild : m_pFirst;
}

tagXMLNODE* TXmlTree::NextSibling(tagXMLNODE* node) {
    return node ? node->pNext : nullptr;
}

tagXMLNODE* TXmlTree::FindChild(tagXMLNODE* parent, const char* name) {
    for (tagXMLNODE* node = FirstSlot(parent); node != nullptr; node = node->pNext)
        if (pavlet::XmlNameEqual(node->name.pszText, name)) return node;
    return nullptr;
}

int TXmlTree::SetText(tagXMLNODE* node, const char* text) {
    if (node == nullptr || text == nullptr) return 0;
    if (node->pFirstChild == nullptr) InsertLast(node, NewNode(node, "", 0, XMLNODE_TEXT));
    tagXMLNODE* child = node->pFirstChild;
    if (child->nType != XMLNODE_TEXT) return 0;
    // The caller may pass the node's own text, which ReplaceText copies before it goes.
    ReplaceText(child->name, text);
    return 1;
}

int TXmlTree::SetType(tagXMLNODE* node, int type) {
    if (node) node->nType = type;
    return 1;
}
