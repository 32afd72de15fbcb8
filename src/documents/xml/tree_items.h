#pragma once

// The exchange of a tree item's subtree as nested "ITEM" elements with their texts in "TEXT", shared by TTree and
// the element tree, walked without recursion. `hook` runs for every item below the given one with its element,
// after the item is stored or made and before its own children are.

#include <functional>

#include "pavlet/documents/xml/xmlprofile.h"
#include "pavlet/foundation/tree.h"

namespace pavlet::exchange {

// With `valueText`, storing also writes it as each child's "VALUE" (which loading reads and ignores).
int ExchangeTreeItems(TTree& tree, HTITEM item, TXmlSection* section, const char* valueText,
                      const std::function<void(HTITEM, TXmlSection&)>& hook);

}  // namespace pavlet::exchange
