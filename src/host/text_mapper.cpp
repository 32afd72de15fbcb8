// The text table and its translations.

#include "pavlet/host/text_mapper.h"

#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <string>

#include "pavlet/foundation/map.h"
#include "pavlet/platform/format.h"
#include "pavlet/platform/system_services.h"

namespace pavlet {

// A text id as the table's key: its bucket is (index × 1000 + group) modulo the bucket count.
struct TextId {
    DWORD value;
};

}  // namespace pavlet

template <>
struct THashTraits<pavlet::TextId> {
    static UINT_PTR Hash(const pavlet::TextId& id, int) { return UINT_PTR{HIWORD(id.value)} * 1000 + LOWORD(id.value); }
    static bool Equal(const pavlet::TextId& a, const pavlet::TextId& b) { return a.value == b.value; }
};

namespace {

constexpr UINT kBuckets = 65535;
constexpr int kTextSize = 260;

DWORD MakeId(WORD index, WORD group) {
    return DWORD{index} << 16 | group;
}

std::string KeyName(int index) {
    return pavlet::Format("TEXT_%d", index);
}

}  // namespace

struct CTextMapper::TextMap : TMap<pavlet::TextId, const pavlet::TextId&, const char*, const char*> {
    TextMap() : TMap(1) { InitHashTable(kBuckets); }
};

// Translations stay until the table goes, also those that a later one replaced.
struct CTextMapper::Translations {
    std::list<std::string> texts;
};

CTextMapper::CTextMapper() : m_pTextMap(new TextMap), m_pTranslations(new Translations) {
    std::memset(m_Groups, 0, sizeof m_Groups);
}

CTextMapper::~CTextMapper() {
    delete m_pTextMap;
    delete m_pTranslations;
}

WORD CTextMapper::RegisterGroup(const char* name) {
    if (!name || m_wGroupCount >= std::size(m_Groups)) return TEXTGROUP_INVALID;
    tagTEXTGROUP& group = m_Groups[m_wGroupCount];
    std::strncpy(group.m_szName, name, sizeof group.m_szName - 1);
    group.m_szName[sizeof group.m_szName - 1] = '\0';
    group.m_wTextCount = 0;
    return m_wGroupCount++;
}

DWORD CTextMapper::AddText(WORD group, const char* text) {
    if (group == TEXTGROUP_INVALID || group >= m_wGroupCount) return TEXTID_INVALID;
    // The count is 16 bits: one more text would wrap it round and give the next text the id of the group's first.
    if (m_Groups[group].m_wTextCount == kMaxGroupTexts) return TEXTID_INVALID;
    const DWORD id = MakeId(m_Groups[group].m_wTextCount++, group);
    (*m_pTextMap)[pavlet::TextId{id}] = text;
    return id;
}

const char* CTextMapper::LookupText(DWORD id) const {
    if (id == TEXTID_INVALID || m_pTextMap->IsEmpty()) return "";
    const char* text = m_pTextMap->Lookup(pavlet::TextId{id});
    return text ? text : "";
}

void CTextMapper::SetTranslate(DWORD id, const char* text) {
    if (!text) return;
    m_pTranslations->texts.emplace_back(text);
    (*m_pTextMap)[pavlet::TextId{id}] = m_pTranslations->texts.back().c_str();
}

void CTextMapper::SaveTranslate(const char* path) const {
    for (WORD group = 0; group < m_wGroupCount; ++group) {
        for (WORD index = 0; index < m_Groups[group].m_wTextCount; ++index) {
            WritePrivateProfileStringA(m_Groups[group].m_szName, KeyName(index).c_str(),
                                       LookupText(MakeId(index, group)), path);
        }
    }
}

void CTextMapper::LoadTranslate(const char* path) {
    for (WORD group = 0; group < m_wGroupCount; ++group) {
        for (WORD index = 0; index < m_Groups[group].m_wTextCount; ++index) {
            char value[kTextSize] = {};
            GetPrivateProfileStringA(m_Groups[group].m_szName, KeyName(index).c_str(), "", value, sizeof value, path);
            if (value[0] != '\0') SetTranslate(MakeId(index, group), value);
        }
    }
}

namespace {

// Deletes the table when the library is unloaded.
struct TextMapperHolder {
    CTextMapper* instance = nullptr;
    ~TextMapperHolder() { delete instance; }
} g_textMapper;

}  // namespace

CTextMapper* GetTextMapper() {
    if (!g_textMapper.instance) g_textMapper.instance = new (std::nothrow) CTextMapper;
    return g_textMapper.instance;
}
