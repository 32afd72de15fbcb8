#pragma once

// CTextMapper: one table per process of a host program's texts, registered at start-up in named groups, each text
// under a 32-bit id: (index within its group << 16) | group number. A translation, set by id or loaded from an INI
// file (one section per group, keys "TEXT_0", "TEXT_1", ...), replaces a text for every later look-up.
//
// The table takes no lock: the host registers and translates its texts on one thread before other threads look them
// up. Registered texts are the caller's and must outlive the table; translations are copies that the table owns.

#include "pavlet/platform/system.h"

inline constexpr DWORD TEXTID_INVALID = 0xFFFFFFFF;
inline constexpr WORD TEXTGROUP_INVALID = 0xFFFF;

#pragma pack(push, 2)
class PAVLET_API CTextMapper {
public:
    CTextMapper();
    virtual ~CTextMapper();
    CTextMapper(const CTextMapper&) = delete;
    CTextMapper& operator=(const CTextMapper&) = delete;

    // The new group's number (0, 1, ...); TEXTGROUP_INVALID for a null name or when 256 groups exist. Names longer
    // than 259 characters are cut; the same name may be registered twice.
    WORD RegisterGroup(const char* name);
    // The most texts that one group holds.
    static constexpr WORD kMaxGroupTexts = 0xFFFF;

    // The text's id; TEXTID_INVALID for a group not registered or one that holds kMaxGroupTexts texts already.
    DWORD AddText(WORD group, const char* text);
    // The text, or its translation; "" for an id not in the table. The text lives as long as the table.
    const char* LookupText(DWORD id) const;
    // Keeps a copy of the text as the id's translation, also for an id that AddText never gave.
    void SetTranslate(DWORD id, const char* text);

    // Writes every registered text (or its translation) into the INI file.
    void SaveTranslate(const char* path) const;
    // Takes the non-empty values of the INI file's keys for registered texts as their translations; a missing file
    // gives none.
    void LoadTranslate(const char* path);

protected:
    struct tagTEXTGROUP {
        char m_szName[260];
        WORD m_wTextCount;
    };
    struct TextMap;
    struct Translations;

    tagTEXTGROUP m_Groups[256];
    WORD m_wGroupCount = 0;
    TextMap* m_pTextMap;
    Translations* m_pTranslations;
};
#pragma pack(pop)

// The process's table, made on the first call and deleted when the library is unloaded; null when it cannot be made.
PAVLET_API CTextMapper* GetTextMapper();
