// Commands and parameters, and the statements that a connection runs directly.

#include <algorithm>

#include "database/provider/state.h"
#include "database/provider/statements.h"
#include "database/sql_text.h"
#include "pavlet/platform/variant_conversion.h"
#include "platform/ascii_case.h"

namespace pavlet::provider {

// Takes the results by value: callers move them in, and so must read the affected count
// beforehand.
void OpenResults(Recordset& recordset, std::vector<ResultSet> results, const Ref<Connection>& connection,
                 const std::string& table, long lockType);

namespace {

// Parameter names match ignoring case and the marks that lead them in statements.
bool SameName(std::string_view a, std::string_view b) {
    while (!a.empty() && (a.front() == '@' || a.front() == ':')) a.remove_prefix(1);
    while (!b.empty() && (b.front() == '@' || b.front() == ':')) b.remove_prefix(1);
    // The marks are gone by now, so "@Id" and ":id" compare as "Id" and "id" and match.
    return EqualNoCase(a, b);
}

// The count is optional for the caller. VariantClear frees what the variant held, so it must
// arrive initialised.
void SetCount(VARIANT* recordsAffected, long count) {
    if (!recordsAffected) return;
    VariantClear(recordsAffected);
    recordsAffected->vt = VT_I4;
    recordsAffected->lVal = count;
}

// Takes the first result without columns and ignores later ones: a row set followed by counts 3
// and 5 gives 3. When there is no such result, -1 is returned.
long FirstCount(const std::vector<ResultSet>& results) {
    for (const ResultSet& result : results) {
        if (!result.hasColumns) return result.rowsAffected;
    }
    return -1;
}

// The parameters in the order of the procedure's own, by name; those it does not list keep their order at the end.
std::vector<Parameter*> ByProcedureOrder(Backend& backend, const std::string& procedure,
                                         const std::vector<Ref<Parameter>>& given) {
    std::vector<Parameter*> ordered;
    // Marks the parameters already placed, so that none is bound twice over the three passes. With
    // @b, @a and @x given and a procedure that lists a and b, the order becomes @a, @b, @x.
    std::vector<bool> used(given.size(), false);
    for (const Ref<Parameter>& parameter : given) {
        if (parameter->GetDirection() == adParamReturnValue) {
            ordered.push_back(parameter.GetInterfacePtr());
            // The loop variable is a reference into the vector, so the difference of the addresses
            // is the element's index.
            used[&parameter - given.data()] = true;
        }
    }
    for (const ProcedureParameterInfo& info : backend.DescribeProcedure(procedure)) {
        // The return value was placed by the first pass.
        if (info.direction == adParamReturnValue) continue;
        for (size_t i = 0; i < given.size(); ++i) {
            if (!used[i] && SameName(static_cast<const char*>(given[i]->GetName()), info.name)) {
                ordered.push_back(given[i].GetInterfacePtr());
                used[i] = true;
                // One parameter is taken for each listed name; a second one of the same name stays
                // unused and is appended at the end.
                break;
            }
        }
    }
    for (size_t i = 0; i < given.size(); ++i) {
        if (!used[i]) ordered.push_back(given[i].GetInterfacePtr());
    }
    return ordered;
}

}  // namespace

// Runs the text as it stands, without parameters, and reads all the results before returning. The
// recordset is read-only and gets neither a connection nor a table name.
Ref<Recordset> Connection::Execute(const _bstr_t& text, VARIANT* recordsAffected, long options) {
    Backend& backend = m_state->Open();
    std::vector<ResultSet> results = backend.Run(static_cast<const char*>(text), {}, m_state->commandTimeout);
    SetCount(recordsAffected, FirstCount(results));
    // The count is set before this test, so a caller that wants no recordset still receives it.
    if (options & adExecuteNoRecords) return Ref<Recordset>();
    auto recordset = Recordset::Create();
    OpenResults(*recordset, std::move(results), Ref<Connection>(), std::string(), adLockReadOnly);
    return recordset;
}

Ref<Recordset> Connection::OpenSchema(long schema, const _variant_t& restrictions, const _variant_t&) {
    Backend& backend = m_state->Open();
    std::string part[4];
    if (restrictions.vt == (VT_ARRAY | VT_VARIANT) && restrictions.parray) {
        const ULONG count = restrictions.parray->rgsabound[0].cElements;
        const auto* items = static_cast<const VARIANT*>(restrictions.parray->pvData);
        // At most four restrictions are used. Entries that are not text leave their part empty,
        // which matches everything: with just the third set to "Orders", that table is listed from
        // whatever catalog and schema hold it.
        for (ULONG i = 0; i < count && i < 4; ++i) {
            if (items[i].vt == VT_BSTR) part[i] = static_cast<const char*>(_bstr_t(items[i].bstrVal, true));
        }
    }
    std::vector<ResultSet> results;
    if (schema == adSchemaTables) {
        // The fourth part is a table type here and a column name in the listing of columns.
        results.push_back(backend.ListTables(part[0], part[1], part[2], part[3]));
    } else if (schema == adSchemaColumns) {
        results.push_back(backend.ListColumns(part[0], part[1], part[2], part[3]));
    } else {
        // Raise does not return, so past this branch results holds exactly one listing.
        Raise(kErrFeatureNotAvailable, "The provider does not support this schema.");
    }
    auto recordset = Recordset::Create();
    OpenResults(*recordset, std::move(results), Ref<Connection>(), std::string(), adLockReadOnly);
    return recordset;
}

Ref<Parameter> Parameter::Create() {
    return Ref<Parameter>(std::make_shared<Parameter>());
}

Parameter::Parameter() = default;
Parameter::~Parameter() = default;

void Parameter::PutName(const _bstr_t& name) {
    m_name = static_cast<const char*>(name);
}
_bstr_t Parameter::GetName() const {
    return _bstr_t(m_name.c_str());
}
void Parameter::PutType(long type) {
    m_type = type;
}
long Parameter::GetType() const {
    return m_type;
}
void Parameter::PutDirection(long direction) {
    m_direction = direction;
}
long Parameter::GetDirection() const {
    return m_direction;
}
void Parameter::PutSize(long size) {
    // Zero is accepted. CreateParameter goes through this setter too and raises for a negative
    // size in the same way.
    if (size < 0) Raise(kErrInvalidArgument, "The size of a parameter cannot be negative.");
    m_size = size;
}
long Parameter::GetSize() const {
    return m_size;
}
void Parameter::PutPrecision(BYTE precision) {
    m_precision = precision;
}
BYTE Parameter::GetPrecision() const {
    return m_precision;
}
void Parameter::PutNumericScale(BYTE scale) {
    m_scale = scale;
}
BYTE Parameter::GetNumericScale() const {
    return m_scale;
}
void Parameter::PutValue(const _variant_t& value) {
    // The value is stored as given, with no check against the type or size set on the parameter.
    m_value = value;
}
_variant_t Parameter::GetValue() const {
    return m_value;
}

void Parameters::Append(const Ref<Parameter>& parameter) {
    // With null refused here, the code that walks the list can dereference its items without a
    // test.
    if (!parameter) Raise(E_POINTER, "");
    // The list shares the object with the caller, so a value changed after Append is the one that
    // gets bound, and output values can be read from the caller's own reference.
    m_items.push_back(parameter);
}

// A text index is looked up as a name and never as a number, so "2" finds a parameter named 2 and
// not the third one. Of several parameters with the same name the first is found. A failed lookup
// raises.
size_t Parameters::IndexOf(const _variant_t& index) const {
    if (index.vt == VT_BSTR) {
        const std::string name = static_cast<const char*>(_bstr_t(index.bstrVal, true));
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (SameName(static_cast<const char*>(m_items[i]->GetName()), name)) return i;
        }
        RaiseItemNotFound();
    }
    _variant_t number;
    // Conversion is tested first, as lVal means nothing if it failed, and the sign before the
    // cast, which would turn -1 into a huge index. Three items accept 0 to 2.
    if (FAILED(ConvertVariant(&number, index, VT_I4)) || number.lVal < 0 ||
        static_cast<size_t>(number.lVal) >= m_items.size()) {
        RaiseItemNotFound();
    }
    return static_cast<size_t>(number.lVal);
}

