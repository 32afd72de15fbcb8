#pragma once

// TXmlTree: an XML node tree of elements, processing instructions and texts, each element with an ordered list of
// attributes. TXmlDoc: the tree read from and written to XML text, in memory or in files, plain or enciphered.
//
// The top level holds processing instructions and one element, the root element: adding another top-level element
// renames and returns the root, and a deletion that empties the top level makes the root again. Name comparisons
// ignore the case of A-Z. Records and short texts (up to 15 characters) come from the tree's block pools.
// The tree owns every record and text; callers get raw pointers, valid until the record is deleted.
// Neither class locks: a tree is used by one thread at a time. Deep trees cost no stack in any operation.

#include <ctime>
#include <functional>
#include <string>

#include "pavlet/foundation/block_pool.h"

// A text held by the tree: a pooled block (bPooled 1, up to 15 characters) or a heap block of exactly n + 1 bytes.
struct tagXMLTEXT {
    char* pszText;
    DWORD bPooled;
};

struct tagXMLATTR {
    tagXMLATTR* pNext;
    tagXMLTEXT name;
    tagXMLTEXT value;
};

// Node types.
enum : int {
    XMLNODE_INSTRUCTION = 0,  // a processing instruction such as the declaration
    XMLNODE_EMPTY = 1,        // an empty element
    XMLNODE_ELEMENT = 2,      // an element with content
    XMLNODE_TEXT = 3,         // a text; the text is the node's name
    XMLNODE_OPEN = 4,         // a start tag while the reader runs
};

// Flags of AddNode and CreatePath.
enum : int {
    XMLADD_FIRST = 0x04,  // insert as first child
    XMLADD_NEW = 0x08,    // always create
    XMLADD_EMPTY = 0x10,  // empty a node that is found
};

struct tagXMLNODE {
    tagXMLNODE* pParent;  // null at the top level
    tagXMLNODE* pNext;
    tagXMLNODE* pFirstChild;
    tagXMLTEXT name;
    tagXMLATTR* pFirstAttr;
    int nType;
    tagXMLNODE* pLastChild;  // kept so that appending needs no walk
};

class PAVLET_API TXmlTree {
public:
    // A null root name stands for "ROOT". The new tree holds one root element of type 2.
    explicit TXmlTree(const char* rootName = nullptr);
    virtual ~TXmlTree();
    TXmlTree(const TXmlTree&) = delete;
    TXmlTree& operator=(const TXmlTree&) = delete;

    // The marker of DeleteNode that empties the whole tree.
    static tagXMLNODE* AllNodes() { return reinterpret_cast<tagXMLNODE*>(static_cast<INT_PTR>(-1)); }

