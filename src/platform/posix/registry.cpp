// The registry calls over the store: key handles, paths and the value calls.

#include <cstring>
#include <unordered_set>

#include "platform/posix/registry_store.h"

namespace pavlet::posix {
namespace {

constexpr size_t kMaxKeyName = 255;

struct OpenKey {
    KeyPath path;
    REGSAM access;
};

std::mutex g_keysLock;
std::unordered_set<const OpenKey*> g_keys;  // guarded by g_keysLock

const char* RootName(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
    if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    if (key == HKEY_USERS) return "HKEY_USERS";
    return nullptr;
}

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

// Appends the names of a sub-key path. A trailing backslash is allowed; empty names and overlong ones are not.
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

// The key that a handle and a sub-key name, with a last error number when there is none.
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

// The root keys and their "Software" keys exist whether or not the store has seen them yet, as they do elsewhere.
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

std::string_view ValueName(const char* name) {
    return name ? std::string_view(name) : std::string_view();
}

}  // namespace
}  // namespace pavlet::posix

using namespace pavlet::posix;

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM access, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey target;
    if (const LONG error = Target(key, subKey, target); error != ERROR_SUCCESS) return error;
    const LONG error = RegistryStore::Instance().Read([&](const RegistryKey& root) {
        return FindExisting(root, target.path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (error != ERROR_SUCCESS) return error;
    target.access = access;
    *result = NewHandle(std::move(target));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM access, SECURITY_ATTRIBUTES*,
                     PHKEY result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey base;
    if (const LONG error = Resolve(key, base); error != ERROR_SUCCESS) return error;
    OpenKey target = base;
    if (const LONG error = AppendSubKey(subKey, target.path); error != ERROR_SUCCESS) return error;
    bool created = false;
    const LONG error = RegistryStore::Instance().Write([&](RegistryKey& root, bool& changed) {
        RegistryKey* parent = FindOrMakeRoot(root, base.path);
        if (!parent) return ERROR_KEY_DELETED;
        for (size_t i = base.path.size(); i < target.path.size(); ++i) {
            RegistryKey* next = parent->FindSubKey(target.path[i]);
            if (!next) {
                if ((base.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
                parent->subKeys.push_back(RegistryKey{target.path[i], {}, {}});
                next = &parent->subKeys.back();
                created = changed = true;
            }
            parent = next;
        }
        return ERROR_SUCCESS;
    });
    if (error != ERROR_SUCCESS) return error;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    target.access = access;
    *result = NewHandle(std::move(target));
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (RootName(key)) return ERROR_SUCCESS;
    const auto* open = reinterpret_cast<const OpenKey*>(key);
    {
        std::lock_guard<std::mutex> guard(g_keysLock);
        if (g_keys.erase(open) == 0) return ERROR_INVALID_HANDLE;
    }
    delete open;
    return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) {
    OpenKey target;
    if (!subKey) return ERROR_INVALID_PARAMETER;
    if (const LONG error = Target(key, subKey, target); error != ERROR_SUCCESS) return error;
    if (target.path.size() <= BuiltInDepth(target.path)) return ERROR_ACCESS_DENIED;  // the built-in keys stay
    return RegistryStore::Instance().Write([&](RegistryKey& root, bool& changed) {
        const KeyPath parentPath(target.path.begin(), target.path.end() - 1);
        RegistryKey* parent = FindKey(root, parentPath);
        RegistryKey* doomed = parent ? parent->FindSubKey(target.path.back()) : nullptr;
        if (!doomed) return ERROR_FILE_NOT_FOUND;
        if (!doomed->subKeys.empty()) return ERROR_ACCESS_DENIED;
        parent->subKeys.erase(parent->subKeys.begin() + (doomed - parent->subKeys.data()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY key, const char* name) {
    OpenKey target;
    if (const LONG error = Resolve(key, target); error != ERROR_SUCCESS) return error;
    if ((target.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    return RegistryStore::Instance().Write([&](RegistryKey& root, bool& changed) {
        RegistryKey* owner = FindKey(root, target.path);
        RegistryValue* value = owner ? owner->FindValue(ValueName(name)) : nullptr;
        if (!value) return owner ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        owner->values.erase(owner->values.begin() + (value - owner->values.data()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    OpenKey target;
    if (const LONG error = Resolve(key, target); error != ERROR_SUCCESS) return error;
    if ((target.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    return RegistryStore::Instance().Read([&](const RegistryKey& root) {
        const RegistryKey* owner = FindExisting(root, target.path);
        const RegistryValue* value = owner ? owner->FindValue(ValueName(name)) : nullptr;
        if (!value) return owner ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        if (type) *type = value->type;
        const auto needed = static_cast<DWORD>(value->data.size());
        LONG result = ERROR_SUCCESS;
        if (data && *size < needed) {
            result = ERROR_MORE_DATA;
        } else if (data) {
            std::memcpy(data, value->data.data(), needed);
        }
        if (size) *size = needed;
        return result;
    });
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size != 0) return ERROR_INVALID_PARAMETER;
    OpenKey target;
    if (const LONG error = Resolve(key, target); error != ERROR_SUCCESS) return error;
    if ((target.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    RegistryValue fresh{std::string(ValueName(name)), type, std::string(reinterpret_cast<const char*>(data), size)};
    return RegistryStore::Instance().Write([&](RegistryKey& root, bool& changed) {
        RegistryKey* owner = FindOrMakeRoot(root, target.path);
        if (!owner) return ERROR_KEY_DELETED;
        if (RegistryValue* value = owner->FindValue(fresh.name)) {
            value->type = fresh.type;
            value->data = std::move(fresh.data);
        } else {
            owner->values.push_back(std::move(fresh));
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classSize, DWORD*, DWORD* subKeys, DWORD* maxSubKeyName,
                      DWORD* maxClass, DWORD* values, DWORD* maxValueName, DWORD* maxValueData, DWORD* securitySize,
                      FILETIME*) {
    OpenKey target;
    if (const LONG error = Resolve(key, target); error != ERROR_SUCCESS) return error;
    return RegistryStore::Instance().Read([&](const RegistryKey& root) {
        const RegistryKey* owner = FindExisting(root, target.path);
        if (!owner) return ERROR_KEY_DELETED;
        DWORD longestKey = 0, longestName = 0, largestData = 0;
        for (const RegistryKey& sub : owner->subKeys) longestKey = std::max<DWORD>(longestKey, sub.name.size());
        for (const RegistryValue& value : owner->values) {
            longestName = std::max<DWORD>(longestName, value.name.size());
            largestData = std::max<DWORD>(largestData, value.data.size());
        }
        if (keyClass && classSize && *classSize > 0) *keyClass = '\0';
        if (classSize) *classSize = 0;
        if (subKeys) *subKeys = static_cast<DWORD>(owner->subKeys.size());
        if (maxSubKeyName) *maxSubKeyName = longestKey;
        if (maxClass) *maxClass = 0;
        if (values) *values = static_cast<DWORD>(owner->values.size());
        if (maxValueName) *maxValueName = longestName;
        if (maxValueData) *maxValueData = largestData;
        if (securitySize) *securitySize = 0;
        return ERROR_SUCCESS;
    });
}
