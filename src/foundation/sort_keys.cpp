#include <algorithm>
#include <utility>
#include <vector>

#include "pavlet/foundation/date_time.h"

namespace {

template <class Key>
void SortItems(DWORD* items, const Key* keys, int count, BOOL ascending) {
    if (count <= 0) return;
    std::vector<std::pair<DWORD, Key>> pairs(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) pairs[static_cast<size_t>(i)] = {items[i], keys[i]};
    std::sort(pairs.begin(), pairs.end(), [ascending](const auto& a, const auto& b) {
        return ascending ? a.second < b.second : b.second < a.second;
    });
    for (int i = 0; i < count; ++i) items[i] = pairs[static_cast<size_t>(i)].first;
}

}  // namespace

void SortByKeys(DWORD* items, const DWORD* keys, int count, BOOL ascending) {
    SortItems(items, keys, count, ascending);
}

void SortByKeys64(DWORD* items, const LONGLONG* keys, int count, BOOL ascending) {
    SortItems(items, keys, count, ascending);
}
