#pragma once

// CJetEngine compacts a database file; CAdomd reads OLAP cellsets: it opens a connection to an OLAP provider, runs
// an MDX statement into a cellset, and reads cells by ordinal, coordinates or member names, and the axes' positions.
// Each object belongs to the thread that created it.

#include "pavlet/platform/classlib.h"
#include "pavlet/platform/com_support.h"

namespace pavlet::olap {
class Source;
class Cellset;
}  // namespace pavlet::olap

class PAVLET_API CJetEngine {
public:
    CJetEngine() = default;
    virtual ~CJetEngine() = default;
    // Compacts the source database into the destination, which must not exist yet; both are connection texts that
    // name the files. Reports only TRUE or FALSE.
    static BOOL CCompactDatabase(const char* source, const char* destination);
};

class PAVLET_API CAdomd {
public:
    CAdomd();
    virtual ~CAdomd();
    CAdomd(const CAdomd&) = delete;
    CAdomd& operator=(const CAdomd&) = delete;

    void SetConnectionString(const char* connection) { m_strConnection = connection; }
    CString GetConnectString() const { return m_strConnection; }
    BOOL IsConnect();
    // Opens the stored connection string; the two texts are accepted and not used.
    BOOL OpenDB(const char* first = "", const char* second = "");
    BOOL Execute(const char* mdx);
    CString GetCellValue(long ordinal);
    CString GetCellValue(const long* coordinates, long count);
    BOOL GetCellValue(const long* coordinates, long count, _variant_t& value);
    CString GetCellValue(const char* const* members, long count);
    // These three raise `_com_error` without an open cellset.
    long GetAxesCount();
    long GetAxisCount(long axis);
    CString GetAxisName(long axis, long position);
    void CloseCellSet();
    void CloseDB();
    void FreeAll();
    CString GetLastError() const { return m_strError; }

protected:
    void dump_com_error(const _com_error& error);

    // Fixed, as the providers take them; there are no setters.
    long m_nConnectionTimeout = 30;
    long m_nCommandTimeout = 30;

private:
    CString CellText(const std::vector<_variant_t>& index);
    pavlet::olap::Cellset& OpenCellset();

    CString m_strConnection;
    CString m_strError;
    DWORD m_dwError = 0;
    std::unique_ptr<pavlet::olap::Source>* m_pConnection;
    std::unique_ptr<pavlet::olap::Cellset>* m_pCellset;
};
