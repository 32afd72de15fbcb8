#pragma once

// The exchange of a tree item's children as nested "ITEM" elements with their texts in "TEXT", shared by TTree and
// the element tree. `each` runs for every child with its element after the child is stored or made: it calls the
// item-data hook and recurses, which only the tree itself may do.

#include <functional>

#include "pavlet/documents/xml/xmlprofile.h"
#include "pavlet/foundation/tree.h"

namespace pavlet::exchange {

// With `valueText`, storing also writes it as each child's "VALUE" (which loading reads and ignores).
int ExchangeTreeItems(TTree& tree, HTITEM item, TXmlSection* section, const char* valueText,
                      const std::function<void(HTITEM, TXmlSection&)>& each);

}  // namespace pavlet::exchange
