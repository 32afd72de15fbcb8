// Connecting, running statements and transactions over ODBC.

#include "database/provider/odbc_backend.h"

#include <cstring>

#include "database/sql_text.h"
#include "pavlet/platform/encoding.h"

namespace pavlet::provider {

// Opens a connection through the ODBC driver manager and runs statements and transactions on it.
// The environment handle lives as long as the backend, while Connect and Disconnect make and free
// the connection handle. After a successful open LearnDialect records what the engine can do; Run
// then decides whether to split a text, and RunOne whether to send it as UTF-8 or wide. CheckOdbc
// turns failed calls into exceptions with the driver's own messages. Run, SetAutoCommit and
// EndTransaction refuse to work without a connection.
Backend::~Backend() = default;

// The copy gives callers a writable buffer of 16-bit units, which the wide ODBC calls take as
// SQLWCHAR. It must be kept in a named variable while a call uses its pointer.
std::u16string WideOf(const std::string& ansi) {
    const WideString wide = ToWide(ansi);
    return std::u16string(wide.begin(), wide.end());
}

// `length` counts characters, not bytes; a caller that got a byte count has to divide it first, as
// LearnDialect does.
std::string AnsiOf(const SQLWCHAR* text, size_t length) {
    return FromWide(WideStringView(reinterpret_cast<const WCHAR*>(text), length));
}

StatementHandle::StatementHandle(SQLHDBC connection) {
    // While there is no statement handle yet, the error is recorded on the connection, so that is
    // where it is read. If this raises, the destructor does not run and there is nothing to free.
    CheckOdbc(SQLAllocHandle(SQL_HANDLE_STMT, connection, &m_handle), SQL_HANDLE_DBC, connection);
}

StatementHandle::~StatementHandle() {
    if (m_handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
}

namespace {

// Syntax and integrity errors are matched by the two-character class, the others by the full
// state. So "42S02" gives kErrCommandText and "23000" kErrIntegrity, while "08001", or an empty
// state, falls through to E_FAIL.
HRESULT CodeOfState(const char* state) {
    if (std::strncmp(state, "42", 2) == 0 || std::strncmp(state, "37", 2) == 0) return kErrCommandText;
    if (std::strncmp(state, "23", 2) == 0) return kErrIntegrity;
    if (std::strcmp(state, "HYT00") == 0 || std::strcmp(state, "HYT01") == 0) return kErrTimeout;
    if (std::strcmp(state, "28000") == 0) return kErrAuthentication;
    if (std::strcmp(state, "IM002") == 0) return kErrProviderNotFound;
    return E_FAIL;
}

}  // namespace

// SQL_NO_DATA passes as no error, so callers for whom it matters must test for it themselves. Call
// this right after the failed call, because the next ODBC call on the same handle clears its
// messages.
void CheckOdbc(SQLRETURN result, SQLSMALLINT type, SQLHANDLE handle) {
    if (SQL_SUCCEEDED(result) || result == SQL_NO_DATA) return;
    std::string description;
    std::string firstState;
    // Records count from 1 and are read until none is left. A null handle has none to read, which
    // leads to the general message below.
    for (SQLSMALLINT record = 1; handle != SQL_NULL_HANDLE; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024];
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, record, state, &native, message, 1024, &length))) break;
        // The first record alone decides the result code; the later ones only add lines to the
        // text.
        if (firstState.empty()) firstState = AnsiOf(state, 5);
        if (!description.empty()) description += "\n";
        // The driver reports the full length even when it had to cut the message. A text of 3000
        // characters is held to the 1023 that fit beside the terminator.
        description += AnsiOf(message, static_cast<size_t>(length < 1023 ? length : 1023));
    }
    if (description.empty()) description = "The driver reported a failure without a message.";
    Raise(CodeOfState(firstState.c_str()), description.c_str());
}

OdbcBackend::OdbcBackend() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment);
    // The version has to be set before a connection handle can be made from this environment, so
    // it is done here and not in Connect.
    SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
}

OdbcBackend::~OdbcBackend() {
    // The connection must be gone before its environment can be freed.
    Disconnect();
    if (m_environment != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
}

void OdbcBackend::Connect(const std::string& connection, long timeout) {
    // Connecting again drops the former connection first, even if the new one then fails.
    Disconnect();
    CheckOdbc(SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection), SQL_HANDLE_ENV, m_environment);
    // The login limit works only if set before the connect call. Zero or a negative value leaves
    // the driver's default.
    if (timeout > 0) {
        SQLSetConnectAttr(m_connection, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), 0);
    }
    std::u16string wide = WideOf(connection);
    SQLWCHAR completed[1024];
    SQLSMALLINT length = 0;
    const SQLRETURN result =
        SQLDriverConnectW(m_connection, nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()),
                          static_cast<SQLSMALLINT>(wide.size()), completed, 1024, &length, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(result)) {
        // The handle goes before the error leaves, so that a failed open leaves nothing behind.
        try {
            // The messages are read from the connection handle, so it can be freed only after
            // CheckOdbc has built the exception. Clearing the member keeps Disconnect from freeing
            // it a second time.
            CheckOdbc(result, SQL_HANDLE_DBC, m_connection);
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
            m_connection = SQL_NULL_HDBC;
            throw;
        }
    }
    // The flag is set first, so that Disconnect still closes the session properly if LearnDialect
    // throws.
    m_connected = true;
    LearnDialect();
}

