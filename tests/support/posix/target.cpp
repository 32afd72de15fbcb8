#include "support/fixtures.h"

namespace pavlet::test {

bool IsWindows() {
    return false;
}

bool IsWine() {
    return false;
}

}  // namespace pavlet::test
