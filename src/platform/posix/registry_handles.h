#pragma once

// Key handles of the registry calls: what a handle names, and how a handle and a sub-key path become a key.

#include <string_view>

#include "platform/posix/registry_store.h"

namespace pavlet::posix {

// What a handle names: the key's path from the top of the store, and the rights it was opened with.
struct OpenKey {
    KeyPath path;
    REGSAM access;
};

// The key of a handle, or ERROR_INVALID_HANDLE; the predefined roots have every right.
LONG Resolve(HKEY key, OpenKey& out);
// Appends the names of a sub-key path. A trailing backslash is allowed; empty names and overlong ones are not.
LONG AppendSubKey(const char* subKey, KeyPath& path);
// The key that a handle and a sub-key name.
LONG Target(HKEY key, const char* subKey, OpenKey& target);
HKEY NewHandle(OpenKey key);
// ERROR_INVALID_HANDLE for a handle that is not open.
LONG CloseOpenKey(HKEY key);

// How many names at the start of the path are keys that always exist: the roots and their "Software" keys.
size_t BuiltInDepth(const KeyPath& path);
// The key, also a built-in one the store has not seen yet; null when there is none.
const RegistryKey* FindExisting(const RegistryKey& root, const KeyPath& path);
// The key, after making the built-in keys on its path; null when it does not exist.
RegistryKey* FindOrMakeRoot(RegistryKey& root, const KeyPath& path);

inline std::string_view ValueName(const char* name) {
    return name ? std::string_view(name) : std::string_view();
}

}  // namespace pavlet::posix
