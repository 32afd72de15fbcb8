// The provider's connection object.

#include <map>
#include <mutex>

#include "database/provider/connection_string.h"
#include "database/provider/state.h"

namespace pavlet::provider {
namespace {

// Opens database connections through exchangeable backends and tracks their transactions. Open
// turns the caller's string into a Translation, picks the ODBC backend or a registered factory,
// and stores the backend only once it has connected. The transaction methods fetch it through
// ConnectionState::Open, which raises when nothing is open, and keep the inTransaction flag in
// step with auto-commit. The factories sit in one process-wide map, read and changed under
// gBackendsLock.
std::mutex gBackendsLock;
std::map<std::string, BackendFactory>& Backends() {
    static auto* backends = new std::map<std::string, BackendFactory>();  // never freed: used while the process ends
    return *backends;
}

}  // namespace

// An empty factory removes the name, and registering a name again replaces its factory. Names
// match exactly, case included.
void RegisterBackend(const std::string& name, BackendFactory factory) {
    std::lock_guard<std::mutex> hold(gBackendsLock);
    if (factory) {
        Backends()[name] = std::move(factory);
    } else {
        Backends().erase(name);
    }
}

// Returns the factory by value, so the caller runs it after the lock is released. An unknown name
// gives an empty factory, which tests as false.
BackendFactory FindBackend(const std::string& name) {
    std::lock_guard<std::mutex> hold(gBackendsLock);
    const auto found = Backends().find(name);
    return found == Backends().end() ? BackendFactory() : found->second;
}

void Raise(HRESULT code, const char* description) {
    RaiseComError(code, description, "pavlet.provider");
}

void RaiseEmptyReference() {
    Raise(E_POINTER, "");
}

Backend& ConnectionState::Open() const {
    if (!IsOpen()) {
        Raise(kErrInvalidConnection,
              "The connection cannot be used to perform this operation. It is either closed or invalid in this "
              "context.");
    }
    return *backend;
}

Ref<Connection> Connection::Create() {
    return Ref<Connection>(std::make_shared<Connection>());
}

Connection::Connection() : m_state(std::make_unique<ConnectionState>()) {}
Connection::~Connection() = default;

// Open hands this value to Connect, so a change made on an open connection waits for the next
// Open.
void Connection::PutConnectionTimeout(long seconds) {
    m_state->connectionTimeout = seconds;
}
void Connection::PutCommandTimeout(long seconds) {
    m_state->commandTimeout = seconds;
}
long Connection::GetCommandTimeout() const {
    return m_state->commandTimeout;
}
void Connection::PutCursorLocation(long location) {
    m_state->cursorLocation = location;
}
long Connection::GetCursorLocation() const {
    return m_state->cursorLocation;
}
void Connection::PutMode(long mode) {
    if (m_state->IsOpen()) Raise(kErrObjectOpen, "Operation is not allowed when the object is open.");
    m_state->mode = mode;
}
long Connection::GetMode() const {
    return m_state->mode;
}
long Connection::GetState() const {
    return m_state->IsOpen() ? adStateOpen : adStateClosed;
}
std::string Connection::GetConnectionString() const {
    return m_state->connectionString;
}

HRESULT Connection::Open(const _bstr_t& connection, const _bstr_t& user, const _bstr_t& password, long) {
    if (m_state->IsOpen()) Raise(kErrObjectOpen, "Operation is not allowed when the object is open.");
    const std::string text = static_cast<const char*>(connection);
    Translation translation = TranslateConnectionString(text);
    std::unique_ptr<Backend> backend;
    // An empty provider means ODBC. "MSPersist" passes the translation without being registered,
    // so the lookup here can still fail and raise.
    if (translation.provider.empty()) {
        backend = MakeOdbcBackend();
    } else if (BackendFactory factory = FindBackend(translation.provider)) {
        backend = factory();
    } else {
        Raise(kErrProviderNotFound, "Provider cannot be found. It may not be properly installed.");
    }
    const std::string userText = static_cast<const char*>(user);
    const std::string passwordText = static_cast<const char*>(password);
    // The leading ";" is needed because plain ODBC text is passed on as written: "DSN=Shop" with
    // user "ann" becomes "DSN=Shop;UID=ann". An empty argument adds nothing.
    if (!userText.empty()) translation.odbc += ";UID=" + userText;
    if (!passwordText.empty()) translation.odbc += ";PWD=" + passwordText;
    // If Connect raises, the new backend is still a local, so the connection stays closed and
    // keeps its old string. On success the caller's own text is stored, without the user and
    // password arguments.
    backend->Connect(translation.odbc, m_state->connectionTimeout);
    m_state->backend = std::move(backend);
    m_state->connectionString = text;
    m_state->inTransaction = false;
    return S_OK;
}

void Connection::Close() {
    if (!m_state->IsOpen()) RaiseClosed();
    m_state->backend->Disconnect();
    m_state->backend.reset();
    m_state->inTransaction = false;
}

long Connection::BeginTrans() {
    Backend& backend = m_state->Open();
    if (m_state->inTransaction) {
        Raise(kErrInvalidTransaction, "Only one transaction can be open on this connection at a time.");
    }
    // Switched before the flag is set: if this raises, no transaction is recorded.
    backend.SetAutoCommit(false);
    m_state->inTransaction = true;
    return 1;
}

HRESULT Connection::CommitTrans() {
    Backend& backend = m_state->Open();
    if (!m_state->inTransaction) Raise(kErrInvalidTransaction, "No transaction is active.");
    // A commit that fails ends the transaction all the same: the engine has rolled it back.
    m_state->inTransaction = false;
    try {
        backend.EndTransaction(true);
    } catch (const _com_error&) {
        // Auto-commit is restored even after a failed commit. A second error is swallowed here so
        // that the rethrow below reports the commit's own error.
        try {
            backend.SetAutoCommit(true);
        } catch (const _com_error&) {
        }
        throw;
    }
    backend.SetAutoCommit(true);
    return S_OK;
}

HRESULT Connection::RollbackTrans() {
    Backend& backend = m_state->Open();
    if (!m_state->inTransaction) Raise(kErrInvalidTransaction, "No transaction is active.");
    // Unlike in a commit, the flag is cleared only after this succeeds, so a rollback that raises
    // leaves the transaction active and can be called again.
    backend.EndTransaction(false);
    m_state->inTransaction = false;
    backend.SetAutoCommit(true);
    return S_OK;
}

}  // namespace pavlet::provider
