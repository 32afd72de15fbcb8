#pragma once

// The statements that the provider writes itself: table queries, procedure calls, and the write-back of edits.

#include <string>
#include <string_view>
#include <vector>

#include "database/provider/state.h"

namespace pavlet::provider {

// Each dot-separated part of the name in the engine's quotes, unless it is quoted already.
std::string QuoteName(const Dialect& dialect, std::string_view name);
std::string TableQuery(const Dialect& dialect, std::string_view table);
// "{call name(?, ...)}", with "? =" in front for a return value.
std::string ProcedureCall(std::string_view name, size_t parameters, bool returnValue);
// The base table that every column names, or "".
std::string GuessTable(const RowStore& store);

// Writes the rows' changes (insert, update or delete by their status) in one transaction of their own, or under a
// savepoint of the connection's transaction. A statement that does not hit exactly one row undoes them all and
// raises an error; on success the rows hold their new values as their originals.
void WriteRows(RowStore& store, const std::vector<StoredRow*>& rows);

}  // namespace pavlet::provider
