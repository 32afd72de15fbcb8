// The recordset: opening, closing and the results of a command.

#include "database/provider/criteria.h"
#include "database/provider/persistence.h"
#include "database/provider/state.h"
#include "database/provider/statements.h"

namespace pavlet::provider {

// Opens a recordset from a command's results and passes from one result to the next. Open runs the
// source on the connection's backend, and OpenResults puts the first result with columns into a
// RowStore, while the later ones wait in the state for NextRecordset. The state may share its
// store with clones, but holds its own settings and later results. Methods that reuse a state copy
// what they need out of it before Reset, and Open accepts only a closed recordset.
Ref<Recordset> Recordset::Create() {
    return Ref<Recordset>(std::make_shared<Recordset>());
}

Recordset::Recordset() : m_state(std::make_unique<RecordsetState>()) {}
Recordset::~Recordset() = default;

namespace {

// Takes the first result that has columns; the ones after it wait for NextRecordset.
void TakeResults(RecordsetState& state, std::vector<ResultSet> results, const Ref<Connection>& connection,
                 const std::string& table) {
    // Results without columns that come before the first one with columns are dropped. For a
    // count, rows and another count, the store takes index 1 and the last count waits; if no
    // result has columns, the store stays empty and nothing waits.
    size_t first = 0;
    while (first < results.size() && !results[first].hasColumns) ++first;
    auto store = std::make_shared<RowStore>();
    if (first < results.size()) {
        store->columns = std::move(results[first].columns);
        store->rows.reserve(results[first].rows.size());
        for (Row& row : results[first].rows) store->rows.push_back(store->NewRow(std::move(row)));
        // Steps past the result just taken, so that the waiting ones start with the next.
        ++first;
    }
    store->connection = connection;
    // A table name from the caller wins. The guess comes after the columns and the connection are
    // in the store, as the store is all it has to go by.
    store->table = table.empty() ? GuessTable(*store) : table;
    state.Attach(std::move(store));
    state.following.assign(std::make_move_iterator(results.begin() + static_cast<long>(first)),
                           std::make_move_iterator(results.end()));
}

}  // namespace

void OpenResults(Recordset& recordset, std::vector<ResultSet> results, const Ref<Connection>& connection,
                 const std::string& table, long lockType) {
    RecordsetState& state = recordset.State();
    state.cursorType = adOpenStatic;
    state.cursorLocation = adUseClient;
    // Without a stated lock, rows from a connection are written back at each update; OpenFile
    // chooses the batch lock instead.
    state.lockType = lockType == adLockUnspecified ? adLockOptimistic : lockType;
    TakeResults(state, std::move(results), connection, table);
}

HRESULT Recordset::Open(const _variant_t& source, const Ref<Connection>& connection, long cursorType, long lockType,
                        long options) {
    if (m_state->open) Raise(kErrObjectOpen, "Operation is not allowed when the object is open.");
    // Tested before the connection, because a file needs none.
    if (options & adCmdFile) return OpenFile(_bstr_t(source), lockType);
    if (!connection) Raise(E_POINTER, "");
    if (source.vt != VT_BSTR) Raise(kErrInvalidArgument, "The source of the recordset is not a text.");
    const std::string text = static_cast<const char*>(_bstr_t(source.bstrVal, true));
    Backend& backend = connection->State().Open();
    std::vector<ResultSet> results;
    std::string table;
    const long timeout = connection->State().commandTimeout;
    // The execution flags are taken out because the kind is compared as a whole below: adCmdTable
    // combined with adExecuteNoRecords must still count as a table.
    const long kind = options & ~(adExecuteNoRecords | adExecuteRecord);
    if (kind == adCmdTable || kind == adCmdTableDirect) {
        table = text;
        results = backend.Run(TableQuery(backend.GetDialect(), text), {}, timeout);
    } else if (kind == adCmdStoredProc) {
        results = backend.Run(ProcedureCall(text, 0, false), {}, timeout);
    } else {
        // Any other kind, an unspecified one included, sends the text as it stands.
        results = backend.Run(text, {}, timeout);
    }
    OpenResults(*this, std::move(results), connection, table, lockType);
    // Kept for Requery, which runs the same text as the same kind again.
    m_state->source = text;
    m_state->sourceKind = kind;
    // Set after OpenResults, which has just written adOpenStatic over whatever was there.
    m_state->cursorType = cursorType == adOpenUnspecified ? adOpenStatic : cursorType;
    if (m_state->cursorType == adOpenForwardOnly || m_state->cursorType == adOpenDynamic) {
        m_state->cursorType = adOpenStatic;  // a client-side cursor is always static
    }
    return S_OK;
}

void Recordset::Close() {
    m_state->CheckOpen();
    m_state->Reset();
}

long Recordset::GetState() const {
    return m_state->open ? adStateOpen : adStateClosed;
}

void Recordset::PutCursorType(long type) {
    if (m_state->open) Raise(kErrObjectOpen, "Operation is not allowed when the object is open.");
    m_state->cursorType = type;
}

long Recordset::GetCursorType() const {
    return m_state->cursorType;
}

void Recordset::PutCursorLocation(long location) {
    if (m_state->open) Raise(kErrObjectOpen, "Operation is not allowed when the object is open.");
    m_state->cursorLocation = location;
}

void Recordset::PutLockType(long type) {
    if (m_state->open) Raise(kErrObjectOpen, "Operation is not allowed when the object is open.");
    m_state->lockType = type;
}

long Recordset::GetLockType() const {
    return m_state->lockType;
}

// The pointer is borrowed: the recordset's state keeps ownership, so the caller must not free it.
Fields* Recordset::GetFields() const {
    return m_state->fields.get();
}

Ref<Recordset> Recordset::NextRecordset(VARIANT* recordsAffected) {
    // The waiting results, the connection and the lock type are taken out first, because Reset
    // closes this recordset. It ends up closed even when no result is left and an empty reference
    // is returned.
    std::vector<ResultSet> rest = std::move(m_state->following);
    const Ref<Connection> connection = m_state->store ? m_state->store->connection : Ref<Connection>();
    const long lockType = m_state->lockType;
    m_state->Reset();
    if (rest.empty()) return Ref<Recordset>();
    if (recordsAffected) {
        // Frees what the caller's variant held, so it must be an initialised one. A null pointer
        // means that the count is not wanted.
        VariantClear(recordsAffected);
        recordsAffected->vt = VT_I4;
        recordsAffected->lVal = rest.front().rowsAffected;
    }
    // A count without rows still makes a result, but a closed one, as ADO gives it.
    if (!rest.front().hasColumns) {
        auto next = Recordset::Create();
        rest.erase(rest.begin());
        // The closed recordset carries the remaining results and the connection, so that
        // NextRecordset can be called on it in turn; this is why that method does not ask for an
        // open recordset. After rows A, a count and rows B, the first call gives the closed one
        // and a call on that gives B.
        next->m_state->following = std::move(rest);
        next->m_state->store = std::make_shared<RowStore>();
        next->m_state->store->connection = connection;
        return next;
    }
    auto next = Recordset::Create();
    OpenResults(*next, std::move(rest), connection, std::string(), lockType);
    return next;
}

Ref<Recordset> Recordset::Clone(long) {
    m_state->CheckOpen();
    auto clone = Recordset::Create();
    RecordsetState& target = clone->State();
    target.cursorType = m_state->cursorType;
    target.cursorLocation = m_state->cursorLocation;
    target.lockType = m_state->lockType;
    // Both recordsets share one store, so a change to a row through one shows in the other. The
    // results still waiting are not passed on to the clone.
    target.Attach(m_state->store);
    return clone;
}

void Recordset::Requery(long) {
    m_state->CheckOpen();
    // An edit in progress is completed first: it is sent at once or, under the batch lock, becomes
    // a pending change, which the branch below then undoes.
    SaveEditBeforeMove(*this);
    if (m_state->source.empty() || !m_state->store->connection) {
        // A command's or a file's rows cannot be read again: the pending changes go and the rows read stay.
        CancelBatch(adAffectAll);
        m_state->RebuildView();
        return;
    }
    const _variant_t source(m_state->source.c_str());
    // These copies must be made before Reset, and Reset must come before Open, which refuses an
    // open recordset. If Open then raises, the recordset stays closed and the old rows are gone
    // from it.
    const Ref<Connection> connection = m_state->store->connection;
    const long cursorType = m_state->cursorType, lockType = m_state->lockType, kind = m_state->sourceKind;
    m_state->Reset();
    Open(source, connection, cursorType, lockType, kind);
}

}  // namespace pavlet::provider
