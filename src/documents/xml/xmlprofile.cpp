// The profile, its sections and its enumerations.

#include <cstring>

#include "pavlet/documents/xml/xmlprofile.h"
#include "pavlet/foundation/diagnostics.h"
#include "pavlet/foundation/text_edit.h"

namespace {
constexpr char kDefaultMarker[] = "[default]";
constexpr int kNameMax = 259;
}  // namespace

TXmlProfile::TXmlProfile(TXmlDoc* document, BOOL loading, int flags)
    : m_bLoading(loading), m_nFlags(flags), m_pDoc(document), m_bAttached(TRUE) {
    RefreshRoot();
}

TXmlProfile::TXmlProfile(const char* rootName, UINT displayCodePage, BOOL loading, int flags)
    : m_bLoading(loading), m_nFlags(flags), m_pDoc(new TXmlDoc(rootName, displayCodePage)), m_bAttached(FALSE) {
    RefreshRoot();
}

TXmlProfile::~TXmlProfile() {
    if (m_bAttached) return;
    m_pDoc->Clear();
    delete m_pDoc;
}

int TXmlProfile::SetDefaults(TXmlDoc* defaults, const char* sectionName) {
    m_pDefDoc = defaults;
    m_hDefSection = defaults ? defaults->FindChild(defaults->GetRootElement(), sectionName) : nullptr;
    return 1;
}

int TXmlProfile::LoadBuffer(const void* bytes, int length, UINT memoryCodePage) {
    m_pDoc->Clear();
    m_pDoc->LoadBuffer(bytes, length, memoryCodePage);
    RefreshRoot();
    return m_hRoot != nullptr;
}

int TXmlProfile::LoadFile(const char* path, UINT memoryCodePage) {
    const int loaded = m_pDoc->LoadFile(path, nullptr, memoryCodePage);
    RefreshRoot();
    return loaded;
}

int TXmlProfile::SaveFile(const char* path, UINT memoryCodePage, UINT fileCodePage) {
    return m_pDoc->SaveFile(path, nullptr, memoryCodePage, fileCodePage);
}

TXmlSection TXmlProfile::GetRootSection() {
    return TXmlSection(this, m_hRoot, m_hDefSection);
}

TXmlSection TXmlProfile::ChildSection(tagXMLNODE* parent, tagXMLNODE* defaultsParent, const char* name,
                                      int sectionFlags) {
    tagXMLNODE* defaults = m_pDefDoc && defaultsParent ? m_pDefDoc->FindChild(defaultsParent, name) : nullptr;
    if (parent == nullptr) return TXmlSection(this, nullptr, defaults);
    tagXMLNODE* node = m_bLoading && !(sectionFlags & XMLSECTION_CREATE)
                           ? m_pDoc->FindChild(parent, name)
                           : m_pDoc->AddNode(parent, name, XMLNODE_ELEMENT, sectionFlags);
    return TXmlSection(this, node, defaults);
}

TXmlSection TXmlProfile::GetSection(const char* name, int sectionFlags) {
    if (!PAV_VERIFY(m_hRoot != nullptr, "m_hRoot!=NULL")) return TXmlSection(this, nullptr, nullptr);
    return ChildSection(m_hRoot, m_hDefSection, name, sectionFlags);
}

TXmlSection TXmlProfile::GetSectionByPath(const char* path, int sectionFlags) {
    if (!PAV_VERIFY(m_hRoot != nullptr, "m_hRoot!=NULL")) return TXmlSection(this, nullptr, nullptr);
    tagXMLNODE* node = m_bLoading && !(sectionFlags & XMLSECTION_CREATE)
                           ? m_pDoc->FindPathAt(m_hRoot, path)
                           : m_pDoc->CreatePathAt(m_hRoot, path, XMLNODE_ELEMENT, sectionFlags);
    tagXMLNODE* defaults = m_pDefDoc && m_hDefSection ? m_pDefDoc->FindPathAt(m_hDefSection, path) : nullptr;
    return TXmlSection(this, node, defaults);
}

TXmlSectionEnum TXmlProfile::Enumerate(const char* name, int count) {
    return TXmlSectionEnum(this, m_hRoot, name, count);
}

TXmlProfile* TXmlSection::Profile() const {
    PAV_VERIFY(m_pPX != nullptr, "m_pPX!=NULL");
    return m_pPX;
}

// Without a profile the section reads as loading, with no flags and no document.
BOOL TXmlSection::IsLoading() const {
    TXmlProfile* profile = Profile();
    return profile ? profile->IsLoading() : TRUE;
}
BOOL TXmlSection::IsStoring() const {
    return !IsLoading();
}
int TXmlSection::GetFlags() const {
    TXmlProfile* profile = Profile();
    return profile ? profile->GetFlags() : 0;
}
int TXmlSection::SetFlags(int flags) {
    TXmlProfile* profile = Profile();
    return profile ? profile->SetFlags(flags) : 0;
}
int TXmlSection::ModifyFlags(int clear, int set) {
    TXmlProfile* profile = Profile();
    return profile ? profile->ModifyFlags(clear, set) : 0;
}
BOOL TXmlSection::IsDefaultCompare() const {
    return (GetFlags() & 3) != 0;
}
TXmlDoc* TXmlSection::GetDocument() const {
    TXmlProfile* profile = Profile();
    return profile ? profile->GetDocument() : nullptr;
}
TXmlDoc* TXmlSection::GetDefaultsDocument() const {
    TXmlProfile* profile = Profile();
    return profile ? profile->GetDefaultsDocument() : nullptr;
}

