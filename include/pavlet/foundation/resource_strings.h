#pragma once

// The resource-string cache: each string of the current module is read once into one fixed buffer, and its text is
// handed out from there until the module is switched. The library installs one process-wide table at start-up.
// The table locks itself, so any thread may call it; a text stays valid until the next switch of module.

#include "pavlet/foundation/auto_lock.h"
#include "pavlet/foundation/map.h"

class PAVLET_API TResStringTable {
public:
    TResStringTable() = default;
    virtual ~TResStringTable();
    TResStringTable(const TResStringTable&) = delete;
    TResStringTable& operator=(const TResStringTable&) = delete;

    // Serves the module's strings with a text budget of `size` bytes (a buffer of at least 2048); empties the cache.
    void Init(HMODULE module, UINT size);
    // Reads from the module, or from the default one for null; empties the cache and frees a pack this table loaded
    // when it is no longer current.
    void SetResourceHandle(HMODULE module);
    // Frees the pack that this table loaded, loads the one at `path` (none for null) and reads from it, or from the
    // default module when it cannot be loaded. Returns the pack, or null.
    HMODULE LoadResourceLibrary(const char* path);
    HMODULE GetResourceHandle() const;

    // The text of the string id (its low 16 bits); the empty text when the module has none or the budget is spent.
    const char* LoadString(UINT id);
    // Copies the HTML page of the id into the buffer, cut to fit and terminated, or empties it; returns the buffer.
    char* LoadHtml(UINT id, char* buffer, int size);

private:
    static constexpr int kAssocBlock = 2;

    void Empty();  // needs m_lock

    mutable TCriticalSection m_lock;
    HMODULE m_hDefault = nullptr;                                        // guarded by m_lock
    HMODULE m_hCurrent = nullptr;                                        // guarded by m_lock
    HMODULE m_hLoaded = nullptr;                                         // guarded by m_lock
    TMap<WORD, WORD, const char*, const char*> m_mapTexts{kAssocBlock};  // guarded by m_lock
    char* m_pBuffer = nullptr;                                           // guarded by m_lock
    UINT m_nCapacity = 0;                                                // guarded by m_lock
    UINT m_nUsed = 0;                                                    // guarded by m_lock
};

// The process-wide table. Installing one (or none) first frees the previous table's pack and empties its cache; a
// new table is initialised over the module with the size. The caller keeps an installed table alive.
PAVLET_API void SetGlobalResStringTable(TResStringTable* table, HMODULE module, UINT size);
PAVLET_API void SetGlobalResourceHandle(HMODULE module);
// As the table's own calls; without a table: null, null, the empty text and an emptied buffer.
PAVLET_API HMODULE LoadGlobalResourceLibrary(const char* path);
PAVLET_API HMODULE GetGlobalResourceHandle();
PAVLET_API const char* LoadResString(UINT id);
PAVLET_API char* LoadResHtml(UINT id, char* buffer, int size);

// "enu" for 1033, "chs" for 2052, "cht" for 1028, else the id's decimal text; cut to the size. Returns the buffer.
PAVLET_API char* LangIdToCode(WORD langId, char* buffer, int size);
// 1252 for English, 936 for 2052, 950 for the other Chinese ids, 936 for the rest.
PAVLET_API UINT LangIdToCodePage(WORD langId);
// 1033 for English, 2052 for 2052, 1028 for the other Chinese ids, 2052 for the rest.
PAVLET_API WORD NormalizeLangId(WORD langId);

// Switches the library's strings to the language pack "LangPack\<library title>.<code>" beside the program, or back to
// the built-in ones when there is none. Call it before the engines run: texts handed out before are invalidated.
extern "C" PAVLET_API void pavSetLangId(WORD langId);
