# The database tests run against real engines through ODBC: SQLite's driver, and a PostgreSQL server that they start
# themselves from Debian's packages (scripts/packages.sh database).
target_include_directories(database_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
