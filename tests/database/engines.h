#pragma once

// The real databases that the database tests run against: SQLite in a file of a temporary folder, always, and a
// PostgreSQL server that the tests start themselves when its programs are installed.

#include <string>
#include <vector>

namespace pavlet::test {

struct Engine {
    std::string name;        // "SQLite", "PostgreSQL"
    std::string connection;  // an ODBC connection string
    bool exactDecimals;      // numeric columns keep every digit
    bool procedures;         // stored procedures with output parameters
};

// The engines that can run here; the tests of an engine that cannot are skipped with the reason.
std::vector<Engine> Engines();
// Why an engine is missing, or "".
std::string EngineMissing(const std::string& name);

// The PostgreSQL server of this test run: started on first use, stopped when the program ends.
// "" when it cannot run here, with the reason in *why.
std::string PostgresConnection(std::string* why);

}  // namespace pavlet::test
