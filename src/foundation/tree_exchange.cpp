// TTree's default exchange with an XML profile. The profile lives in the documents module, which the foundation may
// not call, so this default leaves the tree and the section as they are; an exchange through the profile replaces it.

#include "pavlet/foundation/tree.h"

int TTree::Exchange(HTITEM, TXmlSection*) {
    return 1;
}
