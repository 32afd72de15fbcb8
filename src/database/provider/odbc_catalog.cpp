// Catalog questions: a procedure's parameters, a table's key, and the table and column listings of OpenSchema.

#include "database/provider/odbc_backend.h"

namespace pavlet::provider {
namespace {

// An argument of a catalog call: null matches everything.
struct CatalogText {
    // Empty text is passed on as a null pointer with length 0. Otherwise data() points into this
    // object, so it has to be a named variable that outlives the catalog call.
    explicit CatalogText(const std::string& ansi) : wide(WideOf(ansi)), empty(ansi.empty()) {}
    SQLWCHAR* data() { return empty ? nullptr : reinterpret_cast<SQLWCHAR*>(wide.data()); }
    SQLSMALLINT size() const { return empty ? 0 : static_cast<SQLSMALLINT>(wide.size()); }
    std::u16string wide;
    bool empty;
};

// Reads all rows into memory, so the statement handle can be freed while the listing is still in
// use.
ResultSet Listing(SQLHSTMT statement) {
    ResultSet result;
    ReadResult(statement, &result);
    return result;
}

// The rows' cells at the given source columns, under new names.
ResultSet Pick(const ResultSet& source, const std::vector<std::pair<size_t, const char*>>& columns) {
    ResultSet picked;
    picked.hasColumns = true;
    for (const auto& [index, name] : columns) {
        // A driver may return fewer columns than asked for. The missing ones still appear, with
        // default information and empty cells, so the listing keeps the same shape for every
        // driver.
        ColumnInfo info = index < source.columns.size() ? source.columns[index] : ColumnInfo();
        info.name = name;
        // The column keeps its type and sizes, but no longer claims to come from a base table
        // under the driver's names.
        info.baseTable.clear();
        info.baseColumn.clear();
        picked.columns.push_back(info);
    }
    for (const Row& row : source.rows) {
        Row& out = picked.rows.emplace_back();
        for (const auto& column : columns) out.push_back(column.first < row.size() ? row[column.first] : _variant_t());
    }
    return picked;
}

// Null and any other cell that is not text give an empty string.
std::string TextCell(const _variant_t& cell) {
    return cell.vt == VT_BSTR ? std::string(static_cast<const char*>(_bstr_t(cell.bstrVal, true))) : std::string();
}

// The cut is at the last dot: "db.dbo.Orders" gives "db.dbo" and "Orders". Without a dot the owner
// is empty, which CatalogText turns into no restriction on the schema.
std::pair<std::string, std::string> SplitOwner(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {std::string(), name};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

std::vector<ProcedureParameterInfo> OdbcBackend::DescribeProcedure(const std::string& name) {
    std::vector<ProcedureParameterInfo> parameters;
    StatementHandle handle(m_connection);
    auto [owner, procedure] = SplitOwner(name);
    CatalogText schema(owner), text(procedure);
    // A driver that cannot answer gives an empty list instead of an exception, unlike the table
    // and column listings below. The caller cannot tell this from a procedure without parameters.
    if (!SQL_SUCCEEDED(SQLProcedureColumnsW(handle.get(), nullptr, 0, schema.data(), schema.size(), text.data(),
                                            text.size(), nullptr, 0))) {
        return parameters;
    }
    const ResultSet listing = Listing(handle.get());
    for (const Row& row : listing.rows) {
        // The name is read from index 3 and the kind from index 4, so a shorter row is of no use.
        if (row.size() < 5) continue;
        const long kind = row[4].vt == VT_NULL ? 0 : static_cast<long>(static_cast<long long>(_variant_t(row[4])));
        // The driver also lists the columns of result sets the procedure returns, and those are
        // not parameters.
        if (kind == SQL_RESULT_COL) continue;
        ProcedureParameterInfo info;
        // Leading markers are removed however many there are, so "@id" and "@@id" both become
        // "id".
        info.name = TextCell(row[3]);
        while (!info.name.empty() && (info.name[0] == '@' || info.name[0] == ':')) info.name.erase(0, 1);
        // Anything not recognised, including a null kind read as 0, counts as an input parameter.
        info.direction = kind == SQL_PARAM_OUTPUT         ? adParamOutput
                         : kind == SQL_PARAM_INPUT_OUTPUT ? adParamInputOutput
                         : kind == SQL_RETURN_VALUE       ? adParamReturnValue
                                                          : adParamInput;
        parameters.push_back(info);
    }
    return parameters;
}

// An empty result means either that the table has no key or that the driver could not say. Key
// columns keep the order in which the driver returns them.
std::vector<std::string> OdbcBackend::PrimaryKey(const std::string& table) {
    std::vector<std::string> key;
    StatementHandle handle(m_connection);
    auto [owner, name] = SplitOwner(table);
    CatalogText schema(owner), text(name);
    if (!SQL_SUCCEEDED(
            SQLPrimaryKeysW(handle.get(), nullptr, 0, schema.data(), schema.size(), text.data(), text.size()))) {
        return key;
    }
    const ResultSet listing = Listing(handle.get());
    for (const Row& row : listing.rows) {
        // Index 3 is the column name in the layout of SQLPrimaryKeys, counted from zero.
        if (row.size() > 3) key.push_back(TextCell(row[3]));
    }
    return key;
}

ResultSet OdbcBackend::ListTables(const std::string& catalog, const std::string& schema, const std::string& table,
                                  const std::string& type) {
    StatementHandle handle(m_connection);
    CatalogText a(catalog), b(schema), c(table), d(type);
    // A failure raises here, so an empty listing means that nothing matched.
    CheckOdbc(SQLTablesW(handle.get(), a.data(), a.size(), b.data(), b.size(), c.data(), c.size(), d.data(), d.size()),
              SQL_HANDLE_STMT, handle.get());
    return Pick(Listing(handle.get()),
                {{0, "TABLE_CATALOG"}, {1, "TABLE_SCHEMA"}, {2, "TABLE_NAME"}, {3, "TABLE_TYPE"}, {4, "DESCRIPTION"}});
}

ResultSet OdbcBackend::ListColumns(const std::string& catalog, const std::string& schema, const std::string& table,
                                   const std::string& column) {
    StatementHandle handle(m_connection);
    CatalogText a(catalog), b(schema), c(table), d(column);
    CheckOdbc(SQLColumnsW(handle.get(), a.data(), a.size(), b.data(), b.size(), c.data(), c.size(), d.data(), d.size()),
              SQL_HANDLE_STMT, handle.get());
    // The numbers are zero-based places in the SQLColumns result, and the listing follows the
    // order given here, not the driver's: ORDINAL_POSITION comes from place 16 but stands fifth.
    // Places 16 and 17 lie near the end, so a driver with a shorter result leaves them empty
    // through Pick.
    return Pick(Listing(handle.get()), {{0, "TABLE_CATALOG"},
                                        {1, "TABLE_SCHEMA"},
                                        {2, "TABLE_NAME"},
                                        {3, "COLUMN_NAME"},
                                        {16, "ORDINAL_POSITION"},
                                        {17, "IS_NULLABLE"},
                                        {5, "TYPE_NAME"},
                                        {6, "CHARACTER_MAXIMUM_LENGTH"},
                                        {8, "NUMERIC_SCALE"}});
}

}  // namespace pavlet::provider
