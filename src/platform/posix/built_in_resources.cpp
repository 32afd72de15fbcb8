#include "platform/posix/module.h"

namespace pavlet::posix {

std::string_view BuiltInResources() {
    return "PAVLET LANGUAGE PACK\n";
}

}  // namespace pavlet::posix
