/*
 * Prepares an open database for each test and closes it afterwards. SetUp skips the test with a
 * reason when its engine cannot run; otherwise it looks up the connection string, opens m_db and,
 * on PostgreSQL, switches to a fresh schema. Run and Scalar then work on that one connection.
 */
#include "database_fixture.h"

namespace pavlet::test {

std::string EngineName(const ::testing::TestParamInfo<std::string>& info) {
    return info.param;
}

void EngineTest::SetUp() {
    const std::string missing = EngineMissing(GetParam());
    if (!missing.empty()) GTEST_SKIP() << GetParam() << ": " << missing;
    // Each call of Engines names a new SQLite file, so a test on SQLite starts with an empty
    // database.
    for (const Engine& engine : Engines()) {
        if (engine.name == GetParam()) m_engine = engine;
    }
    m_db = std::make_unique<CADODatabase>();
    ASSERT_TRUE(m_db->Open(m_engine.connection.c_str())) << m_db->GetLastException();
    if (IsPostgres()) {
        // Each test gets a schema of its own, so that tables of the same name never meet.
        const std::string schema = std::string("t_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Turns the test name into a plain identifier: "NamedMarksBindByName/PostgreSQL" becomes
        // "t_namedmarksbindbyname_postgresql".
        std::string clean;
        for (char c : schema)
            clean +=
                (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? static_cast<char>(std::tolower(c)) : '_';
        Run(("drop schema if exists " + clean + " cascade").c_str());
        Run(("create schema " + clean).c_str());
        Run(("set search_path to " + clean).c_str());
    }
}

void EngineTest::TearDown() {
    m_db.reset();
}

void EngineTest::Run(const char* statement) {
    ASSERT_TRUE(m_db->Execute(statement)) << statement << "\n" << m_db->GetLastException();
}

std::string EngineTest::Scalar(const char* query) {
    CADORecordset rows(m_db.get());
    // Failures come back as text, so they show up in the caller's comparison.
    if (!rows.Open(query, CADORecordset::openQuery)) return "error: " + std::string(rows.GetLastErrorStr());
    CString text;
    if (rows.IsEof() || !rows.GetFieldValue(0, text)) return "none";
    return text.GetString();
}

}  // namespace pavlet::test
