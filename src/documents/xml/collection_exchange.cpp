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
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X'))
        *word = std::strtoull(at + 2, nullptr, 16);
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
int ExchangeTreeItems(TTree& tree, HTITEM item, TXmlSection* section, const char* valueText,
                      const std::function<void(HTITEM, TXmlSection&)>& each) {
    std::vector<char> text(kTreeText, '\0');
    if (section->IsLoading()) {
        tree.DeleteChildren(item);
        ForEachItem(section, 0, [&](TXmlSection& element) {
            const BOOL present = element.ReadText(kText, text.data(), kTreeText, nullptr);
            if (valueText) element.ReadText(kValue, nullptr, 0, nullptr);
            each(tree.InsertItem(present ? text.data() : nullptr, 0, item, TVI_LAST), element);
        });
        return 1;
    }
    HTITEM child = tree.GetChildItem(item);
    ForEachItem(section, tree.GetChildCount(item), [&](TXmlSection& element) {
        if (child == 0) return;
        if (const char* own = tree.GetItemText(child)) {
            std::string copy(own);
            PX_String(&element, kText, copy.data(), static_cast<int>(copy.size()) + 1, "");
        }
        if (valueText) element.WriteText(kValue, valueText);
        each(child, element);
        child = tree.GetNextSiblingItem(child);
    });
    return 1;
}
}  // namespace pavlet::exchange

int TTree::Exchange(HTITEM item, TXmlSection* section) {
    return pavlet::exchange::ExchangeTreeItems(*this, item, section, nullptr,
                                               [this](HTITEM child, TXmlSection& element) {
                                                   ExchangeItemData(child, &element);
                                                   Exchange(child, &element);
                                               });
}