    virtual int GetType(tagXMLNODE* node);
    virtual const char* GetName(tagXMLNODE* node);
    // The text of the first child when that child is a text; null otherwise.
    virtual const char* GetText(tagXMLNODE* node);
    virtual tagXMLNODE* GetParent(tagXMLNODE* node);
    // For a null node, the first top-level node.
    virtual tagXMLNODE* FirstChild(tagXMLNODE* node);
    virtual tagXMLNODE* NextSibling(tagXMLNODE* node);
    // The first child (top level for null) of that name; a text node is compared by its text.
    virtual tagXMLNODE* FindChild(tagXMLNODE* parent, const char* name);
    // The reader's insertion: after the sibling (first when null), or the root element at the top level.
    virtual tagXMLNODE* AddNodeN(tagXMLNODE* parent, tagXMLNODE* after, const char* name, int length, int type);
    // Finds or creates a child (XMLADD_ flags); null under an instruction or a text.
    virtual tagXMLNODE* AddNode(tagXMLNODE* parent, const char* name, int type, int flags);
    // Finds or creates every node of a '/'-separated path ("//" starts at the root element); the last, or null.
    virtual tagXMLNODE* CreatePath(const char* path, int type, int flags);
    virtual tagXMLNODE* FindPath(const char* path);
    // Deletes the children of that name (any for null) that carry the attribute (with that value unless null).
    virtual int DeleteChildrenByAttribute(tagXMLNODE* parent, const char* name, const char* attrName,
                                          const char* attrValue);
    // Deletes the children of that name, or all for a null name; then restores the root. 1.
    virtual int DeleteChildren(tagXMLNODE* parent, const char* name);
    // Deletes the node with its subtree and restores the root; AllNodes() leaves the tree completely empty.
    virtual int DeleteNode(tagXMLNODE* node);
    // Sets the text of an element without children or whose first child is a text; 0 otherwise.
    virtual int SetText(tagXMLNODE* node, const char* text);
    virtual int SetType(tagXMLNODE* node, int type);
    virtual const char* GetAttributeName(tagXMLATTR* attr);
    virtual const char* GetAttribute(tagXMLNODE* node, const char* name);
    virtual const char* GetAttributeValue(tagXMLATTR* attr);
    virtual tagXMLATTR* FirstAttribute(tagXMLNODE* node);
    virtual tagXMLATTR* NextAttribute(tagXMLATTR* attr);
    virtual tagXMLATTR* FindAttribute(tagXMLNODE* node, const char* name);
    // A new attribute with null name and value after the given one (first when the node has none).
    virtual tagXMLATTR* AddAttributeAfter(tagXMLNODE* node, tagXMLATTR* after);
    // Finds or appends the attribute and empties its value.
    virtual tagXMLATTR* AddAttribute(tagXMLNODE* node, const char* name);
    virtual int SetAttribute(tagXMLNODE* node, const char* name, const char* value);
    // Replaces the name and the value where given.
    virtual int SetAttributeNameValue(tagXMLATTR* attr, const char* name, const char* value);
    // Removes every attribute of that name.
    virtual int DeleteAttribute(tagXMLNODE* node, const char* name);
    virtual int DeleteAllAttributes(tagXMLNODE* node);

    const char* GetRootName() const { return m_szRootName; }

protected:
    void MakeText(tagXMLTEXT& text, const char* source, int length);
    void ReleaseText(tagXMLTEXT& text);
    // Makes a copy of the zero-terminated source (null: the empty text) and then releases the old text, so the
    // source may be the old text itself.
    void ReplaceText(tagXMLTEXT& text, const char* source);
    tagXMLNODE* NewNode(tagXMLNODE* parent, const char* name, int length, int type);
    void InsertAfter(tagXMLNODE* parent, tagXMLNODE* after, tagXMLNODE* node);
    void InsertFirst(tagXMLNODE* parent, tagXMLNODE* node) { InsertAfter(parent, nullptr, node); }
    void InsertLast(tagXMLNODE* parent, tagXMLNODE* node) { InsertAfter(parent, LastChild(parent), node); }
    void InsertAfterInstructions(tagXMLNODE* parent, tagXMLNODE* node);
    tagXMLATTR* AppendAttribute(tagXMLNODE* node, const char* name);
    void ReleaseAttributes(tagXMLNODE* node);
    // Frees a node that is no longer linked, with its whole subtree.
    void ReleaseSubtree(tagXMLNODE* node);
    // Unlinks the node that follows `previous` (the first when null) from the parent's list.
    void Unlink(tagXMLNODE* parent, tagXMLNODE* previous, tagXMLNODE* node);
    void RestoreRoot();
    // Deletes the children of the parent (top level for null) that match, then restores the root.
    void DeleteWhere(tagXMLNODE* parent, const std::function<bool(tagXMLNODE*)>& match);
    void SetRootName(const char* name, int length);
    tagXMLNODE* FirstRootElement() const;
    tagXMLNODE*& FirstSlot(tagXMLNODE* parent) { return parent ? parent->pFirstChild : m_pFirst; }
    tagXMLNODE* LastChild(tagXMLNODE* parent) const { return parent ? parent->pLastChild : m_pLast; }
    tagXMLNODE* WalkPath(tagXMLNODE* start, bool fromTop, const char* path, bool create, int type, int flags);

