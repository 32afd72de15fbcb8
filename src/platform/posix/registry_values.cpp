// The registry's value calls.

#include <algorithm>
#include <cstring>

#include "platform/posix/registry_handles.h"

using namespace pavlet::posix;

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
