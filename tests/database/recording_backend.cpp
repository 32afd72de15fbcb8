/*
 * Stands in for a database engine by logging statements in memory and answering from the test.
 * RecordingProvider registers a factory, and each connection opened through it gets a backend that
 * writes to the provider's one Recording, so the log keeps the order of events across connections.
 * Rows builds the results that a test's answer function can return.
 */
#include "recording_backend.h"

#include "pavlet/platform/variant_conversion.h"

namespace pavlet::test {
namespace {

// Holds a pointer to the Recording without owning it, so the RecordingProvider must outlive its
// connections.
class RecordingBackend : public provider::Backend {
public:
    explicit RecordingBackend(Recording* recording) : m_recording(recording) {}

    void Connect(const std::string&, long) override { m_connected = true; }
    void Disconnect() override { m_connected = false; }
    bool IsConnected() const override { return m_connected; }
    provider::Dialect GetDialect() const override {
        provider::Dialect dialect;
        dialect.openQuote = '[';
        dialect.closeQuote = ']';
        dialect.transactSql = true;
        dialect.savepoints = false;
        return dialect;
    }

    std::vector<provider::ResultSet> Run(const std::string& statement,
                                         const std::vector<provider::Parameter*>& parameters, long) override {
        std::string line = statement;
        for (size_t i = 0; i < parameters.size(); ++i) {
            line += i ? ", " : " | ";
            line += static_cast<const char*>(parameters[i]->GetName());
            line += '=';
            _variant_t text;
            // Values are logged as text, for example "select ? | id=5". One that cannot be
            // converted leaves its name and the equals sign with nothing after them.
            if (SUCCEEDED(ConvertVariant(&text, parameters[i]->Value(), VT_BSTR)) && text.vt == VT_BSTR) {
                // The true asks _bstr_t for a copy, because text still frees its own string.
                line += static_cast<const char*>(_bstr_t(text.bstrVal, true));
            }
        }
        // Logged before the answer is asked for, so a statement appears in the log whatever the
        // answer does. The answer function sees the statement without its parameters.
        m_recording->log.push_back(line);
        if (m_recording->answer) return m_recording->answer(statement);
        provider::ResultSet count;
        count.rowsAffected = 1;
        return {count};
    }

    void SetAutoCommit(bool on) override {
        // Switching auto-commit off is what begins a transaction; switching it on again leaves no
        // entry.
        if (!on) m_recording->log.push_back("begin");
    }
    void EndTransaction(bool commit) override {
        m_recording->log.push_back(commit ? "commit" : "rollback");
        // The "commit" entry is already written when this raises, so the log shows the attempt. A
        // rollback is not affected by failCommit.
        if (commit && m_recording->failCommit) provider::Raise(E_FAIL, "The transaction could not be committed.");
    }
    std::vector<provider::ProcedureParameterInfo> DescribeProcedure(const std::string&) override { return {}; }
    std::vector<std::string> PrimaryKey(const std::string&) override { return {}; }
    provider::ResultSet ListTables(const std::string&, const std::string&, const std::string&,
                                   const std::string&) override {
        return {};
    }
    provider::ResultSet ListColumns(const std::string&, const std::string&, const std::string&,
                                    const std::string&) override {
        return {};
    }

private:
    Recording* m_recording;
    bool m_connected = false;
};

}  // namespace

RecordingProvider::RecordingProvider() {
    // The factory captures this object's address, so the object has to stay in place while it is
    // registered.
    provider::RegisterBackend("Recording", [this] { return std::make_unique<RecordingBackend>(&m_recording); });
}

RecordingProvider::~RecordingProvider() {
    // Puts an empty factory in place of the one that points to this object.
    provider::RegisterBackend("Recording", nullptr);
}

provider::ResultSet Rows(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows) {
    provider::ResultSet result;
    result.hasColumns = true;
    for (const std::string& name : columns) {
        provider::ColumnInfo column;
        column.name = name;
        result.columns.push_back(column);
    }
    for (const auto& row : rows) {
        // Each row needs one cell for each column, in the same order.
        provider::Row& cells = result.rows.emplace_back();
        for (const std::string& cell : row) cells.emplace_back(cell.c_str());
    }
    return result;
}

}  // namespace pavlet::test