const char* TXmlSection::GetName() const {
    TXmlDoc* doc = GetDocument();
    return doc ? doc->GetName(m_hNode) : nullptr;
}

TXmlSection TXmlSection::GetSubSection(const char* name, int sectionFlags) const {
    TXmlProfile* profile = Profile();
    if (profile == nullptr) return TXmlSection();
    return profile->ChildSection(m_hNode, m_hDefNode, name, sectionFlags);
}

TXmlSectionEnum TXmlSection::Enumerate(const char* name, int count) const {
    return TXmlSectionEnum(Profile(), m_hNode, name, count);
}

void TXmlSection::Empty() {
    if (TXmlDoc* doc = GetDocument(); doc && m_hNode) doc->EmptyNode(m_hNode);
}

void TXmlSection::ClearChildren() {
    if (TXmlDoc* doc = GetDocument(); doc && m_hNode) doc->ClearNode(m_hNode);
}

BOOL TXmlSection::ReadText(const char* name, char* buffer, int size, const char* fallback) const {
    const bool compare = IsDefaultCompare();
    TXmlDoc* doc = GetDocument();
    TXmlDoc* defaults = GetDefaultsDocument();
    const char* value = doc && m_hNode ? doc->GetAttribute(m_hNode, name) : nullptr;
    if (value == nullptr || (compare && pavlet::XmlNameEqual(value, kDefaultMarker))) {
        value = defaults && m_hDefNode ? defaults->GetAttribute(m_hDefNode, name) : nullptr;
        if (value != nullptr && compare && pavlet::XmlNameEqual(value, kDefaultMarker)) value = nullptr;
    }
    const BOOL found = value != nullptr;
    if (!found) value = fallback ? fallback : "";
    if (buffer != nullptr && size > 0) {
        const size_t length = std::strlen(value) < size_t(size) ? std::strlen(value) : size_t(size) - 1;
        std::memmove(buffer, value, length);
        buffer[length] = '\0';
    }
    return found;
}

const char* TXmlSection::GetDefaultValue(const char* name, const char* fallback) const {
    TXmlDoc* defaults = GetDefaultsDocument();
    const char* value = defaults && m_hDefNode ? defaults->GetAttribute(m_hDefNode, name) : nullptr;
    return value ? value : fallback;
}

int TXmlSection::WriteText(const char* name, const char* text) {
    TXmlDoc* doc = GetDocument();
    return doc ? doc->SetAttribute(m_hNode, name, text) : 0;
}

int TXmlSection::StoreDefault(const char* name) {
    const int flags = GetFlags();
    if (flags & 1) return WriteText(name, kDefaultMarker);
    TXmlDoc* doc = GetDocument();
    if ((flags & 2) && doc) return doc->DeleteAttribute(m_hNode, name);
    return 0;
}

TXmlSectionEnum::TXmlSectionEnum(TXmlProfile* profile, tagXMLNODE* parent, const char* name, int count)
    : m_pPX(profile), m_hParent(parent), m_szName() {
    if (name == nullptr) name = "";
    const size_t length = std::strlen(name) < size_t(kNameMax) ? std::strlen(name) : size_t(kNameMax);
    std::memcpy(m_szName, name, length);
    m_bLikeCompare = std::strpbrk(m_szName, "*?") != nullptr;
    TXmlDoc* doc = profile ? profile->GetDocument() : nullptr;
    if (doc == nullptr || parent == nullptr) return;
    if (profile->IsStoring()) {
        PAV_VERIFY(!m_bLikeCompare, "m_pPX->IsLoading()||!m_bLikeCompare");
        if (count >= 0) {
            doc->DeleteChildren(parent, m_szName);
            for (int i = 0; i < count; ++i) doc->AddNode(parent, m_szName, XMLNODE_ELEMENT, XMLADD_NEW | 2);
        }
    }
    for (tagXMLNODE* node = doc->FirstChild(parent); node != nullptr; node = doc->NextSibling(node))
        if (Matches(node)) ++m_nCount;
}

bool TXmlSectionEnum::Matches(tagXMLNODE* node) const {
    const char* name = m_pPX->GetDocument()->GetName(node);
    if (m_szName[0] == '\0') return true;
    if (m_bLikeCompare) return WildcardMatch(name, m_szName) != 0;
    return pavlet::XmlNameEqual(name, m_szName);
}

POSITION TXmlSectionEnum::NextMatch(tagXMLNODE* node) const {
    TXmlDoc* doc = m_pPX->GetDocument();
    while (node != nullptr && !Matches(node)) node = doc->NextSibling(node);
    return reinterpret_cast<POSITION>(node);
}

POSITION TXmlSectionEnum::GetFirst() const {
    if (m_pPX == nullptr || m_hParent == nullptr) return nullptr;
    return NextMatch(m_pPX->GetDocument()->FirstChild(m_hParent));
}

void TXmlSectionEnum::GetNext(TXmlSection& section, POSITION& position) const {
    auto* node = reinterpret_cast<tagXMLNODE*>(position);
    section = TXmlSection(m_pPX, node, nullptr);
    position = node ? NextMatch(m_pPX->GetDocument()->NextSibling(node)) : nullptr;
}
