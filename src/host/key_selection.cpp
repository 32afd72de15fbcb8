// Choosing keys from a list by a selection text such as "F10-F20,F31" or "-,F12".

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pavlet/foundation/set.h"
#include "pavlet/foundation/text_split.h"
#include "pavlet/host/file_helpers.h"
#include "platform/ascii_case.h"

namespace {

constexpr size_t kMaxItems = 1024;
constexpr UINT kSetBuckets = 256;

// A selector's range: "F12" is 12 to 12, "F10-F20" is 10 to 20. False for an item that is not a selector.
bool ParseSelector(char* item, char prefix, unsigned long long& low, unsigned long long& high) {
    if (prefix == '\0' || item[0] != prefix) return false;
    char* ends[2] = {};
    const int count = SplitByChar(item, '-', FALSE, ends, 2);
    if (count < 1 || (count == 2 && ends[1][0] != prefix)) return false;
    low = std::strtoull(ends[0] + 1, nullptr, 10);
    high = count == 2 ? std::strtoull(ends[1] + 1, nullptr, 10) : low;
    return true;
}

template <class Key>
long SelectKeys(const char* selection, char prefix, const Key* keys, long count, Key* out, long capacity) {
    if (!selection) return -1;
    std::string text(selection);
    std::vector<char*> items(kMaxItems);
    const int found = SplitByChar(text.data(), ',', FALSE, items.data(), static_cast<int>(kMaxItems));
    if (found < 0) return -1;
    items.resize(static_cast<size_t>(found));
    if (count < 0) count = 0;
    if (pavlet::EqualNoCase(items[0], "*")) {
        if (count > capacity) return -1;
        std::copy(keys, keys + count, out);
        return count;
    }
    const bool exclude = std::strcmp(items[0], "-") == 0;
    const size_t first = exclude || std::strcmp(items[0], "+") == 0 ? 1 : 0;
    TSet<Key> chosen(10);
    chosen.InitHashTable(kSetBuckets);
    for (size_t i = first; i < items.size(); ++i) {
        unsigned long long low = 0, high = 0;
        if (!ParseSelector(items[i], prefix, low, high)) continue;
        for (long k = 0; k < count; ++k) {
            if (keys[k] >= low && keys[k] <= high) chosen.Add(keys[k]);
        }
    }
    long written = 0;
    for (long k = 0; k < count; ++k) {
        if (chosen.Lookup(keys[k]) == exclude) continue;
        // Inclusion writes each key once, however often the input repeats it.
        if (!exclude) chosen.RemoveKey(keys[k]);
        if (written == capacity) return -1;
        out[written++] = keys[k];
    }
    std::sort(out, out + written);
    return written;
}

}  // namespace

long EnumWordKeyToArray(const char* selection, char prefix, const unsigned short* keys, long count, unsigned short* out,
                        long capacity) {
    return SelectKeys(selection, prefix, keys, count, out, capacity);
}

long EnumDwordKeyToArray(const char* selection, char prefix, const DWORD* keys, long count, DWORD* out, long capacity) {
    return SelectKeys(selection, prefix, keys, count, out, capacity);
}

void SortWordEnumKey(unsigned short* keys, long count) {
    if (keys && count > 1) std::sort(keys, keys + count);
}

void SortDwordEnumKey(DWORD* keys, long count) {
    if (keys && count > 1) std::sort(keys, keys + count);
}
