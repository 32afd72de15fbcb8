// CAdomd over the cellset interface.

#include "pavlet/database/adomd.h"

#include <map>
#include <mutex>

#include "database/olap.h"
#include "database/provider/backend.h"
#include "database/provider/connection_string.h"
#include "pavlet/database/ado_common.h"

namespace pavlet::olap {

// The destructors are virtual, so a provider's own cellset or source is destroyed correctly
// through the unique_ptr to its base.
Cellset::~Cellset() = default;
Source::~Source() = default;

namespace {

// Guards the map below, which RegisterProvider and OpenSource may reach from different threads.
std::mutex gProvidersLock;
std::map<std::string, SourceFactory>& Providers() {
    static auto* providers = new std::map<std::string, SourceFactory>();  // used while the process ends
    return *providers;
}

}  // namespace

// Names are compared exactly, case included. Registering a name again replaces its factory.
void RegisterProvider(const std::string& name, SourceFactory factory) {
    std::lock_guard<std::mutex> hold(gProvidersLock);
    if (factory) {
        Providers()[name] = std::move(factory);
    } else {
        Providers().erase(name);
    }
}

std::unique_ptr<Source> OpenSource(const std::string& connection, long timeout) {
    const std::string name = provider::FindItem(provider::ParseConnectionString(connection), "Provider");
    SourceFactory factory;
    {
        std::lock_guard<std::mutex> hold(gProvidersLock);
        const auto found = Providers().find(name);
        // The factory is copied under the lock and called after it is released. A factory may
        // therefore call RegisterProvider without blocking on this non-recursive mutex, and
        // removing the name meanwhile does not destroy the copy in use.
        if (found != Providers().end()) factory = found->second;
    }
    // A registered factory gets the whole connection string but not the timeout, which goes to the
    // system source alone.
    if (factory) return factory(connection);
    std::unique_ptr<Source> system = OpenSystemSource(connection, timeout);
    if (!system) {
        provider::Raise(provider::kErrProviderNotFound, "Provider cannot be found. It may not be properly installed.");
    }
    return system;
}

}  // namespace pavlet::olap

using pavlet::olap::Cellset;

// Both members point to heap-held unique_ptr objects that live as long as this object. The outer
// pointers can be dereferenced freely; the inner ones are null while nothing is open.
CAdomd::CAdomd()
    : m_pConnection(new std::unique_ptr<pavlet::olap::Source>()),
      m_pCellset(new std::unique_ptr<pavlet::olap::Cellset>()) {
    CoInitialize(nullptr);
}

CAdomd::~CAdomd() {
    // Cellset and source are released before CoUninitialize, since COM objects must not outlive
    // COM on their thread. CoInitialize counts per thread, so construction and destruction belong
    // on the same one.
    FreeAll();
    delete m_pCellset;
    delete m_pConnection;
    CoUninitialize();
}

void CAdomd::dump_com_error(const _com_error& error) {
    m_dwError = static_cast<DWORD>(error.Error());
    m_strError = pavlet::ComErrorReport("CAdomd", error);
}

BOOL CAdomd::IsConnect() {
    return *m_pConnection != nullptr;
}

// Both arguments are ignored; the text comes from m_strConnection. The old source is closed first,
// so a failed open leaves none.
BOOL CAdomd::OpenDB(const char*, const char*) {
    CloseDB();
    try {
        *m_pConnection = pavlet::olap::OpenSource(m_strConnection.str(), m_nConnectionTimeout);
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    } catch (...) {
        // An exception that is not a _com_error leaves m_dwError and m_strError at their earlier
        // values.
        return FALSE;
    }
}

BOOL CAdomd::Execute(const char* mdx) {
    // The previous cellset goes before the connection is even tested, so after a failed Execute
    // there is no old result to read by mistake.
    CloseCellSet();
    if (!IsConnect()) return FALSE;
    try {
        *m_pCellset = (*m_pConnection)->Execute(mdx ? mdx : "");
        return *m_pCellset != nullptr;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    } catch (...) {
        return FALSE;
    }
}

// Turns a missing cellset into a _com_error with E_POINTER. The cell readers catch it; the axis
// methods below let it through to their caller.
Cellset& CAdomd::OpenCellset() {
    if (!*m_pCellset) _com_issue_error(E_POINTER);
    return **m_pCellset;
}

CString CAdomd::CellText(const std::vector<_variant_t>& index) {
    try {
        _variant_t value = OpenCellset().Cell(index);
        // An empty text stands for an empty cell, a null cell and a failed read alike. The
        // overload that fills a _variant_t tells a failure apart by returning FALSE.
        if (value.vt == VT_EMPTY || value.vt == VT_NULL) return CString();
        if (value.vt != VT_BSTR) value.ChangeType(VT_BSTR);
        return CString(value.bstrVal);
    } catch (const _com_error& error) {
        dump_com_error(error);
        return CString();
    }
}

CString CAdomd::GetCellValue(long ordinal) {
    // An index of one number is a cell ordinal, not a coordinate on the first axis.
    return CellText({_variant_t(static_cast<int>(ordinal))});
}

CString CAdomd::GetCellValue(const long* coordinates, long count) {
    std::vector<_variant_t> index;
    // Coordinates keep the order of the axes: {2, 5} with count 2 asks for position 2 on the first
    // axis and 5 on the second. The array must hold count numbers.
    for (long i = 0; i < count; ++i) index.emplace_back(static_cast<int>(coordinates[i]));
    return CellText(index);
}

BOOL CAdomd::GetCellValue(const long* coordinates, long count, _variant_t& value) {
    try {
        std::vector<_variant_t> index;
        for (long i = 0; i < count; ++i) index.emplace_back(static_cast<int>(coordinates[i]));
        value = OpenCellset().Cell(index);
        return TRUE;
    } catch (const _com_error& error) {
        dump_com_error(error);
        return FALSE;
    }
}

CString CAdomd::GetCellValue(const char* const* members, long count) {
    std::vector<_variant_t> index;
    // Captions become text variants, and that type is how Cell tells them from coordinates.
    for (long i = 0; i < count; ++i) index.emplace_back(members[i]);
    return CellText(index);
}

long CAdomd::GetAxesCount() {
    return OpenCellset().AxisCount();
}

long CAdomd::GetAxisCount(long axis) {
    return OpenCellset().PositionCount(axis);
}

CString CAdomd::GetAxisName(long axis, long position) {
    return CString(OpenCellset().Caption(axis, position).c_str());
}

void CAdomd::CloseCellSet() {
    m_pCellset->reset();
}

void CAdomd::CloseDB() {
    m_pConnection->reset();
}

void CAdomd::FreeAll() {
    // The cellset goes first because it came from the source.
    CloseCellSet();
    CloseDB();
}
