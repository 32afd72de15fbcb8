// Attributes: ordered lists of name and value copies.

#include <cstring>

#include "pavlet/documents/xml/xml.h"

namespace {
int Length(const char* text) {
    return text ? static_cast<int>(std::strlen(text)) : 0;
}
}  // namespace

const char* TXmlTree::GetAttributeName(tagXMLATTR* attr) {
    return attr ? attr->name.pszText : nullptr;
}

const char* TXmlTree::GetAttributeValue(tagXMLATTR* attr) {
    return attr ? attr->value.pszText : nullptr;
}

const char* TXmlTree::GetAttribute(tagXMLNODE* node, const char* name) {
    tagXMLATTR* attr = FindAttribute(node, name);
    return attr ? attr->value.pszText : nullptr;
}

tagXMLATTR* TXmlTree::FirstAttribute(tagXMLNODE* node) {
    return node ? node->pFirstAttr : nullptr;
}

tagXMLATTR* TXmlTree::NextAttribute(tagXMLATTR* attr) {
    return attr ? attr->pNext : nullptr;
}

tagXMLATTR* TXmlTree::FindAttribute(tagXMLNODE* node, const char* name) {
    if (node == nullptr || name == nullptr) return nullptr;
    for (tagXMLATTR* attr = node->pFirstAttr; attr != nullptr; attr = attr->pNext)
        if (pavlet::XmlNameEqual(attr->name.pszText, name)) return attr;
    return nullptr;
}

tagXMLATTR* TXmlTree::AddAttributeAfter(tagXMLNODE* node, tagXMLATTR* after) {
    if (node == nullptr) return nullptr;
    auto* attr = static_cast<tagXMLATTR*>(m_attrPool.Alloc());
    std::memset(attr, 0, sizeof(*attr));
    if (after != nullptr) {
        attr->pNext = after->pNext;
        after->pNext = attr;
    } else if (node->pFirstAttr == nullptr) {
        node->pFirstAttr = attr;
    } else {
        attr->pNext = node->pFirstAttr;
        node->pFirstAttr = attr;
    }
    return attr;
}

tagXMLATTR* TXmlTree::AppendAttribute(tagXMLNODE* node, const char* name) {
    tagXMLATTR* last = node->pFirstAttr;
    while (last != nullptr && last->pNext != nullptr) last = last->pNext;
    tagXMLATTR* attr = AddAttributeAfter(node, last);
    MakeText(attr->name, name, Length(name));
    return attr;
}

tagXMLATTR* TXmlTree::AddAttribute(tagXMLNODE* node, const char* name) {
    if (node == nullptr || name == nullptr) return nullptr;
    tagXMLATTR* attr = FindAttribute(node, name);
    if (attr == nullptr) attr = AppendAttribute(node, name);
    ReplaceText(attr->value, "");
    return attr;
}

int TXmlTree::SetAttribute(tagXMLNODE* node, const char* name, const char* value) {
    if (node == nullptr || name == nullptr || value == nullptr) return 0;
    tagXMLATTR* attr = FindAttribute(node, name);
    if (attr == nullptr) attr = AppendAttribute(node, name);
    ReplaceText(attr->value, value);
    return 1;
}

int TXmlTree::SetAttributeNameValue(tagXMLATTR* attr, const char* name, const char* value) {
    if (attr == nullptr) return 0;
    if (name != nullptr) ReplaceText(attr->name, name);
    if (value != nullptr) ReplaceText(attr->value, value);
    return 1;
}

int TXmlTree::DeleteAttribute(tagXMLNODE* node, const char* name) {
    if (node == nullptr || name == nullptr) return 0;
    for (tagXMLATTR** slot = &node->pFirstAttr; *slot != nullptr;) {
        tagXMLATTR* attr = *slot;
        if (pavlet::XmlNameEqual(attr->name.pszText, name)) {
            *slot = attr->pNext;
            ReleaseText(attr->name);
            ReleaseText(attr->value);
            m_attrPool.Free(attr);
        } else {
            slot = &attr->pNext;
        }
    }
    return 1;
}

int TXmlTree::DeleteAllAttributes(tagXMLNODE* node) {
    if (node) ReleaseAttributes(node);
    return 1;
}
