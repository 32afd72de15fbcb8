#pragma once

// CXLS writes a workbook in the XML spreadsheet format of 2003 (encoding gb2312) straight to a file: properties and
// a default style when opened, then worksheets of rows of typed cells. Rows and blocks of rows are assembled in the
// caller's fixed 64 KB buffers and written a block at a time. Nothing is escaped: texts must already be valid XML
// where they appear ('&' as "&amp;", '<' as "&lt;"). A writer serves one thread at a time.
//
// Order of calls: OpenXLSforWrite; per sheet WriteWorksheet, WriteColumnFormat, then per block ResetRecordset,
// per row ResetRow, AddCellToRow, AddRowToRecordset, and WriteRecordset; NextWorkSheet; CloseXLS.

#include <cstdio>

#include "pavlet/platform/system.h"

class PAVLET_API CXLS {
public:
    static constexpr DWORD kBufferSize = 65536;

    // The text of one row's cells, and of a block of rows: used counts the bytes without the terminating zero.
    struct tagXLSROW {
        char szText[kBufferSize];
        DWORD nUsed;
    };
    struct tagXLSRECORDSET {
        char szText[kBufferSize];
        DWORD nUsed;
    };

    CXLS();
    virtual ~CXLS();
    CXLS(const CXLS&) = delete;
    CXLS& operator=(const CXLS&) = delete;

    // Closes a file still open (without its end), creates the file and writes the head; 0 when that fails.
    int OpenXLSforWrite(const char* path);
    // A row count of -1 is written as 2147483647.
    int WriteWorksheet(const char* name, int rows, int columns);
    int WriteColumnFormat(int autoFit, float width);
    void ResetRecordset(tagXLSRECORDSET* block);
    void ResetRow(tagXLSROW* row);
    // Appends a cell (type "String" when null); 0 when it does not fit, leaving the row as it was.
    int AddCellToRow(tagXLSROW* row, const char* type, const char* text);
    // Appends the whole row or nothing; 0 when it does not fit.
    int AddRowToRecordset(tagXLSRECORDSET* block, int autoFitHeight, const tagXLSROW* row);
    int WriteRecordset(const tagXLSRECORDSET* block);
    int NextWorkSheet();
    // Writes the end and closes the file: 1, also without a file; 0 when any write to this file failed.
    int CloseXLS();

    // Properties and the default font, set between construction and OpenXLSforWrite (at most 63 characters each).
    char m_szTitle[64];
    char m_szSubject[64];
    char m_szAuthor[64];
    char m_szLastAuthor[64];
    char m_szCreated[64];
    char m_szLastSaved[64];
    char m_szCategory[64];
    char m_szManager[64];
    char m_szCompany[64];
    char m_szFontName[64];
    int m_nFontSize;
    std::FILE* m_pFile;

protected:
    int Write(const char* text, size_t length);
    int Print(const char* format, ...);

    bool m_bWriteFailed = false;
};