    TBlockPool m_nodePool;
    TBlockPool m_attrPool;
    TBlockPool m_textPool;
    tagXMLNODE* m_pFirst = nullptr;
    char m_szRootName[256] = {};
    tagXMLNODE* m_pLast = nullptr;  // the last top-level node
};

namespace pavlet {
// Name comparison of the XML classes: equal ignoring the case of A-Z. Null equals only null.
PAVLET_INTERNAL_API bool XmlNameEqual(const char* a, const char* b);
PAVLET_INTERNAL_API bool XmlNameEqualN(const char* a, const char* b, size_t length);
}  // namespace pavlet

// Code pages that the document names.
inline constexpr UINT CP_UTF16LE = 1200;
inline constexpr UINT CP_UTF16BE = 1201;

class PAVLET_API TXmlDoc : public TXmlTree {
public:
    // The display code page is the one the text should show: 950 turns GBK text into Big5 on loading and back on
    // saving, 936 the reverse.
    explicit TXmlDoc(const char* rootName = nullptr, UINT displayCodePage = 936);
    ~TXmlDoc() override;

    // Reads the whole file, deciphers it when a pass phrase is given, and loads it. 1, or 0 with a fresh root.
    int LoadFile(const char* path, const char* passPhrase = nullptr, UINT memoryCodePage = 936);
    // Replaces the tree with the document in the bytes; on failure only a fresh root element remains.
    int LoadBuffer(const void* bytes, int length, UINT memoryCodePage = 936);
    // Writes the document; the old file is replaced only by a complete new one. 0 when the text cannot be made,
    // enciphered or written.
    int SaveFile(const char* path, const char* passPhrase = nullptr, UINT memoryCodePage = 936,
                 UINT fileCodePage = 65001);
    // Writes the text into the buffer; with a null buffer or size 0, stores the size needed. 0 when the text does
    // not fit, or when it could not be read back: a text with '<', or a name that is empty or holds white space,
    // '<', '>', '/', '?' or '='.
    int Serialize(void* buffer, int size, int* written, UINT memoryCodePage = 936, UINT fileCodePage = 65001);
    // The reader, on text in the memory code page (changed in place); 1 when the text was well formed.
    int Parse(char* text, UINT memoryCodePage, UINT fileCodePage, float version);
    // The code page of a leading declaration, or 0; the version is 1.0 unless declared.
    UINT ParseDeclaration(const char* text, float* version);
    // Writes the node with its subtree at the position, which advances by the full length even when the buffer is
    // null or too small. Returns 0 when the subtree could not be read back (as for Serialize).
    int WriteNode(tagXMLNODE* node, char* buffer, int size, int* position, int depth);
    // The 936/950 conversion towards the display code page; direction 1 loads, 0 saves.
    void ConvertScript(char* text, int size, UINT codePage, int direction);

    void Clear() { DeleteChildren(nullptr, nullptr); }
    // Deletes the root element's children; its attributes stay.
    void ClearRoot();
    tagXMLNODE* GetRootElement() const { return FirstRootElement(); }

    UINT GetDisplayCodePage() const { return m_nDisplayCodePage; }
    UINT GetMemoryCodePage() const { return m_nMemoryCodePage; }
    UINT GetFileCodePage() const { return m_nFileCodePage; }
    float GetVersion() const { return m_fVersion; }
    UINT SetDisplayCodePage(UINT codePage) { return m_nDisplayCodePage = codePage; }
    UINT SetMemoryCodePage(UINT codePage) { return m_nMemoryCodePage = codePage; }
    UINT SetFileCodePage(UINT codePage) { return m_nFileCodePage = codePage; }

