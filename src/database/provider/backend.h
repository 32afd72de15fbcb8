#pragma once

// What a connection needs of the engine behind it: ODBC for every real data source, and any engine that the tests
// register under a provider name of their own.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pavlet/database/provider/provider.h"

namespace pavlet::provider {

struct ColumnInfo {
    std::string name;  // ANSI
    long type = adVarWChar;
    long definedSize = 0;
    BYTE precision = 0;
    BYTE scale = 0;
    long attributes = adFldIsNullable | adFldMayBeNull;
    std::string baseTable;   // empty when the driver does not say
    std::string baseColumn;  // likewise
};

using Row = std::vector<_variant_t>;

// One result of a statement: rows with their columns, or only a count of rows affected.
struct ResultSet {
    bool hasColumns = false;
    std::vector<ColumnInfo> columns;
    std::vector<Row> rows;
    long rowsAffected = -1;
};

struct ProcedureParameterInfo {
    std::string name;  // without a leading "@" or ":"
    long direction = adParamInput;
};

// The identifier quotes and statement habits of an engine.
struct Dialect {
    char openQuote = '"';
    char closeQuote = '"';
    bool batches = true;       // several statements in one call give several results
    bool savepoints = true;    // SAVEPOINT name / ROLLBACK TO SAVEPOINT name / RELEASE SAVEPOINT name
    bool transactSql = false;  // SAVE TRANSACTION / ROLLBACK TRANSACTION
    // Dates are held as the text they were written in, with or without a fraction of a second; the same instant
    // is found through julianday() whatever the form.
    bool textDates = false;
    // Floating-point values reach us through text of 15 significant digits, so a value read may differ from the
    // stored one in its last bits.
    bool roundedReals = false;
};

class PAVLET_INTERNAL_API Backend {
public:
    virtual ~Backend();

    // The connection string is ODBC's, after translation. Raises `_com_error` on failure.
    virtual void Connect(const std::string& connection, long timeout) = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() const = 0;
    virtual Dialect GetDialect() const = 0;

    // Runs one statement (ANSI text, "?" placeholders bound in order) and reads every result; then writes output
    // parameters back into their objects.
    virtual std::vector<ResultSet> Run(const std::string& statement, const std::vector<Parameter*>& parameters,
                                       long timeout) = 0;

    virtual void SetAutoCommit(bool on) = 0;
    virtual void EndTransaction(bool commit) = 0;

    virtual std::vector<ProcedureParameterInfo> DescribeProcedure(const std::string& name) = 0;
    virtual std::vector<std::string> PrimaryKey(const std::string& table) = 0;
    // Catalog listings with the columns that OpenSchema reports; empty texts match everything.
    virtual ResultSet ListTables(const std::string& catalog, const std::string& schema, const std::string& table,
                                 const std::string& type) = 0;
    virtual ResultSet ListColumns(const std::string& catalog, const std::string& schema, const std::string& table,
                                  const std::string& column) = 0;
};

using BackendFactory = std::function<std::unique_ptr<Backend>()>;

// Connection strings that begin with "Provider=<name>;" for a registered name use its engine; the rest of the string
// is handed to Connect. Registering an empty factory removes the name.
PAVLET_INTERNAL_API void RegisterBackend(const std::string& name, BackendFactory factory);

std::unique_ptr<Backend> MakeOdbcBackend();
BackendFactory FindBackend(const std::string& name);

// The VARIANT type in which values of an ADO type are held; VT_EMPTY for adVariant and adEmpty.
VARTYPE VariantTypeOf(long type);

// The provider's own failures.
[[noreturn]] PAVLET_INTERNAL_API void Raise(HRESULT code, const char* description);

}  // namespace pavlet::provider
