#pragma once

// The cellset interface under CAdomd: an OLAP provider opens a source from a connection string, and a source runs
// MDX statements into cellsets. Providers register by the name of the connection string's Provider item.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pavlet/platform/com_support.h"

namespace pavlet::olap {

class PAVLET_INTERNAL_API Cellset {
public:
    virtual ~Cellset();
    virtual long AxisCount() const = 0;
    virtual long PositionCount(long axis) const = 0;                  // raises for an unknown axis
    virtual std::string Caption(long axis, long position) const = 0;  // of the position's first member
    // The cell for an index: one VT_I4 ordinal, a VT_I4 coordinate for each axis, or a member caption (VT_BSTR) for
    // each axis. Raises for an index out of the cellset.
    virtual _variant_t Cell(const std::vector<_variant_t>& index) const = 0;
};

class PAVLET_INTERNAL_API Source {
public:
    virtual ~Source();
    virtual std::unique_ptr<Cellset> Execute(const std::string& mdx) = 0;
};

using SourceFactory = std::function<std::unique_ptr<Source>(const std::string& connection)>;
// An empty factory removes the name.
PAVLET_INTERNAL_API void RegisterProvider(const std::string& name, SourceFactory factory);

// Opens a source through the provider registered under the string's name, else through the system's OLAP objects;
// raises adErrProviderNotFound when there is neither.
std::unique_ptr<Source> OpenSource(const std::string& connection, long timeout);
// Null when the system has no OLAP objects.
std::unique_ptr<Source> OpenSystemSource(const std::string& connection, long timeout);

}  // namespace pavlet::olap
