// Choosing keys from a list by a selection text such as "F10-F20,F31" or "-,F12".

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pavlet/foundation/set.h"
#include "pavlet/host/file_helpers.h"

namespace {

constexpr size_t kMaxItems = 1024;
constexpr UINT kSetBuckets = 256;

std::string_view TrimBlanksAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The items between the commas, trimmed; false when there are more than the selection may hold.
bool SplitItems(std::string_view text, std::vector<std::string_view>& items) {
    for (;;) {
        if (items.size() == kMaxItems) return false;
        const size_t comma = text.find(',');
        items.push_back(TrimBlanksAndTabs(text.substr(0, comma)));
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// A selector's range: "F12" is 12 to 12, "F10-F20" is 10 to 20. False for an item that is not a selector.
bool ParseSelector(std::string_view item, char prefix, unsigned long long& low, unsigned long long& high) {
    if (prefix == '\0' || item.empty() || item.front() != prefix) return false;
    const size_t dash = item.find('-');
    const auto number = [](std::string_view text) {
        return std::strtoull(std::string(text.substr(1)).c_str(), nullptr, 10);
    };
    if (dash == std::string_view::npos) {
        low = high = number(item);
        return true;
    }
    const std::string_view first = TrimBlanksAndTabs(item.substr(0, dash));
    const std::string_view second = TrimBlanksAndTabs(item.substr(dash + 1));
    if (second.find('-') != std::string_view::npos || second.empty() || second.front() != prefix) return false;
    low = number(first);
    high = number(second);
    return true;
}

bool SameText(std::string_view text, std::string_view wanted) {
    return text.size() == wanted.size() && std::equal(text.begin(), text.end(), wanted.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

template <class Key>
long SelectKeys(const char* selection, char prefix, const Key* keys, long count, Key* out, long capacity) {
    std::vector<std::string_view> items;
    if (!selection || !SplitItems(selection, items)) return -1;
    if (count < 0) count = 0;
    if (SameText(items[0], "*")) {
        if (count > capacity) return -1;
        std::copy(keys, keys + count, out);
        return count;
    }
    const bool exclude = items[0] == "-";
    const size_t first = items[0] == "-" || items[0] == "+" ? 1 : 0;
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
