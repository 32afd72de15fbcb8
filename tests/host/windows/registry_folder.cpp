/*
 * Gives the host tests a UseRegistryFolder that ignores its argument.
 */
#include "host/host_fixtures.h"

namespace pavlet::test {

void UseRegistryFolder(const std::string&) {}

}  // namespace pavlet::test
