#pragma once

// The XML profile: typed settings and object state kept as attributes of the elements of an XML document. A profile
// is either loading (reading values out of the document) or storing (writing them in), so one exchange call per
// value (PX_Int, PX_String, ...) serves both directions. A read falls back to the matching element of an optional
// defaults document, then to the caller's default. With the default-compare flags, storing a value equal to its
// default writes the marker "[default]" (bit 0) or removes the attribute (bit 1).
//
// TXmlSection is one element of the document: a small value, copied freely, that owns nothing. Sections taken
// before a load point at deleted elements. A profile, its document and its sections belong to one thread at a time.

#include "pavlet/documents/xml/xml.h"
#include "pavlet/foundation/plex.h"
#include "pavlet/foundation/text_convert.h"

class TXmlProfile;
class TXmlSectionEnum;

// The value types of the families below, each with the name its members carry. Strings have members of their own,
// which take a buffer and its size. The formatter cannot settle on one layout of the list, so it is left alone.
// clang-format off
#define PAVLET_XML_VALUE_TYPES(X) \
    X(Char, char)          \
    X(Byte, BYTE)          \
    X(Short, short)        \
    X(Word, WORD)          \
    X(Int, int)            \
    X(UInt, UINT)          \
    X(Long, LONG)          \
    X(DWord, DWORD)        \
    X(ULong, ULONG)        \
    X(Bool, BOOL)          \
    X(Float, float)        \
    X(Double, double)      \
    X(Time, time_t)        \
    X(Color, COLORREF)     \
    X(HotKey, DWORD)       \
    X(Binary, tagBINARY16) \
    X(Rect, RECT)          \
    X(Point, POINT)        \
    X(Size, SIZE)
// clang-format on
// The members that only some of the types have.
#define PAVLET_XML_INDEXED_TYPES(X) X(Byte, BYTE) X(Int, int) X(UInt, UINT)
#define PAVLET_XML_NESTED_READ_TYPES(X) \
    X(Char, char)                       \
    X(Byte, BYTE)                       \
    X(Short, short)                     \
    X(Word, WORD)                       \
    X(Int, int)                         \
    X(UInt, UINT) X(Long, LONG) X(DWord, DWORD) X(ULong, ULONG) X(Bool, BOOL) X(Float, float) X(Double, double)
#define PAVLET_XML_NESTED_WRITE_TYPES(X) \
    X(Byte, BYTE) X(Short, short) X(Word, WORD) X(Int, int) X(UInt, UINT) X(Long, LONG) X(DWord, DWORD) X(Bool, BOOL)
#define PAVLET_XML_CHILD_WRITE_TYPES(X) \
    X(Char, char)                       \
    X(Byte, BYTE)                       \
    X(Short, short) X(Word, WORD) X(Int, int) X(UInt, UINT) X(Long, LONG) X(DWord, DWORD) X(ULong, ULONG) X(Bool, BOOL)

// Section flags: bit 0 creates the element even while loading; the others go to AddNode (XMLADD_ flags).
enum : int { XMLSECTION_CREATE = 0x01 };

class PAVLET_API TXmlSection {
public:
    TXmlSection(TXmlProfile* profile = nullptr, tagXMLNODE* node = nullptr, tagXMLNODE* defaultsNode = nullptr)
        : m_pPX(profile), m_hNode(node), m_hDefNode(defaultsNode) {}
    virtual ~TXmlSection() = default;
    TXmlSection(const TXmlSection&) = default;
    TXmlSection& operator=(const TXmlSection&) = default;

    BOOL IsLoading() const;
    BOOL IsStoring() const;
    int GetFlags() const;
    int SetFlags(int flags);
    int ModifyFlags(int clear, int set);
    BOOL IsDefaultCompare() const;
    TXmlDoc* GetDocument() const;
    TXmlDoc* GetDefaultsDocument() const;

    BOOL IsValid() const { return m_hNode != nullptr; }
    tagXMLNODE* GetNode() const { return m_hNode; }
    tagXMLNODE* GetDefaultsNode() const { return m_hDefNode; }
    const char* GetName() const;
    // A child section; a section without an element gives one without an element.
    TXmlSection GetSubSection(const char* name, int sectionFlags = 0) const;
    TXmlSectionEnum Enumerate(const char* name, int count) const;
    void Empty();
    void ClearChildren();

