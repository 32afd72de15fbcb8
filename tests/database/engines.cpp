/*
 * Lists the engines that can run here, each with its connection string, and tells why one is
 * missing. SQLite gets a new file in a shared temporary folder at each call, while PostgreSQL
 * comes from a server shared by the whole run.
 */
#include "engines.h"

#include <cstdio>
#include <cstdlib>

#include "support/fixtures.h"

namespace pavlet::test {

namespace {

// The folder lives until the program exits, as connections may outlive the tests; it is removed then.
const std::string& SqliteFolder() {
    static TempFolder* folder = [] {
        auto* made = new TempFolder();
        // Needs no capture, because folder is a static variable.
        std::atexit([] { delete folder; });
        return made;
    }();
    static const std::string path = folder->Path();
    return path;
}

}  // namespace

std::string EngineMissing(const std::string& name) {
    if (name == "SQLite") return IsWine() ? "the SQLite ODBC driver for Windows is not installed under Wine" : "";
    std::string why;
    PostgresConnection(&why);
    return why;
}

std::vector<Engine> Engines() {
    std::vector<Engine> engines;
    static int counter = 0;
    const std::string file = SqliteFolder() + "db" + std::to_string(++counter) + ".sqlite";
    engines.push_back({"SQLite", "DRIVER=SQLite3;Database=" + file + ";", false, false});
    std::string why;
    // Starts the server if this is its first use, also when the caller only wants SQLite.
    const std::string postgres = PostgresConnection(&why);
    if (!postgres.empty()) engines.push_back({"PostgreSQL", postgres, true, true});
    return engines;
}

}  // namespace pavlet::test
