// Key handles: the open keys of the process, and the paths they name.

#include "platform/posix/registry_handles.h"

#include <algorithm>
#include <unordered_set>

namespace pavlet::posix {
namespace {

constexpr size_t kMaxKeyName = 255;

std::mutex g_keysLock;
std::unordered_set<const OpenKey*> g_keys;  // guarded by g_keysLock

const char* RootName(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
    if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    if (key == HKEY_USERS) return "HKEY_USERS";
    return nullptr;
}

}  // namespace

LONG Resolve(HKEY key, OpenKey& out) {
    if (const char* root = RootName(key)) {
        out = OpenKey{{root}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> guard(g_keysLock);
    const auto* open = reinterpret_cast<const OpenKey*>(key);
    if (g_keys.count(open) == 0) return ERROR_INVALID_HANDLE;
    out = *open;
    return ERROR_SUCCESS;
}

LONG AppendSubKey(const char* subKey, KeyPath& path) {
    if (!subKey) return ERROR_SUCCESS;
    std::string_view rest(subKey);
    while (!rest.empty()) {
        const size_t end = rest.find('\\');
        const std::string_view name = rest.substr(0, end);
        if (name.empty() || name.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
        path.emplace_back(name);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return ERROR_SUCCESS;
}

LONG Target(HKEY key, const char* subKey, OpenKey& target) {
    const LONG result = Resolve(key, target);
    return result != ERROR_SUCCESS ? result : AppendSubKey(subKey, target.path);
}

HKEY NewHandle(OpenKey key) {
    auto* open = new OpenKey(std::move(key));
    std::lock_guard<std::mutex> guard(g_keysLock);
    g_keys.insert(open);
    return reinterpret_cast<HKEY>(open);
}

size_t BuiltInDepth(const KeyPath& path) {
    return path.size() >= 2 && SameName(path[1], "Software") ? 2 : std::min<size_t>(path.size(), 1);
}

const RegistryKey* FindExisting(const RegistryKey& root, const KeyPath& path) {
    static const RegistryKey kEmpty;
    const RegistryKey* key = FindKey(root, path);
    return !key && path.size() == BuiltInDepth(path) ? &kEmpty : key;
}

RegistryKey* FindOrMakeRoot(RegistryKey& root, const KeyPath& path) {
    RegistryKey* key = &root;
    for (size_t i = 0; i < BuiltInDepth(path); ++i) {
        RegistryKey* next = key->FindSubKey(path[i]);
        if (!next) {
            key->subKeys.push_back(RegistryKey{path[i], {}, {}});
            next = &key->subKeys.back();
        }
        key = next;
    }
    return FindKey(root, path);
}

LONG CloseOpenKey(HKEY key) {
    if (RootName(key)) return ERROR_SUCCESS;
    const auto* open = reinterpret_cast<const OpenKey*>(key);
    {
        std::lock_guard<std::mutex> guard(g_keysLock);
        if (g_keys.erase(open) == 0) return ERROR_INVALID_HANDLE;
    }
    delete open;
    return ERROR_SUCCESS;
}

}  // namespace pavlet::posix
