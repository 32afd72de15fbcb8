// Table queries, procedure calls and the write-back of edited rows.

#include "database/provider/statements.h"

#include <algorithm>
#include <cmath>

#include "pavlet/platform/encoding.h"
#include "platform/ascii_case.h"

namespace pavlet::provider {
namespace {

std::string QuotePart(const Dialect& dialect, std::string_view part) {
    if (!part.empty() && (part.front() == dialect.openQuote || part.front() == '"' || part.front() == '[')) {
        return std::string(part);
    }
    std::string quoted(1, dialect.openQuote);
    for (size_t i = 0; i < part.size(); i += CharacterSize(part, i)) {
        quoted.append(part.substr(i, CharacterSize(part, i)));
        if (part[i] == dialect.closeQuote && CharacterSize(part, i) == 1) quoted += dialect.closeQuote;
    }
    return quoted += dialect.closeQuote;
}

// The table's own name for a result column, or "" when the column cannot be written back.
std::string BaseName(const RowStore& store, const ColumnInfo& column) {
    const std::string& candidate = column.baseColumn.empty() ? column.name : column.baseColumn;
    for (const std::string& name : store.tableColumns) {
        if (EqualNoCase(name, candidate)) return name;
    }
    return std::string();
}

struct Statement {
    std::string text;
    std::vector<Ref<Parameter>> values;
};

// A date goes as its column's kind of date, so that a time of day compares with a time of day.
void Bind(Statement* statement, const VARIANT& value, long columnType) {
    Ref<Parameter> parameter = Parameter::Create();
    parameter->PutType(value.vt == VT_DATE && VariantTypeOf(columnType) == VT_DATE ? columnType : adVariant);
    parameter->PutValue(_variant_t(value));
    if (value.vt == VT_BSTR) parameter->PutSize(static_cast<long>(SysStringLen(value.bstrVal)));
    if (value.vt == (VT_ARRAY | VT_UI1)) parameter->PutSize(static_cast<long>(value.parray->rgsabound[0].cElements));
    statement->values.push_back(parameter);
}

struct Target {
    std::vector<std::string> names;  // by result column; "" when not written back
    std::vector<size_t> key;         // the result columns that find a row
};

void ReadTableColumns(RowStore& store, Backend& backend) {
    if (store.tableColumnsRead) return;
    const ResultSet listing = backend.ListColumns("", "", store.table, "");
    for (const Row& row : listing.rows) {
        if (row.size() > 3 && row[3].vt == VT_BSTR) {
            store.tableColumns.emplace_back(static_cast<const char*>(_bstr_t(row[3].bstrVal, true)));
        }
    }
    store.tableColumnsRead = true;
}

Target TargetOf(RowStore& store, Backend& backend) {
    if (store.table.empty()) {
        Raise(kErrFeatureNotAvailable, "Insufficient base table information for updating or refreshing.");
    }
    ReadTableColumns(store, backend);
    Target target;
    for (const ColumnInfo& column : store.columns) target.names.push_back(BaseName(store, column));
    for (const std::string& keyName : backend.PrimaryKey(store.table)) {
        const auto found = std::find_if(target.names.begin(), target.names.end(),
                                        [&](const std::string& name) { return EqualNoCase(name, keyName); });
        if (found == target.names.end()) {
            target.key.clear();
            break;
        }
        target.key.push_back(static_cast<size_t>(found - target.names.begin()));
    }
    if (target.key.empty()) {
        // Without a whole key in the result, every plain column of the row must still match.
        for (size_t i = 0; i < store.columns.size(); ++i) {
            if (!target.names[i].empty() && !(store.columns[i].attributes & adFldLong)) target.key.push_back(i);
        }
    }
    if (target.key.empty()) {
        Raise(kErrFeatureNotAvailable, "Insufficient base table information for updating or refreshing.");
    }
    return target;
}

// Where a date stands for the instant that was read. Near day zero it holds every microsecond, and the instant is
// matched exactly. Farther away, beyond 179 years after it, its last digit is worth more than a microsecond, so the
// instant lies within half of that (and a microsecond more for the rounding of the bounds) of it; a range that wide
// finds it. Before day zero, where the time counts backward, the dates are too old to have such fractions.
void AddDateMatch(Statement* statement, const Dialect& dialect, const std::string& name, DATE date, long type) {
    constexpr double kMicrosecond = 1.0 / 86400e6;
    constexpr double kExact = 65536;  // days from day zero within which a date keeps every microsecond
    constexpr double kEnd = 2958466;  // the day after the last day of year 9999
    const std::string column = dialect.textDates ? "julianday(" + name + ")" : name;
    const std::string mark = dialect.textDates ? "julianday(?)" : "?";
    if (date < kExact) {
        statement->text += column + " = " + mark;
        Bind(statement, _variant_t(date, VT_DATE), type);
        return;
    }
    const double slack = (std::nextafter(date, kEnd * 2) - date) / 2 + kMicrosecond;
    statement->text += column + " >= " + mark;
    Bind(statement, _variant_t(date - slack, VT_DATE), type);
    if (date + slack < kEnd) {  // no later bound is needed at the end of the calendar
        statement->text += " AND " + column + " <= " + mark;
        Bind(statement, _variant_t(date + slack, VT_DATE), type);
    }
}

// A floating-point value that came through 15 significant digits stands for any stored value that those digits
// round to: within five parts in 10^15 of it (a single-precision one, within a millionth of it). The row is found
// by that range; a range that also takes in another row hits two rows, and the write is then refused. FALSE for a
// value that is matched exactly.
bool RealMatch(Statement* statement, const std::string& name, const VARIANT& value, long type) {
    if (value.vt != VT_R8 && value.vt != VT_R4) return false;
    const double number = value.vt == VT_R8 ? value.dblVal : value.fltVal;
    if (number == 0 || !std::isfinite(number)) return false;
    const double slack = std::fabs(number) * (value.vt == VT_R8 ? 1e-14 : 1e-6);
    statement->text += name + " >= ? AND " + name + " <= ?";
    Bind(statement, _variant_t(number - slack), type);
    Bind(statement, _variant_t(number + slack), type);
    return true;
}

// The row is found by its key and, as a check that nobody changed them since they were read, by the original values
// of the columns that are written.
void AddWhere(Statement* statement, const RowStore& store, const Dialect& dialect, const Target& target,
              const StoredRow& row) {
    std::vector<size_t> columns = target.key;
    for (size_t i = 0; i < row.changed.size(); ++i) {
        if (row.Changed(i) && std::find(columns.begin(), columns.end(), i) == columns.end() &&
            !target.names[i].empty()) {
            columns.push_back(i);
        }
    }
    const char* joiner = " WHERE ";
    for (size_t column : columns) {
        statement->text += joiner;
        const std::string name = QuoteName(dialect, target.names[column]);
        const VARIANT& original = row.Original(column);
        const long type = store.columns[column].type;
        if (original.vt == VT_NULL || original.vt == VT_EMPTY) {
            statement->text += name + " IS NULL";
        } else if (original.vt == VT_DATE && VariantTypeOf(type) == VT_DATE) {
            AddDateMatch(statement, dialect, name, original.date, type);
        } else if (!(dialect.roundedReals && RealMatch(statement, name, original, type))) {
            statement->text += name + " = ?";
            Bind(statement, original, type);
        }
        joiner = " AND ";
    }
}

// Empty text for an update without a written column.
Statement StatementFor(const RowStore& store, const Dialect& dialect, const Target& target, const StoredRow& row) {
    Statement statement;
    const std::string table = QuoteName(dialect, store.table);
    if (row.status == StoredRow::kDeleted) {
        statement.text = "DELETE FROM " + table;
        AddWhere(&statement, store, dialect, target, row);
        return statement;
    }
    std::vector<size_t> written;
    for (size_t i = 0; i < store.columns.size(); ++i) {
        if (row.Changed(i)) {
            if (target.names[i].empty()) {
                Raise(kErrFeatureNotAvailable,
                      ("The field " + store.columns[i].name + " cannot be written back.").c_str());
            }
            written.push_back(i);
        }
    }
    if (row.status == StoredRow::kNew) {
        if (written.empty()) {
            statement.text = "INSERT INTO " + table + " DEFAULT VALUES";
            return statement;
        }
        std::string names, marks;
        for (size_t column : written) {
            names += (names.empty() ? "" : ", ") + QuoteName(dialect, target.names[column]);
            marks += marks.empty() ? "?" : ", ?";
            Bind(&statement, row.values[column], store.columns[column].type);
        }
        statement.text = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
        return statement;
    }
    if (written.empty()) return statement;
    statement.text = "UPDATE " + table + " SET ";
    for (size_t column : written) {
        if (column != written.front()) statement.text += ", ";
        statement.text += QuoteName(dialect, target.names[column]) + " = ?";
        Bind(&statement, row.values[column], store.columns[column].type);
    }
    AddWhere(&statement, store, dialect, target, row);
    return statement;
}

void RunAll(Backend& backend, const std::vector<Statement>& statements, long timeout) {
    for (const Statement& statement : statements) {
        if (statement.text.empty()) continue;
        std::vector<Parameter*> values;
        for (const Ref<Parameter>& value : statement.values) values.push_back(value.GetInterfacePtr());
        const std::vector<ResultSet> results = backend.Run(statement.text, values, timeout);
        const long count = results.empty() ? -1 : results.front().rowsAffected;
        if (count != 1) {
            Raise(kErrRowNotFound,
                  "Row cannot be located for updating. Some values may have been changed since it was last read.");
        }
    }
}

}  // namespace

std::string QuoteName(const Dialect& dialect, std::string_view name) {
    std::string quoted;
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        quoted += QuotePart(dialect, name.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) return quoted;
        quoted += '.';
        start = dot + 1;
    }
}

