// The workbook writer. Every write is checked; a failed one is remembered until the file is closed.

#include "pavlet/documents/spreadsheet/xls.h"

#include <cstdarg>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "pavlet/foundation/text_format.h"
#include "pavlet/platform/encoding.h"
#include "pavlet/platform/file_io.h"

namespace {

constexpr int kLine = 1024;

constexpr const char* kHead[] = {
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n",
    "<?mso-application progid=\"Excel.Sheet\"?>\r\n",
    "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n",
    " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n",
    " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n",
    " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n",
    " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r\n",
    " <DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\">\r\n",
};
constexpr const char* kStyles[] = {
    "  <Version>11.6568</Version>\r\n",
    " </DocumentProperties>\r\n",
    " <Styles>\r\n",
    " <Style ss:ID=\"Default\" ss:Name=\"Normal\">\r\n",
    "  <Alignment ss:Vertical=\"Center\"/>\r\n",
    "  <Borders/>\r\n",
};
constexpr const char* kTail[] = {"  <Interior/>\r\n", "  <NumberFormat/>\r\n", "  <Protection/>\r\n", " </Style>\r\n",
                                 " </Styles>\r\n"};

void SetField(char (&field)[64], const char* text) {
    SafeSprintf(field, sizeof(field), "%s", text);
}

// Appends the pieces when all of them and a terminating zero fit; otherwise leaves the text as it was.
bool Append(char* text, DWORD& used, std::initializer_list<std::string_view> pieces) {
    size_t length = 0;
    for (std::string_view piece : pieces) length += piece.size();
    if (used >= CXLS::kBufferSize || length >= CXLS::kBufferSize - used) return false;
    for (std::string_view piece : pieces) {
        piece.copy(text + used, piece.size());
        used += static_cast<DWORD>(piece.size());
    }
    text[used] = '\0';
    return true;
}

}  // namespace

CXLS::CXLS() : m_nFontSize(9), m_pFile(nullptr) {
    SetField(m_szTitle, "TITLE");
    SetField(m_szSubject, "TOPIC");
    SetField(m_szAuthor, "AUTHOR");
    SetField(m_szLastAuthor, "LAST_AUTHOR");
    SetField(m_szCreated, "2007-03-03T01:48:20Z");
    SetField(m_szLastSaved, "2007-03-03T01:54:04Z");
    SetField(m_szCategory, "CATEGORY");
    SetField(m_szManager, "MANAGER");
    SetField(m_szCompany, "COMPANY");
    SetField(m_szFontName, PAV_TEXT("宋体"));
}

CXLS::~CXLS() {
    CloseXLS();
}

int CXLS::Write(const char* text, size_t length) {
    if (m_pFile == nullptr) return 0;
    if (std::fwrite(text, 1, length, m_pFile) != length) m_bWriteFailed = true;
    return m_bWriteFailed ? 0 : 1;
}

int CXLS::Print(const char* format, ...) {
    char line[kLine];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    int result = 0;
    if (length < 0) {
        m_bWriteFailed = true;
    } else if (size_t(length) < sizeof(line)) {
        result = Write(line, size_t(length));
    } else {
        // A caller's name can be longer than any line: formatted again in full, since a cut line loses its tag's end.
        std::string whole(size_t(length) + 1, '\0');
        std::vsnprintf(whole.data(), whole.size(), format, again);
        result = Write(whole.data(), size_t(length));
    }
    va_end(again);
    return result;
}

int CXLS::OpenXLSforWrite(const char* path) {
    if (m_pFile != nullptr) std::fclose(m_pFile);
    m_pFile = path ? pavlet::OpenStream(path, "wb").release() : nullptr;
    m_bWriteFailed = false;
    if (m_pFile == nullptr) return 0;
    for (const char* line : kHead) Write(line, std::strlen(line));
    const struct {
        const char* tag;
        const char* value;
    } properties[] = {{"Title", m_szTitle},           {"Subject", m_szSubject}, {"Author", m_szAuthor},
                      {"LastAuthor", m_szLastAuthor}, {"Created", m_szCreated}, {"LastSaved", m_szLastSaved},
                      {"Category", m_szCategory},     {"Manager", m_szManager}, {"Company", m_szCompany}};
    for (const auto& p : properties) Print("  <%s>%s</%s>\r\n", p.tag, p.value, p.tag);
    for (const char* line : kStyles) Write(line, std::strlen(line));
    Print("  <Font ss:FontName=\"%s\" x:CharSet=\"134\" ss:Size=\"%d\"/>\r\n", m_szFontName, m_nFontSize);
    for (const char* line : kTail) Write(line, std::strlen(line));
    return m_bWriteFailed ? 0 : 1;
}

int CXLS::WriteWorksheet(const char* name, int rows, int columns) {
    if (m_pFile == nullptr) return 0;
    Print("<Worksheet ss:Name=\"%s\">\r\n", name ? name : "");
    Print("<Table ss:ExpandedColumnCount=\"%d\" ss:ExpandedRowCount=\"%d\" x:FullColumns=\"1\"\r\n", columns,
          rows == -1 ? 2147483647 : rows);
    return Print("\tx:FullRows=\"1\" ss:DefaultColumnWidth=\"54\" ss:DefaultRowHeight=\"11.25\">\r\n");
}

int CXLS::WriteColumnFormat(int autoFit, float width) {
    if (m_pFile == nullptr) return 0;
    return Print("<Column ss:AutoFitWidth=\"%d\" ss:Width=\"%.f\"/>\r\n", autoFit, static_cast<double>(width));
}

void CXLS::ResetRecordset(tagXLSRECORDSET* block) {
    if (block) std::memset(block, 0, sizeof(*block));
}

void CXLS::ResetRow(tagXLSROW* row) {
    if (row) std::memset(row, 0, sizeof(*row));
}

int CXLS::AddCellToRow(tagXLSROW* row, const char* type, const char* text) {
    if (row == nullptr) return 0;
    return Append(row->szText, row->nUsed,
                  {"<Cell><Data ss:Type=\"", type ? type : "String", "\">", text ? text : "", "</Data></Cell>\r\n"})
               ? 1
               : 0;
}

int CXLS::AddRowToRecordset(tagXLSRECORDSET* block, int autoFitHeight, const tagXLSROW* row) {
    if (block == nullptr || row == nullptr) return 0;
    char head[64];
    SafeSprintf(head, sizeof(head), "<Row ss:AutoFitHeight=\"%d\">\r\n", autoFitHeight);
    const DWORD rowUsed = row->nUsed < kBufferSize ? row->nUsed : kBufferSize;
    return Append(block->szText, block->nUsed, {head, std::string_view(row->szText, rowUsed), "</Row>\r\n"}) ? 1 : 0;
}

int CXLS::WriteRecordset(const tagXLSRECORDSET* block) {
    if (m_pFile == nullptr || block == nullptr) return 0;
    return Write(block->szText, block->nUsed < kBufferSize ? block->nUsed : kBufferSize);
}

int CXLS::NextWorkSheet() {
    if (m_pFile == nullptr) return 0;
    Write("</Table>\r\n", 10);
    return Write("</Worksheet>\r\n", 14);
}

int CXLS::CloseXLS() {
    if (m_pFile == nullptr) return 1;
    Write("</Workbook>\r\n", 13);
    if (std::fflush(m_pFile) != 0) m_bWriteFailed = true;
    if (std::fclose(m_pFile) != 0) m_bWriteFailed = true;
    m_pFile = nullptr;
    const bool failed = m_bWriteFailed;
    m_bWriteFailed = false;
    return failed ? 0 : 1;
}
