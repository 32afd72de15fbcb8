// What the collections' exchange shares, and TTree's exchange of its items.

#include "pavlet/documents/xml/collection_exchange.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "documents/xml/tree_items.h"
#include "pavlet/foundation/tree.h"

namespace {
constexpr char kText[] = "TEXT";
constexpr int kTreeText = 4096;
}  // namespace

namespace pavlet::exchange {
void ExchangeWideWord(unsigned long long* word, TXmlSection* section, const char* name, bool isSigned) {
    char text[32] = {};
    if (section->IsStoring()) {
        if (isSigned)
            SafeSprintf(text, sizeof(text), "%I64d", static_cast<long long>(*word));
        else
            SafeSprintf(text, sizeof(text), "%I64u", *word);
        section->WriteText(name, text);
        return;
    }
    section->ReadText(name, text, sizeof(text), "0");
    const char* at = text;
    while (*at == ' ') ++at;
    // A minus sign wraps as it does in the signed word's own bits, so "-7" and "18446744073709551609" are one value.
    // A signed word reads a negative text as signed, so that one beyond its range stays at its least value.
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X'))
        *word = std::strtoull(at + 2, nullptr, 16);
    else if (isSigned && at[0] == '-')
        *word = static_cast<unsigned long long>(std::strtoll(at, nullptr, 10));
    else
        *word = std::strtoull(at, nullptr, 10);
}
}  // namespace pavlet::exchange

int ExchangeStringElement(TPavStr* element, TXmlSection* section, const char* name) {
    std::vector<char> buffer(pavlet::exchange::kStringElement, '\0');
    const char* text = *element;
    if (section->IsStoring()) std::strncpy(buffer.data(), text, buffer.size() - 1);
    PX_String(section, name ? name : pavlet::exchange::kValue, buffer.data(), static_cast<int>(buffer.size()), "");
    if (section->IsLoading()) *element = buffer.data();
    return 1;
}

UINT HashStringKey(const char* key) {
    UINT hash = 0;
    for (; key && *key; ++key) hash = hash * 33 + static_cast<UINT>(static_cast<signed char>(*key));
    return hash;
}

namespace pavlet::exchange {
// The walk keeps, for each level from the item down, the tree item whose children it exchanges, the next child to
// store, and the position of the next "ITEM" element, so that a deep tree costs no stack. One enumeration serves
// every level: moving on from a position needs only the profile and the name.
int ExchangeTreeItems(TTree& tree, HTITEM item, TXmlSection* section, const char* valueText,
                      const std::function<void(HTITEM, TXmlSection&)>& hook) {
    struct Level {
        HTITEM parent;
        HTITEM next;  // storing: the next child to store
        POSITION at;
    };
    const bool loading = section->IsLoading() != 0;
    std::vector<char> text(kTreeText, '\0');
    std::vector<Level> levels;
    auto enter = [&](HTITEM parent, TXmlSection& element) {
        // Storing makes the element's "ITEM" children anew, one for each child item.
        const TXmlSectionEnum items = element.Enumerate(kItem, loading ? -1 : tree.GetChildCount(parent));
        levels.push_back({parent, loading ? HTITEM(0) : tree.GetChildItem(parent), items.GetFirst()});
    };
    if (loading) tree.DeleteChildren(item);
    const TXmlSectionEnum walker = section->Enumerate(kItem, -1);
    enter(item, *section);
    TXmlSection element;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.at == nullptr || (!loading && level.next == 0)) {
            levels.pop_back();
            continue;
        }
        walker.GetNext(element, level.at);
        HTITEM child = level.next;
        if (loading) {
            const BOOL present = element.ReadText(kText, text.data(), kTreeText, nullptr);
            if (valueText) element.ReadText(kValue, nullptr, 0, nullptr);
            child = tree.InsertItem(present ? text.data() : nullptr, 0, level.parent, TVI_LAST);
        } else {
            level.next = tree.GetNextSiblingItem(child);
            if (const char* own = tree.GetItemText(child)) {
                std::string copy(own);
                PX_String(&element, kText, copy.data(), static_cast<int>(copy.size()) + 1, "");
            }
            if (valueText) element.WriteText(kValue, valueText);
        }
        hook(child, element);
        enter(child, element);
    }
    return 1;
}
}  // namespace pavlet::exchange

int TTree::Exchange(HTITEM item, TXmlSection* section) {
    return pavlet::exchange::ExchangeTreeItems(
        *this, item, section, nullptr,
        [this](HTITEM child, TXmlSection& element) { ExchangeItemData(child, &element); });
}