std::string TableQuery(const Dialect& dialect, std::string_view table) {
    return "SELECT * FROM " + QuoteName(dialect, table);
}

std::string ProcedureCall(std::string_view name, size_t parameters, bool returnValue) {
    std::string call = returnValue ? "{? = call " : "{call ";
    call.append(name);
    const size_t inner = returnValue ? parameters - 1 : parameters;
    if (inner > 0) {
        call += '(';
        for (size_t i = 0; i < inner; ++i) call += i ? ", ?" : "?";
        call += ')';
    }
    return call += '}';
}

std::string GuessTable(const RowStore& store) {
    std::string table;
    for (const ColumnInfo& column : store.columns) {
        if (column.baseTable.empty() || (!table.empty() && !EqualNoCase(table, column.baseTable))) return std::string();
        table = column.baseTable;
    }
    return table;
}

void WriteRows(RowStore& store, const std::vector<StoredRow*>& rows) {
    if (rows.empty()) return;
    if (!store.connection) {
        Raise(kErrInvalidConnection,
              "The connection cannot be used to perform this operation. It is either closed or invalid in this "
              "context.");
    }
    ConnectionState& connection = store.connection->State();
    Backend& backend = connection.Open();
    const Dialect dialect = backend.GetDialect();
    const Target target = TargetOf(store, backend);
    std::vector<Statement> statements;
    for (const StoredRow* row : rows) statements.push_back(StatementFor(store, dialect, target, *row));
    const bool own = !connection.inTransaction;
    const std::string savepoint = "pavlet_" + std::to_string(++connection.savepoints);
    if (own) {
        backend.SetAutoCommit(false);
    } else if (dialect.transactSql) {
        backend.Run("SAVE TRANSACTION " + savepoint, {}, connection.commandTimeout);
    } else if (dialect.savepoints) {
        backend.Run("SAVEPOINT " + savepoint, {}, connection.commandTimeout);
    }
    try {
        RunAll(backend, statements, connection.commandTimeout);
        if (own) {
            backend.EndTransaction(true);
            backend.SetAutoCommit(true);
        } else if (dialect.savepoints && !dialect.transactSql) {
            backend.Run("RELEASE SAVEPOINT " + savepoint, {}, connection.commandTimeout);
        }
    } catch (const _com_error&) {
        // Undo whatever went through before the failure, then report it; a failure while undoing (a lost
        // connection) leaves the first error as the one reported.
        try {
            if (own) {
                backend.EndTransaction(false);
                backend.SetAutoCommit(true);
            } else if (dialect.transactSql) {
                backend.Run("ROLLBACK TRANSACTION " + savepoint, {}, connection.commandTimeout);
            } else if (dialect.savepoints) {
                backend.Run("ROLLBACK TO SAVEPOINT " + savepoint, {}, connection.commandTimeout);
            }
        } catch (const _com_error&) {
        }
        throw;
    }
    for (StoredRow* row : rows) {
        row->Settled();
        row->pending = false;
        if (row->status != StoredRow::kDeleted) row->status = StoredRow::kUnchanged;
    }
}

}  // namespace pavlet::provider
