// Importing another document's element into this one. Subtrees are copied by following their links.

#include <cstring>

#include "pavlet/documents/xml/xml.h"

namespace {
constexpr int kAppend = XMLADD_NEW | 2;
}  // namespace

// Empties `destination` before it reads `from`, so the two must not overlap in one tree;
// ImportNode ensures this by going through a scratch document when source and target are the same.
void TXmlDoc::CopyElement(tagXMLNODE* destination, TXmlDoc* source, tagXMLNODE* from, bool topLevelAsElements) {
    DeleteAllAttributes(destination);
    DeleteChildren(destination, nullptr);
    for (tagXMLATTR* attr = source->FirstAttribute(from); attr != nullptr; attr = source->NextAttribute(attr))
        SetAttribute(destination, source->GetAttributeName(attr), source->GetAttributeValue(attr));
    tagXMLNODE* parent = destination;  // where the copy of `node` goes
    for (tagXMLNODE* node = source->FirstChild(from); node != nullptr;) {
        int type = source->GetType(node);
        // Only direct children of `destination` are forced to elements, so an empty element or an
        // instruction there changes type; deeper nodes keep theirs.
        if (topLevelAsElements && parent == destination && type != XMLNODE_TEXT) type = XMLNODE_ELEMENT;
        tagXMLNODE* copy = AddNode(parent, source->GetName(node), type, kAppend);
        for (tagXMLATTR* attr = source->FirstAttribute(node); copy && attr; attr = source->NextAttribute(attr))
            SetAttribute(copy, source->GetAttributeName(attr), source->GetAttributeValue(attr));
        // When no copy could be made, the node's children are skipped too and the walk goes on
        // with its sibling.
        if (copy != nullptr && source->FirstChild(node) != nullptr) {
            parent = copy;
            node = source->FirstChild(node);
            continue;
        }
        // On to the next node in pre-order, climbing in both trees together.
        while (node != nullptr && source->NextSibling(node) == nullptr) {
            // With `from` holding a(b) and c, the walk leaves b by climbing to a while `parent`
            // returns from a's copy to `destination`, then moves on to c. Reaching `from` ends the
            // walk, so its own siblings are not copied.
            node = source->GetParent(node);
            if (node == from)
                node = nullptr;
            else
                parent = GetParent(parent);
        }
        if (node != nullptr) node = source->NextSibling(node);
    }
}

int TXmlDoc::ImportNode(tagXMLNODE* target, TXmlDoc* source, const char* sourcePath, BOOL asChild) {
    if (source == nullptr) return 0;
    tagXMLNODE* from = sourcePath ? source->FindPath(sourcePath) : source->GetRootElement();
    if (target == nullptr) target = GetRootElement();
    if (from == nullptr || target == nullptr) return 0;
    if (source == this) {
        // Copied out first, so that a copy into its own subtree cannot feed on itself.
        TXmlDoc scratch("ROOT", m_nDisplayCodePage);
        scratch.CopyElement(scratch.GetRootElement(), this, from, false);
        scratch.AddNode(nullptr, GetName(from), XMLNODE_ELEMENT, 0);
        // Recurses once only, since `&scratch` differs from `this`; the null path selects the
        // scratch root, which now stands for `from`.
        return ImportNode(target, &scratch, nullptr, asChild);
    }
    if (asChild) {
        tagXMLNODE* child = AddNode(target, source->GetName(from), XMLNODE_ELEMENT, 2);
        if (child == nullptr) return 0;
        CopyElement(child, source, from, false);
        return 1;
    }
    // The element's children become the target's; a text child stays a text.
    CopyElement(target, source, from, true);
    return 1;
}

int TXmlDoc::ImportFile(tagXMLNODE* target, const char* path, const char* passPhrase, UINT memoryCodePage,
                        const char* sourcePath, BOOL asChild) {
    // Loading into a scratch document leaves the target untouched when the load fails.
    TXmlDoc scratch("ROOT", m_nDisplayCodePage);
    if (!scratch.LoadFile(path, passPhrase, memoryCodePage)) return 0;
    return ImportNode(target, &scratch, sourcePath, asChild);
}

int TXmlDoc::ImportBuffer(tagXMLNODE* target, const void* bytes, int length, UINT memoryCodePage,
                          const char* sourcePath, BOOL asChild) {
    // Sharing the display code page makes LoadBuffer convert for this document: text held in 936
    // becomes Big5 when the display page is 950.
    TXmlDoc scratch("ROOT", m_nDisplayCodePage);
    if (!scratch.LoadBuffer(bytes, length, memoryCodePage)) return 0;
    return ImportNode(target, &scratch, sourcePath, asChild);
}
