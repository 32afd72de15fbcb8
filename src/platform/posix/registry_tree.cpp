// The registry's tree: names and look-ups.

#include "platform/posix/registry_store.h"

#include "pavlet/platform/encoding.h"
#include "platform/ascii_case.h"

namespace pavlet::posix {
namespace {

template <class Item>
Item* FindNamed(std::vector<Item>& items, std::string_view wanted) {
    for (Item& item : items) {
        if (SameName(item.name, wanted)) return &item;
    }
    return nullptr;
}

}  // namespace

bool SameName(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (size_t i = 0; i < left.size(); ++i) {
        if (IsLeadByte(left[i]) && i + 1 < left.size()) {
            if (left[i] != right[i] || left[i + 1] != right[i + 1]) return false;
            ++i;
        } else if (AsciiLower(left[i]) != AsciiLower(right[i])) {
            return false;
        }
    }
    return true;
}

RegistryKey* RegistryKey::FindSubKey(std::string_view wanted) {
    return FindNamed(subKeys, wanted);
}
const RegistryKey* RegistryKey::FindSubKey(std::string_view wanted) const {
    return const_cast<RegistryKey*>(this)->FindSubKey(wanted);
}
RegistryValue* RegistryKey::FindValue(std::string_view wanted) {
    return FindNamed(values, wanted);
}
const RegistryValue* RegistryKey::FindValue(std::string_view wanted) const {
    return const_cast<RegistryKey*>(this)->FindValue(wanted);
}

RegistryKey* FindKey(RegistryKey& root, const KeyPath& path) {
    RegistryKey* key = &root;
    for (size_t i = 0; key && i < path.size(); ++i) key = key->FindSubKey(path[i]);
    return key;
}

const RegistryKey* FindKey(const RegistryKey& root, const KeyPath& path) {
    return FindKey(const_cast<RegistryKey&>(root), path);
}

}  // namespace pavlet::posix