    // The attribute, or the defaults node's, or the default text (empty for null): 1 when a value was found.
    BOOL ReadText(const char* name, char* buffer, int size, const char* fallback) const;
    const char* GetDefaultValue(const char* name, const char* fallback) const;
    int WriteText(const char* name, const char* text);
    // Writes "[default]" (flags bit 0) or removes the attribute (bit 1); 0 when neither is set.
    int StoreDefault(const char* name);

#define PAVLET_XML_DECLARE_VALUE(Name, Type)                             \
    Type GetDefault##Name(const char* name, Type fallback) const;        \
    BOOL Read##Name(const char* name, Type& value, Type fallback) const; \
    int Write##Name(const char* name, Type value);
    PAVLET_XML_VALUE_TYPES(PAVLET_XML_DECLARE_VALUE)
#undef PAVLET_XML_DECLARE_VALUE
    const char* GetDefaultString(const char* name, const char* fallback) const;
    BOOL ReadString(const char* name, char* buffer, int size, const char* fallback) const;
    int WriteString(const char* name, const char* value);

    // The attribute "F<index>".
#define PAVLET_XML_DECLARE_INDEXED(Name, Type)                           \
    BOOL ReadIndexed##Name(int index, Type& value, Type fallback) const; \
    int WriteIndexed##Name(int index, Type value);
    PAVLET_XML_INDEXED_TYPES(PAVLET_XML_DECLARE_INDEXED)
#undef PAVLET_XML_DECLARE_INDEXED
    BOOL ReadIndexedString(int index, char* buffer, int size, const char* fallback) const;
    int WriteIndexedString(int index, const char* value);

    // The attribute "Val" of the grandchild, and an attribute (null: "Val") of the child.
#define PAVLET_XML_DECLARE_NESTED_READ(Name, Type)                                                         \
    BOOL ReadNestedVal##Name(const char* child, const char* grandchild, Type& value, Type fallback) const; \
    BOOL ReadChild##Name(const char* child, const char* attribute, Type& value, Type fallback) const;
    PAVLET_XML_NESTED_READ_TYPES(PAVLET_XML_DECLARE_NESTED_READ)
#undef PAVLET_XML_DECLARE_NESTED_READ
    BOOL ReadNestedValString(const char* child, const char* grandchild, char* buffer, int size,
                             const char* fallback) const;
    BOOL ReadChildString(const char* child, const char* attribute, char* buffer, int size, const char* fallback) const;
#define PAVLET_XML_DECLARE_NESTED_WRITE(Name, Type) \
    int WriteNestedVal##Name(const char* child, const char* grandchild, Type value);
    PAVLET_XML_NESTED_WRITE_TYPES(PAVLET_XML_DECLARE_NESTED_WRITE)
#undef PAVLET_XML_DECLARE_NESTED_WRITE
    int WriteNestedValString(const char* child, const char* grandchild, const char* value);
#define PAVLET_XML_DECLARE_CHILD_WRITE(Name, Type) \
    int WriteChild##Name(const char* child, const char* attribute, Type value);
    PAVLET_XML_CHILD_WRITE_TYPES(PAVLET_XML_DECLARE_CHILD_WRITE)
#undef PAVLET_XML_DECLARE_CHILD_WRITE
    int WriteChildString(const char* child, const char* attribute, const char* value);

    // The document's importers with this section's element as the target.
    int ImportFile(const char* path, const char* passPhrase, UINT memoryCodePage, const char* sourcePath, BOOL asChild);
    int ImportBuffer(const void* bytes, int length, UINT memoryCodePage, const char* sourcePath, BOOL asChild);
    int ImportNode(TXmlDoc* source, const char* sourcePath, BOOL asChild);
    int ImportIniFile(const char* path, UINT codePage);
    int ImportIniText(const char* text, int length, UINT codePage);

protected:
    // The profile, after a verify report when there is none.
    TXmlProfile* Profile() const;

    TXmlProfile* m_pPX;
    tagXMLNODE* m_hNode;
    tagXMLNODE* m_hDefNode;
};

