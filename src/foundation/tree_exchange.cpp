// TTree's exchange with an XML profile. The profile belongs to the documents module, which the foundation may not
// call; until a tree exchange is installed with the profile, the whole tree is kept as it is and nothing is written.

#include "pavlet/foundation/tree.h"

int TTree::Exchange(HTITEM, TXmlSection*) {
    return 1;
}
