#include <mutex>

#include "pavlet/foundation/resource_strings.h"

namespace {

// Guards the installed table's pointer; each table locks itself beneath it.
std::recursive_mutex& GlobalLock() {
    static auto* lock = new std::recursive_mutex;  // used by the application object's destructor at unload
    return *lock;
}

TResStringTable* g_table = nullptr;  // guarded by GlobalLock()

}  // namespace

void SetGlobalResStringTable(TResStringTable* table, HMODULE module, UINT size) {
    const std::lock_guard guard(GlobalLock());
    if (g_table) g_table->LoadResourceLibrary(nullptr);
    g_table = table;
    if (g_table) g_table->Init(module, size);
}

void SetGlobalResourceHandle(HMODULE module) {
    const std::lock_guard guard(GlobalLock());
    if (g_table) g_table->SetResourceHandle(module);
}

HMODULE LoadGlobalResourceLibrary(const char* path) {
    const std::lock_guard guard(GlobalLock());
    return g_table ? g_table->LoadResourceLibrary(path) : nullptr;
}

HMODULE GetGlobalResourceHandle() {
    const std::lock_guard guard(GlobalLock());
    return g_table ? g_table->GetResourceHandle() : nullptr;
}

const char* LoadResString(UINT id) {
    const std::lock_guard guard(GlobalLock());
    return g_table ? g_table->LoadString(id) : "";
}

char* LoadResHtml(UINT id, char* buffer, int size) {
    const std::lock_guard guard(GlobalLock());
    if (g_table) return g_table->LoadHtml(id, buffer, size);
    if (buffer && size > 0) buffer[0] = '\0';
    return buffer;
}
