#pragma once

// A test that runs once for each engine, on an open CADODatabase with an empty schema of its own.

#include "engines.h"
#include "pavlet/database/ado_command.h"
#include "pavlet/database/ado_database.h"
#include "pavlet/database/ado_recordset.h"
#include "support/fixtures.h"

namespace pavlet::test {

class EngineTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a statement that must succeed.
    void Run(const char* statement);
    // The first column of the first row of a query, as text.
    std::string Scalar(const char* query);
    bool IsPostgres() const { return GetParam() == "PostgreSQL"; }

    Engine m_engine;
    std::unique_ptr<CADODatabase> m_db;
};

std::string EngineName(const ::testing::TestParamInfo<std::string>& info);

#define PAV_FOR_EACH_ENGINE(Suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values("SQLite", "PostgreSQL"), ::pavlet::test::EngineName)

}  // namespace pavlet::test
