// Daily log files: the standard-stream writer, the API writer over it, and the forwarding writer.

#include <cstdio>

#include "pavlet/platform/file_io.h"
#include "pavlet/platform/files.h"
#include "pavlet/platform/format.h"
#include "server/internals.h"

using namespace pavlet;

void CLoggerWrite::WriteString(const char* format, ...) {
    char text[8192];
    va_list args;
    va_start(args, format);
    const size_t length = FormatInto(text, sizeof text, format, args);
    va_end(args);
    WriteBlock(reinterpret_cast<BYTE*>(text), static_cast<DWORD>(std::min<size_t>(length, sizeof text - 1)));
}

CLoggerStdTxtWrite::CLoggerStdTxtWrite(const char* prefix, const char* extension, BOOL buffered, DWORD bufferKB)
    : m_bBuffered(buffered),
      m_dwBufferSize(std::max<DWORD>(bufferKB * 1024, 65536)),
      m_pBuffer(static_cast<BYTE*>(std::calloc(m_dwBufferSize, 1))) {
    CopyBounded(m_szPrefix, prefix);
    CopyBounded(m_szExtension, extension);
}

CLoggerStdTxtWrite::~CLoggerStdTxtWrite() {
    CLoggerStdTxtWrite::FlushAndCloseLog();
    std::free(m_pBuffer);
}

bool CLoggerStdTxtWrite::OpenFile(const char* path) {
    FilePtr file = OpenStream(path, "ab");
    if (!file) file = OpenStream(path, "wb");
    m_pFile = file.release();
    return m_pFile != nullptr;
}

void CLoggerStdTxtWrite::WriteFile(const BYTE* data, DWORD length) {
    auto* file = static_cast<std::FILE*>(m_pFile);
    std::fseek(file, 0, SEEK_END);
    std::fwrite(data, 1, length, file);
    std::fflush(file);
}

void CLoggerStdTxtWrite::CloseFile() {
    if (m_pFile) std::fclose(static_cast<std::FILE*>(m_pFile));
    m_pFile = nullptr;
}

void CLoggerStdTxtWrite::WriteBlock(BYTE* data, DWORD length) {
    const TAutoLock guard(&m_lock);
    const DWORD today = static_cast<DWORD>(GetToday());
    if (!IsOpen() || m_dwDate != today) {
        FlushAndCloseLog();
        char path[260];
        SafeSprintf(path, sizeof path, "%s%08d.%s", m_szPrefix, static_cast<int>(today), m_szExtension);
        OpenFile(path);
        m_dwDate = today;
    }
    if (!IsOpen() || length == 0) return;
    // Without a buffer every block goes out at once.
    if (!m_bBuffered || !m_pBuffer) return WriteFile(data, length);
    if (length >= m_dwBufferSize) {
        FlushAllBlock();
        return WriteFile(data, length);
    }
    if (m_dwBuffered + length >= m_dwBufferSize) FlushAllBlock();
    std::memcpy(m_pBuffer + m_dwBuffered, data, length);
    m_dwBuffered += length;
}

void CLoggerStdTxtWrite::FlushAllBlock() {
    const TAutoLock guard(&m_lock);
    if (IsOpen() && m_dwBuffered) {
        WriteFile(m_pBuffer, m_dwBuffered);
        m_dwBuffered = 0;
    }
    // The next write opens the new day's file.
    if (IsOpen() && static_cast<DWORD>(GetToday()) != m_dwDate) CloseFile();
}

void CLoggerStdTxtWrite::FlushAndCloseLog() {
    const TAutoLock guard(&m_lock);
    FlushAllBlock();
    if (IsOpen()) CloseFile();
}

CLoggerApiTxtWrite::CLoggerApiTxtWrite(const char* prefix, const char* extension, BOOL buffered, DWORD bufferKB)
    : CLoggerStdTxtWrite(prefix, extension, buffered, bufferKB) {}

CLoggerApiTxtWrite::~CLoggerApiTxtWrite() {
    // The base's destructor would close through its own calls.
    FlushAndCloseLog();
}

bool CLoggerApiTxtWrite::OpenFile(const char* path) {
    m_hFile = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) return false;
    SetFilePointer(m_hFile, 0, nullptr, FILE_END);
    return true;
}

void CLoggerApiTxtWrite::WriteFile(const BYTE* data, DWORD length) {
    SetFilePointer(m_hFile, 0, nullptr, FILE_END);
    DWORD written = 0;
    ::WriteFile(m_hFile, data, length, &written, nullptr);
    FlushFileBuffers(m_hFile);
}

void CLoggerApiTxtWrite::CloseFile() {
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}

CLoggerTxtWrite::CLoggerTxtWrite(BOOL useApi, const char* prefix, const char* extension, BOOL buffered,
                                 DWORD bufferKB) {
    if (useApi)
        m_pApi = new CLoggerApiTxtWrite(prefix, extension, buffered, bufferKB);
    else
        m_pStd = new CLoggerStdTxtWrite(prefix, extension, buffered, bufferKB);
}

CLoggerTxtWrite::~CLoggerTxtWrite() {
    delete m_pApi;
    delete m_pStd;
}

void CLoggerTxtWrite::WriteBlock(BYTE* data, DWORD length) {
    if (m_pApi) m_pApi->WriteBlock(data, length);
    if (m_pStd) m_pStd->WriteBlock(data, length);
}

void CLoggerTxtWrite::FlushAllBlock() {
    if (m_pApi) m_pApi->FlushAllBlock();
    if (m_pStd) m_pStd->FlushAllBlock();
}

void CLoggerTxtWrite::FlushAndCloseLog() {
    if (m_pApi) m_pApi->FlushAndCloseLog();
    if (m_pStd) m_pStd->FlushAndCloseLog();
}
