/*
 * Returns no connection, only a reason through a pointer that must be valid.
 */
#include "engines.h"

namespace pavlet::test {

std::string PostgresConnection(std::string* why) {
    *why = "the PostgreSQL server is started only by the Linux tests";
    return std::string();
}

}  // namespace pavlet::test
