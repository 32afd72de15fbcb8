// The registry's key calls: opening, creating, closing and deleting keys.

#include "platform/posix/registry_handles.h"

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
    // Most calls open keys that exist: they only read the store, and take its lock only when they must add keys.
    const bool exists = RegistryStore::Instance().Read([&](const RegistryKey& root) {
        return FindExisting(root, target.path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }) == ERROR_SUCCESS;
    const LONG error = exists ? ERROR_SUCCESS : RegistryStore::Instance().Write([&](RegistryKey& root, bool& changed) {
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
    return CloseOpenKey(key);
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
