#pragma once

// The state behind the provider's connection and recordset objects.

#include <memory>
#include <string>
#include <vector>

#include "database/provider/backend.h"

namespace pavlet::provider {

struct ConnectionState {
    std::unique_ptr<Backend> backend;
    std::string connectionString;
    long connectionTimeout = 15;
    long commandTimeout = 30;
    long cursorLocation = adUseServer;
    long mode = 0;
    bool inTransaction = false;
    int savepoints = 0;

    Backend& Open() const;  // the backend of an open connection; raises adErrObjectClosed otherwise
    bool IsOpen() const { return backend && backend->IsConnected(); }
};

struct StoredRow {
    enum Status { kUnchanged, kNew, kModified, kDeleted };

    Row values;
    // The values as last read from or written to the source, and the columns written since then. Both stay empty
    // until a column is written, so that a row read costs no second copy of its values.
    Row original;
    std::vector<bool> changed;
    Status status = kUnchanged;
    bool pending = false;  // a change that UpdateBatch has yet to send
    long id = 0;

    const VARIANT& Original(size_t column) const { return original.empty() ? values[column] : original[column]; }
    bool Changed(size_t column) const { return !changed.empty() && changed[column]; }
    // Before a column is written: keeps what the source holds, and notes the column.
    void Writing(size_t column) {
        if (original.empty()) original = values;
        if (changed.empty()) changed.assign(values.size(), false);
        changed[column] = true;
    }
    // The values are now what the source holds.
    void Settled() {
        original.clear();
        changed.clear();
    }
};

// The rows of one result and what is needed to write them back; shared by a recordset and its clones.
struct PAVLET_INTERNAL_API RowStore {
    std::vector<ColumnInfo> columns;
    std::vector<std::shared_ptr<StoredRow>> rows;
    long nextId = 1;
    std::string table;                      // the base table, "" when unknown
    std::vector<std::string> tableColumns;  // its columns, read when first needed
    bool tableColumnsRead = false;
    Ref<Connection> connection;  // where edits go; empty for a file or a schema listing

    // A row made in the block of rows being filled: one allocation serves many rows, and each row's pointer shares
    // its block.
    std::shared_ptr<StoredRow> NewRow(Row values);

private:
    std::shared_ptr<std::vector<StoredRow>> m_block;
    size_t m_blockUsed = 0;
};

struct SortKey {
    size_t column;
    bool descending;
};

struct Criteria;  // a parsed filter, in criteria.h

// The start of a double-byte character that ended a piece appended to a text field, kept for the next piece, and
// how many characters of the value stand for it meanwhile.
struct ChunkCarry {
    long row = 0;
    size_t column = 0;
    std::string pending;
    size_t shown = 0;
};

struct RecordsetState {
    RecordsetState();
    ~RecordsetState();

    bool open = false;
    long cursorType = adOpenForwardOnly;
    long lockType = adLockReadOnly;
    long cursorLocation = adUseServer;
    long pageSize = 10;

    std::shared_ptr<RowStore> store;
    std::vector<StoredRow*> view;  // the rows shown, after the filter and the sort
    long position = 0;             // into view; -1 before the first row, view.size() after the last

    std::string filterText;
    std::shared_ptr<Criteria> filter;
    std::string sortText;
    std::vector<SortKey> sort;

    enum class Edit { kNone, kAdd, kChange };
    Edit edit = Edit::kNone;
    StoredRow* editRow = nullptr;     // the row of the edit in progress
    Row backup;                       // the row's values before the edit began
    long backupPosition = 0;          // where AddNew came from
    bool onDeletedRow = false;        // the current row was deleted; the position holds the row after it
    StoredRow* deletedRow = nullptr;  // that row, while onDeletedRow: still the current row for a batch

    std::vector<ResultSet> following;  // the command's later results, for NextRecordset
    std::string source;                // what Open ran, for Requery; "" for a command's or a file's rows
    long sourceKind = adCmdText;
    std::unique_ptr<Fields> fields;
    std::vector<std::unique_ptr<Field>> fieldObjects;
    std::vector<bool> shadowed;     // by column: an earlier column has the same name
    mutable size_t lookupHint = 0;  // where ColumnOf starts looking

    // Where the last GetChunk ended.
    long chunkRow = 0;
    size_t chunkColumn = 0;
    size_t chunkOffset = 0;
    ChunkCarry appendCarry;

    void Attach(std::shared_ptr<RowStore> rows);
    void Reset();
    void RebuildView();
    void SortView();
    void CheckOpen() const;
    StoredRow& Current() const;  // raises adErrNoCurrentRecord without one
    bool HasCurrent() const {
        return !onDeletedRow && position >= 0 && position < static_cast<long>(view.size()) &&
               view[static_cast<size_t>(position)]->status != StoredRow::kDeleted;
    }
    size_t ColumnOf(const char* name) const;  // raises adErrItemNotFound
};

// Before the position changes, an edit in progress is saved as Update saves it: written at once, or kept pending
// with its row in a batch. A save that fails raises with the position and the edit as they were.
void SaveEditBeforeMove(Recordset& recordset);

[[noreturn]] void RaiseClosed();
[[noreturn]] void RaiseNoCurrentRecord();
[[noreturn]] void RaiseItemNotFound();

}  // namespace pavlet::provider
