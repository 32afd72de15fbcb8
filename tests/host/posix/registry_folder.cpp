#include <cstdlib>

#include "host/host_fixtures.h"

namespace pavlet::test {

void UseRegistryFolder(const std::string& folder) {
    ::setenv("PAVLET_REGISTRY", folder.c_str(), 1);
}

}  // namespace pavlet::test