    // Importers (null target: the root element where stated).
    int ImportNode(tagXMLNODE* target, TXmlDoc* source, const char* sourcePath, BOOL asChild);
    int ImportFile(tagXMLNODE* target, const char* path, const char* passPhrase, UINT memoryCodePage,
                   const char* sourcePath, BOOL asChild);
    int ImportBuffer(tagXMLNODE* target, const void* bytes, int length, UINT memoryCodePage, const char* sourcePath,
                     BOOL asChild);
    int ImportIniFile(tagXMLNODE* target, const char* path, UINT codePage);
    int ImportIniText(tagXMLNODE* target, const char* text, int length, UINT codePage);
    // 1 when the text was read to its end. Nesting beyond 1,000 levels is refused with 0.
    int ImportJsonText(tagXMLNODE* target, const char* text, int length);

    // Values by path: readers use FindPath, writers CreatePath(path, 2, 2).
    const char* GetPathText(const char* path);
    const char* GetPathTextOr(const char* path, const char* fallback);
    int GetPathInt(const char* path, int fallback);
    int GetPathString(const char* path, const char* fallback, char* buffer, int size);
    time_t GetPathDateTime(const char* path);
    int SetPathText(const char* path, const char* text);
    int SetPathString(const char* path, const char* text) { return SetPathText(path, text); }
    int SetPathInt(const char* path, int value);
    int SetPathDateTime(const char* path, time_t time);
    // Attribute forms; a null attribute name means "DATA" except for GetPathAttribute and SetPathAttribute.
    const char* GetPathAttribute(const char* path, const char* attrName);
    const char* GetPathAttrText(const char* path, const char* attrName, const char* fallback);
    int GetPathAttrInt(const char* path, const char* attrName, int fallback);
    int GetPathAttrString(const char* path, const char* attrName, const char* fallback, char* buffer, int size);
    time_t GetPathAttrDateTime(const char* path, const char* attrName);
    int SetPathAttribute(const char* path, const char* attrName, const char* value);
    int SetPathAttrText(const char* path, const char* attrName, const char* value);
    int SetPathAttrInt(const char* path, const char* attrName, int value);
    int SetPathAttrDateTime(const char* path, const char* attrName, time_t time);

    // Relative paths from an element: '/'-separated, empty segments skipped.
    tagXMLNODE* FindPathAt(tagXMLNODE* start, const char* path);
    tagXMLNODE* CreatePathAt(tagXMLNODE* start, const char* path, int type, int flags);
    tagXMLNODE* FindChildByAttribute(tagXMLNODE* parent, const char* name, const char* attrName, const char* value);
    int EmptyNode(tagXMLNODE* node);
    int ClearNode(tagXMLNODE* node);

    // The keyed digest of the element at the path as 32 lower-case hexadecimal digits. 0 when nothing is found.
    int SignSubtree(const char* path, char* buffer, int size, BOOL withAttributes);
    // Appends the subtree's dump lines "<name:text>" to a heap block that grows as needed (freed with free()).
    void CanonicalDump(tagXMLNODE* node, char** dump, int* capacity, int* length, BOOL withAttributes);
    // The key of the subtree digest (20 characters by default). Null restores the built-in key. Any thread may call
    // these; a digest in progress keeps the key it started with.
    static void SetDigestKey(const char* key);
    static std::string GetDigestKey();

private:
    int LoadText(char* text, int length, UINT memoryCodePage);
    // Reads the attributes that follow an element's name into the node, after `lastAttr` (the node's last attribute,
    // which it then names); returns where they end, or null for a malformed one.
    const char* ParseAttributes(tagXMLNODE* node, const char* at, tagXMLATTR*& lastAttr);
    int Render(std::string& text, UINT memoryCodePage, UINT fileCodePage);
    void UpdateDeclaration(UINT fileCodePage);
    void CopyElement(tagXMLNODE* destination, TXmlDoc* source, tagXMLNODE* from, bool withChildren);

    UINT m_nDisplayCodePage;
    UINT m_nMemoryCodePage = 936;
    UINT m_nFileCodePage = 65001;
    float m_fVersion = 1.0f;
};