// The elements of one name under a parent; a name with '*' or '?' is a wildcard pattern (loading only), an empty
// name matches every child. Storing with a count replaces those children by that many new empty ones.
class PAVLET_API TXmlSectionEnum {
public:
    TXmlSectionEnum(TXmlProfile* profile, tagXMLNODE* parent, const char* name, int count);
    virtual ~TXmlSectionEnum() = default;
    TXmlSectionEnum(const TXmlSectionEnum&) = default;
    TXmlSectionEnum& operator=(const TXmlSectionEnum&) = default;

    int GetCount() const { return m_nCount; }
    POSITION GetFirst() const;
    // The section at the position; the position moves to the next match, or null at the end.
    void GetNext(TXmlSection& section, POSITION& position) const;

protected:
    bool Matches(tagXMLNODE* node) const;
    POSITION NextMatch(tagXMLNODE* node) const;

    TXmlProfile* m_pPX;
    tagXMLNODE* m_hParent;
    char m_szName[260];
    BOOL m_bLikeCompare;
    int m_nCount = 0;
};

class PAVLET_API TXmlProfile {
public:
    // Works on the caller's document, which it leaves alone on destruction.
    TXmlProfile(TXmlDoc* document, BOOL loading, int flags);
    // Makes and owns its document.
    TXmlProfile(const char* rootName, UINT displayCodePage, BOOL loading, int flags);
    virtual ~TXmlProfile();
    TXmlProfile(const TXmlProfile&) = delete;
    TXmlProfile& operator=(const TXmlProfile&) = delete;

    // The defaults section: the child of that name of the defaults document's root element.
    int SetDefaults(TXmlDoc* defaults, const char* sectionName);
    int LoadBuffer(const void* bytes, int length, UINT memoryCodePage);
    int LoadFile(const char* path, UINT memoryCodePage);
    int SaveFile(const char* path, UINT memoryCodePage, UINT fileCodePage);

    BOOL SetLoading(BOOL loading) { return m_bLoading = loading; }
    BOOL IsLoading() const { return m_bLoading; }
    BOOL IsStoring() const { return !m_bLoading; }
    int GetFlags() const { return m_nFlags; }
    int SetFlags(int flags) {
        const int old = m_nFlags;
        m_nFlags = flags;
        return old;
    }
    int ModifyFlags(int clear, int set) { return SetFlags((m_nFlags & ~clear) | set); }
    BOOL IsDefaultCompare() const { return (m_nFlags & 3) != 0; }
    TXmlDoc* GetDocument() const { return m_pDoc; }
    TXmlDoc* GetDefaultsDocument() const { return m_pDefDoc; }
    tagXMLNODE* GetRoot() const { return m_hRoot; }
    tagXMLNODE* GetDefaultsSection() const { return m_hDefSection; }

    TXmlSection GetRootSection();
    TXmlSection GetSection(const char* name, int sectionFlags = 0);
    TXmlSection GetSectionByPath(const char* path, int sectionFlags = 0);
    TXmlSectionEnum Enumerate(const char* name, int count);

    // The child section of a parent element (with the defaults node's child of that name).
    TXmlSection ChildSection(tagXMLNODE* parent, tagXMLNODE* defaultsParent, const char* name, int sectionFlags);

protected:
    void RefreshRoot() { m_hRoot = m_pDoc->GetRootElement(); }

    BOOL m_bLoading;
    int m_nFlags;
    TXmlDoc* m_pDoc;
    BOOL m_bAttached;
    tagXMLNODE* m_hRoot = nullptr;
    TXmlDoc* m_pDefDoc = nullptr;
    tagXMLNODE* m_hDefSection = nullptr;
};

// The exchange: loading reads the value (or the default), storing writes it, or stores the default marker when
// default-compare is on and the value equals its default (the defaults document's value winning over the caller's).
#define PAVLET_XML_DECLARE_EXCHANGE(Name, Type) \
    PAVLET_API int PX_##Name(TXmlSection* section, const char* name, Type& value, Type fallback);
PAVLET_XML_VALUE_TYPES(PAVLET_XML_DECLARE_EXCHANGE)
#undef PAVLET_XML_DECLARE_EXCHANGE
PAVLET_API int PX_String(TXmlSection* section, const char* name, char* buffer, int size, const char* fallback);