void Parameters::Delete(const _variant_t& index) {
    // Later items move down by one: after item 0 is deleted, the former item 1 is item 0. A bad
    // index raises before the list is touched.
    m_items.erase(m_items.begin() + static_cast<long>(IndexOf(index)));
}

Ref<Parameter> Parameters::GetItem(const _variant_t& index) const {
    return m_items[IndexOf(index)];
}

Ref<Command> Command::Create() {
    return Ref<Command>(std::make_shared<Command>());
}

Command::Command() = default;
Command::~Command() = default;

void Command::PutActiveConnection(const Ref<Connection>& connection) {
    // A null reference is accepted here and refused by Execute.
    m_connection = connection;
}

void Command::PutCommandText(const _bstr_t& text) {
    m_text = static_cast<const char*>(text);
}

_bstr_t Command::GetCommandText() const {
    return _bstr_t(m_text.c_str());
}

void Command::PutCommandType(long type) {
    switch (type) {
        case adCmdText:
        case adCmdTable:
        case adCmdStoredProc:
        case adCmdUnknown:
        case adCmdUnspecified:
        case adCmdTableDirect:
        case adCmdFile:
            m_type = type;
            // Known types are stored and the call ends; an unknown one raises and leaves the
            // previous type in force.
            return;
        default:
            Raise(kErrInvalidArgument,
                  "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.");
    }
}

