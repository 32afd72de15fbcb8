# Reading a large SQLite result through the recordset against a plain ODBC fetch loop over the same rows.
find_package(ODBC REQUIRED)
pavlet_add_benchmark(database ODBC::ODBC benchmark::benchmark_main)
