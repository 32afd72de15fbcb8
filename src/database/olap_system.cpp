// The system's OLAP objects behind the cellset interface, reached late-bound: a connection of ADO and a cellset of
// ADO MD. Where the system has neither, no source opens and CAdomd reports the missing provider.

#include "database/olap.h"
#include "pavlet/platform/automation.h"

namespace pavlet::olap {
namespace {

_variant_t IndexOf(long number) {
    // The number is narrowed to int, so indexes have to fit one.
    return _variant_t(static_cast<int>(number));
}

// Nothing is cached: each question walks the object tree from the cellset again. PositionCount(1)
// reads Axes, Item 1, Positions and Count, four late-bound calls, which is worth knowing before
// calling it in a loop.
class SystemCellset : public Cellset {
public:
    explicit SystemCellset(AutomationObject cellset) : m_cellset(std::move(cellset)) {}

    long AxisCount() const override { return Count(Axes()); }

    long PositionCount(long axis) const override { return Count(Positions(axis)); }

    std::string Caption(long axis, long position) const override {
        AutomationObject item = AutomationObject::Of(Positions(axis).Get("Item", {IndexOf(position)}));
        AutomationObject members = AutomationObject::Of(item.Get("Members"));
        // A position holds one member for each hierarchy on its axis; the caption is that of
        // member 0, whatever follows it.
        AutomationObject member = AutomationObject::Of(members.Get("Item", {IndexOf(0)}));
        const _variant_t caption = member.Get("Caption");
        // The true asks for a copy of the BSTR, so the variant still owns and frees its own. A
        // caption that is not text gives an empty string.
        return caption.vt == VT_BSTR ? std::string(static_cast<const char*>(_bstr_t(caption.bstrVal, true)))
                                     : std::string();
    }

    // Packs the index into one SAFEARRAY of variants and passes that as the single argument of
    // Item, so ordinal, coordinates and captions share one path.
    _variant_t Cell(const std::vector<_variant_t>& index) const override {
        _variant_t array;
        array.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(index.size()));
        if (!array.parray) _com_issue_error(E_OUTOFMEMORY);
        // The type is set once the array exists. Until then the variant is VT_EMPTY, so raising
        // for lack of memory leaves its destructor nothing to free; from here on it owns the
        // array.
        array.vt = VT_ARRAY | VT_VARIANT;
        for (LONG i = 0; i < static_cast<LONG>(index.size()); ++i) {
            // The lower bound is 0, so i serves the array and the vector alike.
            // SafeArrayPutElement copies the element, and the const_cast just satisfies its void*
            // parameter.
            SafeArrayPutElement(array.parray, &i, const_cast<_variant_t*>(&index[static_cast<size_t>(i)]));
        }
        AutomationObject cell = AutomationObject::Of(m_cellset.Get("Item", {array}));
        return cell.Get("Value");
    }

private:
    AutomationObject Axes() const { return AutomationObject::Of(m_cellset.Get("Axes")); }
    AutomationObject Positions(long axis) const {
        AutomationObject item = AutomationObject::Of(Axes().Get("Item", {IndexOf(axis)}));
        return AutomationObject::Of(item.Get("Positions"));
    }
    static long Count(AutomationObject collection) {
        const _variant_t count = collection.Get("Count");
        // A count of another numeric type goes through the variant's own conversion.
        return count.vt == VT_I4 ? count.lVal : static_cast<int>(count);
    }

    // Mutable so that the const overrides can call Get on it.
    mutable AutomationObject m_cellset;
};

class SystemSource : public Source {
public:
    explicit SystemSource(AutomationObject connection) : m_connection(std::move(connection)) {}

    std::unique_ptr<Cellset> Execute(const std::string& mdx) override {
        AutomationObject cellset;
        const HRESULT created = AutomationObject::Create("ADOMD.Cellset", &cellset);
        // By now a connection is open, so a cellset object that cannot be created is raised as an
        // error and not returned as null.
        if (FAILED(created)) _com_issue_error(created);
        // The open connection object itself is handed over, so statements share it and do not
        // connect again.
        cellset.Call("Open", {_variant_t(mdx.c_str()), m_connection.AsValue()});
        return std::make_unique<SystemCellset>(std::move(cellset));
    }

private:
    AutomationObject m_connection;
};

}  // namespace

std::unique_ptr<Source> OpenSystemSource(const std::string& connection, long timeout) {
    AutomationObject object;
    // Null is returned for this one case, and OpenSource turns it into the missing-provider error.
    if (FAILED(AutomationObject::Create("ADODB.Connection", &object))) return nullptr;
    // Set before Open, as ADO does not accept a new ConnectionTimeout on an open connection. One
    // number serves both limits: 30 allows 30 seconds to connect and 30 for a command.
    object.Put("ConnectionTimeout", _variant_t(static_cast<int>(timeout)));
    object.Put("CommandTimeout", _variant_t(static_cast<int>(timeout)));
    object.Call("Open", {_variant_t(connection.c_str()), _variant_t(""), _variant_t("")});
    return std::make_unique<SystemSource>(std::move(object));
}

}  // namespace pavlet::olap