// Builds a parameter but does not add it to the command. It takes part in Execute once the caller
// has passed it to Parameters::Append.
Ref<Parameter> Command::CreateParameter(const _bstr_t& name, long type, long direction, long size,
                                        const _variant_t& value) {
    Ref<Parameter> parameter = Parameter::Create();
    parameter->PutName(name);
    parameter->PutType(type);
    parameter->PutDirection(direction);
    parameter->PutSize(size);
    parameter->PutValue(value);
    return parameter;
}

// Chooses the statement and the list of parameters to bind from the command type, runs it, then
// reports the count and wraps the results. The second argument is ignored. The bound pointers are
// borrowed from m_parameters, which keeps the objects alive during the run.
Ref<Recordset> Command::Execute(VARIANT* recordsAffected, VARIANT*, long options) {
    if (!m_connection) {
        Raise(kErrInvalidConnection,
              "The connection cannot be used to perform this operation. It is either closed or invalid in this "
              "context.");
    }
    Backend& backend = m_connection->State().Open();
    // Zero means that the command has no timeout of its own and takes the connection's.
    const long timeout = m_timeout ? m_timeout : m_connection->State().commandTimeout;
    const std::vector<Ref<Parameter>>& given = m_parameters.Items();
    std::vector<Parameter*> bound;
    std::string statement;
    std::string table;
    // An unknown type is run as statement text; there is no attempt to find out whether it names a
    // table or a procedure.
    const long kind = m_type == adCmdUnknown || m_type == adCmdUnspecified ? adCmdText : m_type;
    if (kind == adCmdStoredProc) {
        // Named parameters are sorted into the procedure's order, at the price of a
        // DescribeProcedure call on each run; unnamed ones are bound in the order they were
        // appended.
        bound = m_named ? ByProcedureOrder(backend, m_text, given) : std::vector<Parameter*>();
        if (!m_named) {
            for (const Ref<Parameter>& parameter : given) bound.push_back(parameter.GetInterfacePtr());
        }
        // A return value binds to the "? =" of the call, so it goes first whatever its place in the list.
        std::stable_partition(bound.begin(), bound.end(),
                              [](Parameter* p) { return p->GetDirection() == adParamReturnValue; });
        // After the partition a return value can be nowhere but in front, so one look is enough.
        // The size passed on the next line includes it.
        const bool returns = !bound.empty() && bound.front()->GetDirection() == adParamReturnValue;
        statement = ProcedureCall(m_text, bound.size(), returns);
    } else if (kind == adCmdTable || kind == adCmdTableDirect) {
        // The name is kept for OpenResults, which gets an empty one for the other kinds. The
        // parameters are not bound for a table.
        table = m_text;
        statement = TableQuery(backend.GetDialect(), m_text);
    } else if (m_named) {
        std::vector<std::string> names;
        for (const Ref<Parameter>& parameter : given)
            names.emplace_back(static_cast<const char*>(parameter->GetName()));
        std::vector<std::string> order;
        statement = sql::BindNamedMarks(m_text, names, &order);
        // Counts the nameless marks alone; named ones do not advance it.
        size_t next = 0;
        // The list is built mark by mark, so a parameter used twice is bound twice. With a and b
        // given and the order b, b, a, the bound list is b, b, a.
        for (const std::string& name : order) {
            if (name.empty()) {
                // A mark without a name takes the next parameter by its place in the list, even if
                // a named mark uses the same one.
                if (next < given.size()) bound.push_back(given[next++].GetInterfacePtr());
                continue;
            }
            for (const Ref<Parameter>& parameter : given) {
                if (SameName(static_cast<const char*>(parameter->GetName()), name)) {
                    bound.push_back(parameter.GetInterfacePtr());
                    break;
                }
            }
        }
    } else {
        statement = m_text;
        for (const Ref<Parameter>& parameter : given) bound.push_back(parameter.GetInterfacePtr());
    }
    // Output values are written into these same Parameter objects, so they are in place when
    // Execute returns, with or without a recordset.
    std::vector<ResultSet> results = backend.Run(statement, bound, timeout);
    SetCount(recordsAffected, FirstCount(results));
    if (options & adExecuteNoRecords) return Ref<Recordset>();
    auto recordset = Recordset::Create();
    // Unlike Connection::Execute, this hands the recordset its connection and, for a table
    // command, the table's name.
    OpenResults(*recordset, std::move(results), m_connection, table, adLockReadOnly);
    return recordset;
}

}  // namespace pavlet::provider
