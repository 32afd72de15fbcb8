#pragma once

// The engine over the ODBC driver manager: one environment and one connection handle per connection object.

#include "database/provider/backend.h"
#include "platform/odbc.h"

namespace pavlet::provider {

// Frees a statement handle at the end of its scope.
class StatementHandle {
public:
    explicit StatementHandle(SQLHDBC connection);
    ~StatementHandle();
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;
    SQLHSTMT get() const { return m_handle; }

private:
    SQLHSTMT m_handle = SQL_NULL_HSTMT;
};

// Raises `_com_error` for a failed call, with the result code that its SQLSTATE maps to and the driver's messages.
void CheckOdbc(SQLRETURN result, SQLSMALLINT type, SQLHANDLE handle);

// A bound parameter's buffers, which must live until the statement's last result has been read.
struct ParameterBuffer {
    Parameter* parameter = nullptr;
    SQLSMALLINT cType = SQL_C_DEFAULT;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    std::string data;
    SQLLEN indicator = 0;
};

void BindParameter(SQLHSTMT statement, SQLUSMALLINT number, ParameterBuffer* buffer);
void StoreOutput(const ParameterBuffer& buffer);
// A value read in the C type of a bound buffer.
_variant_t CellOfBuffer(SQLSMALLINT cType, const char* data, SQLLEN length);
DATE DateOfStamp(const SQL_TIMESTAMP_STRUCT& stamp, bool timeOfDay);
// Reads the columns and rows of the statement's current result.
// With `utf8Names`, names are read through the narrow calls, which a narrow driver fills with UTF-8.
void ReadResult(SQLHSTMT statement, ResultSet* result, bool utf8Names = false);

std::u16string WideOf(const std::string& ansi);
std::string AnsiOf(const SQLWCHAR* text, size_t length);

class OdbcBackend : public Backend {
public:
    OdbcBackend();
    ~OdbcBackend() override;

    void Connect(const std::string& connection, long timeout) override;
    void Disconnect() override;
    bool IsConnected() const override { return m_connected; }
    Dialect GetDialect() const override { return m_dialect; }
    std::vector<ResultSet> Run(const std::string& statement, const std::vector<Parameter*>& parameters,
                               long timeout) override;
    void SetAutoCommit(bool on) override;
    void EndTransaction(bool commit) override;
    std::vector<ProcedureParameterInfo> DescribeProcedure(const std::string& name) override;
    std::vector<std::string> PrimaryKey(const std::string& table) override;
    ResultSet ListTables(const std::string& catalog, const std::string& schema, const std::string& table,
                         const std::string& type) override;
    ResultSet ListColumns(const std::string& catalog, const std::string& schema, const std::string& table,
                          const std::string& column) override;

private:
    std::vector<ResultSet> RunOne(const std::string& statement, const std::vector<Parameter*>& parameters,
                                  long timeout);
    void LearnDialect();

    SQLHENV m_environment = SQL_NULL_HENV;
    SQLHDBC m_connection = SQL_NULL_HDBC;
    bool m_connected = false;
    bool m_utf8Statements = false;
    Dialect m_dialect;
};

}  // namespace pavlet::provider
