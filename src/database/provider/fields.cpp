// Fields of the current row.

#include <algorithm>
#include <cstring>

#include "database/provider/state.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/variant_conversion.h"

namespace pavlet::provider {
namespace {

// Gives access to the columns of a recordset's current row by name or position. A Field reaches
// everything through its owner: descriptions come from the store's columns, values from the row
// that Current returns. Writes end in PutValue, which checks the lock type, opens the edit and
// converts the value; AppendChunk builds the joined value first and then passes it there. Progress
// of piecewise reading and writing is kept in the owner's state, not in the Field, and is tied to
// one row and column at a time.
ULONG ElementsOf(const VARIANT& value) {
    return value.parray && value.parray->cDims ? value.parray->rgsabound[0].cElements : 0;
}

bool IsTextType(long type) {
    switch (type) {
        case adBSTR:
        case adChar:
        case adVarChar:
        case adLongVarChar:
        case adWChar:
        case adVarWChar:
        case adLongVarWChar:
            return true;
        default:
            return false;
    }
}

}  // namespace

long Fields::GetCount() const {
    return static_cast<long>(m_owner->fieldObjects.size());
}

// The number from ColumnOf indexes fieldObjects directly, so the two must keep the same order. The
// pointer is borrowed; fieldObjects keeps the object.
Field* Fields::GetItem(const char* name) const {
    return m_owner->fieldObjects[m_owner->ColumnOf(name)].get();
}

// Positions count from zero, so with three fields 2 is the last valid one and 3 raises.
Field* Fields::GetItem(long position) const {
    m_owner->CheckOpen();
    if (position < 0 || position >= static_cast<long>(m_owner->fieldObjects.size())) RaiseItemNotFound();
    return m_owner->fieldObjects[static_cast<size_t>(position)].get();
}

Field* Fields::GetItem(const _variant_t& index) const {
    // A string is always a name, even "2"; other types are converted to a position. The `true`
    // makes _bstr_t copy the string, so the temporary does not free the caller's.
    if (index.vt == VT_BSTR) return GetItem(static_cast<const char*>(_bstr_t(index.bstrVal, true)));
    _variant_t number;
    if (FAILED(ConvertVariant(&number, index, VT_I4))) RaiseItemNotFound();
    return GetItem(static_cast<long>(number.lVal));
}

_bstr_t Field::GetName() const {
    return _bstr_t(Name().c_str());
}

// This and the getters below read the column's description and need no current row, unlike the
// value methods.
const std::string& Field::Name() const {
    return m_owner->store->columns[m_column].name;
}

long Field::GetType() const {
    return m_owner->store->columns[m_column].type;
}

long Field::GetDefinedSize() const {
    return m_owner->store->columns[m_column].definedSize;
}

long Field::GetAttributes() const {
    return m_owner->store->columns[m_column].attributes;
}

BYTE Field::GetPrecision() const {
    return m_owner->store->columns[m_column].precision;
}

BYTE Field::GetNumericScale() const {
    return m_owner->store->columns[m_column].scale;
}

// The reference points into the row itself, and PutValue overwrites that element. Use GetValue for
// a copy that has to outlast a write or a move.
const VARIANT& Field::Value() const {
    return m_owner->Current().values[m_column];
}

_variant_t Field::GetValue() const {
    return _variant_t(Value());
}

_variant_t Field::GetOriginalValue() const {
    return _variant_t(m_owner->Current().Original(m_column));
}

// The size is in bytes for text, so "abc" counts 6, while arrays count their elements.
long Field::GetActualSize() const {
    const VARIANT& value = Value();
    if (value.vt == VT_NULL || value.vt == VT_EMPTY) return 0;
    if (value.vt == VT_BSTR) return static_cast<long>(SysStringByteLen(value.bstrVal));
    if (value.vt & VT_ARRAY) return static_cast<long>(ElementsOf(value));
    // A type of no fixed size is counted as the widest scalar.
    const ULONG size = VariantTypeSize(value.vt);
    return size ? static_cast<long>(size) : 8;
}

void Field::PutValue(const _variant_t& value) {
    RecordsetState& state = *m_owner;
    StoredRow& row = state.Current();
    if (state.lockType == adLockReadOnly) {
        Raise(kErrFeatureNotAvailable,
              "Current Recordset does not support updating. This may be a limitation of the provider, or of the "
              "selected locktype.");
    }
    // The copy of the row is taken only by the write that opens the edit. Later writes in the same
    // edit must not replace it, or it would hold values already changed.
    if (state.edit == RecordsetState::Edit::kNone) {
        state.backup = row.values;
        state.edit = RecordsetState::Edit::kChange;
        state.editRow = &row;
    }
    _variant_t stored(value);
    // Null and empty values skip conversion, since `wanted` is then their own type. Otherwise the
    // column's type decides: the text "12" written to a column that maps to VT_I4 is stored as the
    // number 12. VT_EMPTY from VariantTypeOf means the value is kept as given.
    const VARTYPE wanted = stored.vt == VT_NULL || stored.vt == VT_EMPTY ? stored.vt : VariantTypeOf(GetType());
    if (wanted != VT_EMPTY && stored.vt != wanted) {
        if (FAILED(ConvertVariant(&stored, stored, wanted))) {
            Raise(kErrDataConversion, "Application uses a value of the wrong type for the current operation.");
        }
    }
    // An empty value is stored as null, so a write through here never leaves VT_EMPTY in the row.
    if (stored.vt == VT_EMPTY) stored.vt = VT_NULL;
    // At this call the old value is still in place; the assignment after it destroys it, so the
    // two must not be swapped.
    row.Writing(m_column);
    row.values[m_column] = std::move(stored);
}

// Each call continues where the last one stopped. Reading "abcdef" with length 4 gives "abcd",
// then "ef", then VT_EMPTY.
_variant_t Field::GetChunk(long length) {
    RecordsetState& state = *m_owner;
    const StoredRow& row = state.Current();
    if (!(GetAttributes() & adFldLong) && GetType() != adVarWChar && GetType() != adVarChar &&
        GetType() != adVarBinary && GetType() != adLongVarWChar) {
        Raise(kErrFeatureNotAvailable, "The field does not allow reading in pieces.");
    }
    // There is one reading position for the whole recordset. Reading a piece of another row or
    // column resets it, so alternating between two fields starts each of them over.
    if (state.chunkRow != row.id || state.chunkColumn != m_column) {
        state.chunkRow = row.id;
        state.chunkColumn = m_column;
        state.chunkOffset = 0;
    }
    const VARIANT& value = row.values[m_column];
    _variant_t piece;
    if (value.vt == VT_NULL) {
        piece.vt = VT_NULL;
        return piece;
    }
    const size_t wanted = length > 0 ? static_cast<size_t>(length) : 0;
    if (value.vt == VT_BSTR) {
        const size_t total = SysStringLen(value.bstrVal);
        // The offset is held to the present length because the value may have become shorter since
        // the last call. With offset 6 and a value of 2 characters, `from` is 2 and the
        // subtraction below cannot wrap.
        const size_t from = state.chunkOffset < total ? state.chunkOffset : total;
        const size_t count = std::min(wanted, total - from);
        state.chunkOffset = from + count;
        // A zero-length string does not count as past the end; it returns "" on every call.
        if (count == 0 && from == total && total > 0) return piece;  // past the end
        return _variant_t(_bstr_t(WideString(reinterpret_cast<const WCHAR*>(value.bstrVal) + from, count)));
    }
    const size_t total = ElementsOf(value);
    const size_t from = state.chunkOffset < total ? state.chunkOffset : total;
    const size_t count = std::min(wanted, total - from);
    state.chunkOffset = from + count;
    if (count == 0 && total > 0) return piece;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count));
    if (count) std::memcpy(array->pvData, static_cast<const BYTE*>(value.parray->pvData) + from, count);
    // From here `piece` owns the array and frees it, so type and pointer must be set together.
    piece.vt = VT_ARRAY | VT_UI1;
    piece.parray = array;
    return piece;
}