void OdbcBackend::LearnDialect() {
    SQLWCHAR text[256] = {};
    SQLSMALLINT length = 0;
    // Both are reset because the object can be reconnected to a different engine.
    m_dialect = Dialect();
    m_utf8Statements = false;
    if (SQL_SUCCEEDED(SQLGetInfoW(m_connection, SQL_IDENTIFIER_QUOTE_CHAR, text, sizeof text, &length)) &&
        text[0] > ' ' && text[0] < 0x80) {
        m_dialect.openQuote = m_dialect.closeQuote = static_cast<char>(text[0]);
    }
    std::memset(text, 0, sizeof text);
    SQLGetInfoW(m_connection, SQL_DBMS_NAME, text, sizeof text, &length);
    // SQLGetInfoW gives the length in bytes, hence the division.
    const std::string engine = AnsiOf(text, static_cast<size_t>(length) / sizeof(SQLWCHAR));
    if (engine.find("SQLite") != std::string::npos) {
        m_dialect.batches = false;  // the driver runs only the first statement of a text
        // Its statement calls are the narrow ones, which take UTF-8: the driver manager's own narrowing of a wide
        // statement would lose every character beyond ASCII.
        m_utf8Statements = true;
        m_dialect.textDates = true;
        m_dialect.roundedReals = true;
    } else if (engine.find("SQL Server") != std::string::npos) {
        m_dialect.openQuote = '[';
        m_dialect.closeQuote = ']';
        m_dialect.savepoints = false;
        m_dialect.transactSql = true;
    }
}

// Can be called repeatedly: without a handle it does nothing. An open session has to be ended
// before its handle can be freed.
void OdbcBackend::Disconnect() {
    if (m_connection == SQL_NULL_HDBC) return;
    if (m_connected) SQLDisconnect(m_connection);
    SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
    m_connection = SQL_NULL_HDBC;
    m_connected = false;
}

std::vector<ResultSet> OdbcBackend::Run(const std::string& statement, const std::vector<Parameter*>& parameters,
                                        long timeout) {
    if (!m_connected) Raise(kErrObjectClosed, "Operation is not allowed when the object is closed.");
    if (m_dialect.batches) return RunOne(statement, parameters, timeout);
    // An engine that runs one statement per call gets them one by one, each with its share of the parameters.
    std::vector<ResultSet> results;
    size_t next = 0;
    for (const sql::StatementPiece& piece : sql::SplitStatements(statement)) {
        std::vector<Parameter*> share;
        // `next` runs on across the pieces. With three parameters, an insert with two placeholders
        // takes the first two and a following delete with one takes the third. If parameters run
        // out, the piece is sent with fewer.
        for (size_t i = 0; i < piece.placeholders && next < parameters.size(); ++i) share.push_back(parameters[next++]);
        // A piece that fails raises at once. The pieces before it have already run, and their
        // results are lost with the exception.
        for (ResultSet& result : RunOne(piece.text, share, timeout)) results.push_back(std::move(result));
    }
    return results;
}

std::vector<ResultSet> OdbcBackend::RunOne(const std::string& statement, const std::vector<Parameter*>& parameters,
                                           long timeout) {
    StatementHandle handle(m_connection);
    SQLHSTMT hstmt = handle.get();
    if (timeout > 0) {
        SQLSetStmtAttr(hstmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), 0);
    }
    // The vector gets its full size before any binding, since growing it later would move buffers
    // whose addresses the driver may hold.
    std::vector<ParameterBuffer> buffers(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
        buffers[i].parameter = parameters[i];
        // ODBC numbers parameters from 1, the vector from 0.
        BindParameter(hstmt, static_cast<SQLUSMALLINT>(i + 1), &buffers[i]);
    }
    SQLRETURN result;
    if (m_utf8Statements) {
        std::string utf8 = FromWide(ToWide(statement), CP_UTF8);
        result = SQLExecDirect(hstmt, reinterpret_cast<SQLCHAR*>(utf8.data()), static_cast<SQLINTEGER>(utf8.size()));
    } else {
        std::u16string wide = WideOf(statement);
        result = SQLExecDirectW(hstmt, reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size()));
    }
    std::vector<ResultSet> results;
    // An update or delete that touched no row may answer with SQL_NO_DATA. It becomes one result
    // with a count of 0, and has to be caught here because CheckOdbc lets it pass.
    if (result == SQL_NO_DATA) {
        results.emplace_back().rowsAffected = 0;
        return results;
    }
    CheckOdbc(result, SQL_HANDLE_STMT, hstmt);
    for (;;) {
        ResultSet& current = results.emplace_back();
        ReadResult(hstmt, &current, m_utf8Statements);
        // A batch can fail in a later statement. That shows only here, and the results read so far
        // are then dropped by the exception.
        result = SQLMoreResults(hstmt);
        if (result == SQL_NO_DATA) break;
        CheckOdbc(result, SQL_HANDLE_STMT, hstmt);
    }
    // Output parameters are complete only once every result has been read.
    for (const ParameterBuffer& buffer : buffers) StoreOutput(buffer);
    return results;
}

void OdbcBackend::SetAutoCommit(bool on) {
    if (!m_connected) Raise(kErrObjectClosed, "Operation is not allowed when the object is closed.");
    // The attribute's value travels inside the pointer argument itself; nothing is pointed at.
    const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    CheckOdbc(SQLSetConnectAttr(m_connection, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value), 0),
              SQL_HANDLE_DBC, m_connection);
}

// Ends the work of the whole connection, not of one statement. It does not touch the autocommit
// setting, which SetAutoCommit has to restore.
void OdbcBackend::EndTransaction(bool commit) {
    if (!m_connected) Raise(kErrObjectClosed, "Operation is not allowed when the object is closed.");
    CheckOdbc(SQLEndTran(SQL_HANDLE_DBC, m_connection, commit ? SQL_COMMIT : SQL_ROLLBACK), SQL_HANDLE_DBC,
              m_connection);
}

std::unique_ptr<Backend> MakeOdbcBackend() {
    return std::make_unique<OdbcBackend>();
}

}  // namespace pavlet::provider
