#pragma once

// The registry's tree in memory, its text form, and the one store file behind it.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pavlet/platform/system_services.h"

namespace pavlet::posix {

struct RegistryValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

struct RegistryKey {
    std::string name;
    std::vector<RegistryValue> values;
    std::vector<RegistryKey> subKeys;

    RegistryKey* FindSubKey(std::string_view wanted);
    const RegistryKey* FindSubKey(std::string_view wanted) const;
    RegistryValue* FindValue(std::string_view wanted);
    const RegistryValue* FindValue(std::string_view wanted) const;
};

using KeyPath = std::vector<std::string>;

// Names are equal when they differ only in the case of ASCII letters; the second byte of a double-byte character is
// never folded, since it may look like a letter.
bool SameName(std::string_view left, std::string_view right);

// The key at the path below the root, or null.
const RegistryKey* FindKey(const RegistryKey& root, const KeyPath& path);
RegistryKey* FindKey(RegistryKey& root, const KeyPath& path);

// The text form: a header line, then a "K" line for each key with its path and a "V" line for each of its values.
// Lines that cannot be read are skipped, so a damaged line costs only itself.
std::string SerializeRegistry(const RegistryKey& root);
RegistryKey ParseRegistry(std::string_view text);

// The store file. Readers see the tree as the last complete write left it; writers take the store's lock (within the
// process and between processes), so each change is made on the newest tree.
class RegistryStore {
public:
    static RegistryStore& Instance();

    using Reader = std::function<LONG(const RegistryKey& root)>;
    using Writer = std::function<LONG(RegistryKey& root, bool& changed)>;

    LONG Read(const Reader& reader);
    // The writer's tree is saved when it reports a change and returns ERROR_SUCCESS.
    LONG Write(const Writer& writer);

private:
    struct Snapshot;
    std::shared_ptr<const Snapshot> Load(const std::string& folder);
    LONG Save(const std::string& folder, const RegistryKey& root);

    std::shared_ptr<const Snapshot> m_cached;  // guarded by m_lock
    std::mutex m_lock;
};

}  // namespace pavlet::posix