void Field::AppendChunk(const _variant_t& data) {
    RecordsetState& state = *m_owner;
    StoredRow& row = state.Current();
    const long type = GetType();
    const bool binary = type == adBinary || type == adVarBinary || type == adLongVarBinary;
    if (!binary && !IsTextType(type)) {
        Raise(kErrFeatureNotAvailable, "The field does not take values in pieces.");
    }
    _variant_t joined;
    const VARIANT& current = row.values[m_column];
    // The first append replaces the stored value and later ones extend it: over "old", appending
    // "ab" and then "cd" gives "abcd". What tells them apart is whether the row reports the column
    // as changed.
    const bool fresh = current.vt == VT_NULL || current.vt == VT_EMPTY || !row.Changed(m_column);
    ChunkCarry& carry = state.appendCarry;
    // A half character kept for another row or column must not leak into this one, so the carry
    // starts empty when the target differs.
    if (fresh || carry.row != row.id || carry.column != m_column)
        carry = ChunkCarry{row.id, m_column, std::string(), 0};
    if (!binary) {
        WideString value;
        if (!fresh && current.vt == VT_BSTR) value.assign(current.bstrVal, SysStringLen(current.bstrVal));
        if (data.vt == (VT_ARRAY | VT_UI1)) {
            // Bytes for a text field are ANSI text. A double-byte character cut at the end of a piece stands at the
            // end of the value as its first byte alone converts, until the next piece brings the rest of it.
            value.resize(value.size() - std::min(value.size(), carry.shown));
            std::string ansi = std::move(carry.pending);
            ansi.append(static_cast<const char*>(data.parray->pvData), ElementsOf(data));
            // Text ends at the first zero byte; what follows it in the piece is dropped.
            ansi.resize(std::strlen(ansi.c_str()));
            // The walk has to start at the front, because a trail byte may look like a lead byte
            // on its own. It stops early only at a lead byte that is the very last byte.
            size_t at = 0;
            while (at < ansi.size() &&
                   !(CharacterSize(ansi, at) == 1 && IsLeadByte(ansi[at]) && at + 1 == ansi.size())) {
                at += CharacterSize(ansi, at);
            }
            carry.pending = ansi.substr(at);
            ansi.resize(at);
            const WideString cut = ToWide(carry.pending);
            value += ToWide(ansi) + cut;
            carry.shown = cut.size();
        } else {
            // A piece that is already text cannot complete a half character, so the carry is
            // dropped and the new text goes after whatever the value shows.
            carry = ChunkCarry{row.id, m_column, std::string(), 0};
            _variant_t text(data);
            if (text.vt != VT_BSTR) text.ChangeType(VT_BSTR);
            value.append(text.bstrVal, SysStringLen(text.bstrVal));
        }
        joined = _variant_t(_bstr_t(value));
    } else {
        if (data.vt != (VT_ARRAY | VT_UI1)) {
            Raise(kErrDataConversion, "Application uses a value of the wrong type for the current operation.");
        }
        // `current` refers to the row's own value, so the old bytes are copied into a new array
        // before PutValue replaces them. With 3 bytes stored and 2 added, the array has 5 and the
        // new ones start at offset 3.
        const size_t before = fresh || !(current.vt & VT_ARRAY) ? 0 : ElementsOf(current);
        const size_t added = ElementsOf(data);
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(before + added));
        if (before) std::memcpy(array->pvData, current.parray->pvData, before);
        if (added) std::memcpy(static_cast<BYTE*>(array->pvData) + before, data.parray->pvData, added);
        joined.vt = VT_ARRAY | VT_UI1;
        joined.parray = array;
    }
    // Going through PutValue applies the lock check and the row backup to appended data, and
    // reports the write to the row.
    PutValue(joined);
}

}  // namespace pavlet::provider
