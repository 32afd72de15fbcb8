// TTree's exchange with an XML profile, for builds without the documents module: the profile lives there, and so
// does the real exchange, which the build takes in place of this stand-in. This one leaves the tree as it is.

#include "pavlet/foundation/tree.h"

int TTree::Exchange(HTITEM, TXmlSection*) {
    return 1;
}
