// Opening 100,000 rows of 10 columns from SQLite and reading every field by name, against the yardstick of a plain
// ODBC loop that fetches the same rows and reads each column in its own type; sorting, which must grow as n log n;
// and walking every match of a search with FindNext, which must grow as n, sorted or not.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "pavlet/database/ado_database.h"
#include "pavlet/database/ado_recordset.h"
#include "platform/odbc.h"

namespace {

constexpr int kRows = 100000;
const char* const kNames[] = {"id", "name", "city", "price", "amount", "code", "note", "ratio", "stock", "tag"};

const std::string& DatabaseFile() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "pavlet_bench.sqlite").string();
        std::filesystem::remove(file);
        CADODatabase db;
        db.Open(("DRIVER=SQLite3;Database=" + file + ";").c_str());
        db.Execute(
            "create table t (id integer, name varchar(20), city varchar(20), price double, amount integer, "
            "code varchar(10), note varchar(40), ratio double, stock integer, tag varchar(8))");
        // One statement makes every row, so that setting up costs little beside the measured reads.
        db.Execute(
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < 99999) "
            "insert into t select i, 'name ' || i, 'city ' || (i % 97), i + 0.25, i * 3, "
            "printf('c%05d', i % 50000), 'a note about row ' || i, (i % 13) + 0.5, (i * 7919) % 100003, "
            "'t' || (i % 8) from n");
        return file;
    }();
    return path;
}

std::string Connection() {
    return "DRIVER=SQLite3;Database=" + DatabaseFile() + ";";
}

void PlainOdbc(benchmark::State& state) {
    const std::string connection = Connection();
    SQLHENV environment;
    SQLHDBC handle;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, environment, &handle);
    SQLDriverConnect(handle, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    for (auto _ : state) {
        SQLHSTMT statement;
        SQLAllocHandle(SQL_HANDLE_STMT, handle, &statement);
        SQLExecDirect(statement, (SQLCHAR*)"select * from t", SQL_NTS);
        long long sum = 0;
        while (SQL_SUCCEEDED(SQLFetch(statement))) {
            for (SQLUSMALLINT column = 1; column <= 10; ++column) {
                SQLLEN indicator;
                if (column == 4 || column == 8) {
                    double number;
                    SQLGetData(statement, column, SQL_C_DOUBLE, &number, 0, &indicator);
                    sum += static_cast<long long>(number);
                } else if (column == 1 || column == 5 || column == 9) {
                    long long number;
                    SQLGetData(statement, column, SQL_C_SBIGINT, &number, 0, &indicator);
                    sum += number;
                } else {
                    SQLWCHAR text[128];
                    SQLGetData(statement, column, SQL_C_WCHAR, text, sizeof text, &indicator);
                    sum += indicator;
                }
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        benchmark::DoNotOptimize(sum);
    }
    SQLDisconnect(handle);
    SQLFreeHandle(SQL_HANDLE_DBC, handle);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void Recordset(benchmark::State& state) {
    CADODatabase db;
    db.Open(Connection().c_str());
    for (auto _ : state) {
        CADORecordset rows(&db);
        rows.Open("select * from t", CADORecordset::openQuery, CADORecordset::lockReadOnly);
        long long sum = 0;
        CString text;
        for (; !rows.IsEof(); rows.MoveNext()) {
            for (int column = 0; column < 10; ++column) {
                if (column == 3 || column == 7) {
                    double number = 0;
                    rows.GetFieldValue(kNames[column], number);
                    sum += static_cast<long long>(number);
                } else if (column == 0 || column == 4 || column == 8) {
                    LONGLONG number = 0;
                    rows.GetFieldValue(kNames[column], number);
                    sum += number;
                } else {
                    rows.GetFieldValue(kNames[column], text);
                    sum += text.GetLength();
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void Sort(benchmark::State& state) {
    CADODatabase db;
    db.Open(Connection().c_str());
    CADORecordset rows(&db);
    char query[96];
    std::snprintf(query, sizeof query, "select id, stock, name from t where id < %lld",
                  static_cast<long long>(state.range(0)));
    rows.Open(query, CADORecordset::openQuery, CADORecordset::lockReadOnly);
    bool descending = false;
    for (auto _ : state) {
        rows.SetSort(descending ? "stock DESC, name" : "stock, name");
        descending = !descending;
    }
    state.SetComplexityN(state.range(0));
}

void FindEveryMatch(benchmark::State& state, bool sorted) {
    CADODatabase db;
    db.Open(Connection().c_str());
    CADORecordset rows(&db);
    char query[96];
    std::snprintf(query, sizeof query, "select id, tag from t where id < %lld", static_cast<long long>(state.range(0)));
    rows.Open(query, CADORecordset::openQuery, CADORecordset::lockReadOnly);
    if (sorted) rows.SetSort("id DESC");
    long found = 0;
    for (auto _ : state) {
        for (bool more = rows.FindFirst("tag = 't3'"); more; more = rows.FindNext()) ++found;
    }
    benchmark::DoNotOptimize(found);
    state.SetComplexityN(state.range(0));
}

BENCHMARK(PlainOdbc)->Unit(benchmark::kMillisecond);
BENCHMARK(Recordset)->Unit(benchmark::kMillisecond);
BENCHMARK(Sort)->RangeMultiplier(4)->Range(6250, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

BENCHMARK_CAPTURE(FindEveryMatch, inOrder, false)
    ->RangeMultiplier(4)
    ->Range(6250, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(FindEveryMatch, sorted, true)
    ->RangeMultiplier(4)
    ->Range(6250, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
