#pragma once

// An engine for the tests of statements that need SQL Server: it writes down each statement with its bound
// parameters, and answers with the rows that the test gives for it.

#include <functional>
#include <string>
#include <vector>

#include "database/provider/backend.h"

namespace pavlet::test {

struct Recording {
    std::vector<std::string> log;  // "statement" or "statement | name=value, ..." ; also "begin", "commit", "rollback"
    // Answers a statement; the default answers with one count of 1.
    std::function<std::vector<provider::ResultSet>(const std::string& statement)> answer;
    bool failCommit = false;
};

// Installs the engine as "Provider=Recording;" for the scope of the object.
class RecordingProvider {
public:
    RecordingProvider();
    ~RecordingProvider();
    Recording& recording() { return m_recording; }

private:
    Recording m_recording;
};

// A result with the given columns (all texts) and rows.
provider::ResultSet Rows(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows);

}  // namespace pavlet::test
