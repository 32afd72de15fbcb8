// The reading of FTP replies.

#include "transfer/ftp_reply.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pavlet::transfer {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsReplyStart(const char* line, int length) {
    return length >= 3 && line[0] >= '1' && line[0] <= '5' && IsDigit(line[1]) && IsDigit(line[2]);
}

// A decimal number of one to three digits, at most 255; the position moves behind it.
bool ReadByte(const char** at, int* value) {
    const char* text = *at;
    int number = 0, digits = 0;
    while (IsDigit(text[digits]) && digits < 4) number = number * 10 + (text[digits++] - '0');
    if (digits == 0 || digits > 3 || number > 255) return false;
    *value = number;
    *at = text + digits;
    return true;
}

}  // namespace

FtpReplyReader::FtpReplyReader(char* reply, int size) : m_pReply(reply), m_nSize(size) {
    if (m_pReply && m_nSize > 0) m_pReply[0] = '\0';
}

void FtpReplyReader::Append(const char* piece, int length) {
    if (!m_pReply || m_nSize < 1) return;
    const int room = m_nSize - 1 - m_nLength;
    const int taken = length < room ? length : room;
    if (taken > 0) std::memcpy(m_pReply + m_nLength, piece, static_cast<size_t>(taken));
    m_nLength += taken > 0 ? taken : 0;
    m_pReply[m_nLength] = '\0';
}

bool FtpReplyReader::Take(const char* piece, int length) {
    if (m_bComplete || !piece || length <= 0) return m_bComplete;
    Append(piece, length);
    // Only the beginning of a line is judged; the rest of a long line cannot end the reply.
    const bool lineStart = m_bLineStart;
    m_bLineStart = piece[length - 1] == '\n';
    if (!lineStart) return false;
    // The first line names the code; a reply of several lines ends with a line of that code followed by a blank.
    if (!m_szCode[0]) {
        if (!IsReplyStart(piece, length)) return false;
        std::memcpy(m_szCode, piece, 3);
        m_bComplete = length < 4 || piece[3] != '-';
    } else {
        m_bComplete = length >= 4 && std::strncmp(piece, m_szCode, 3) == 0 && piece[3] == ' ';
    }
    return m_bComplete;
}

bool ParsePassiveReply(const char* reply, char* address, unsigned short* port) {
    if (!reply || reply[0] != '2') return false;
    const char* at = std::strchr(reply, '(');
    if (!at) return false;
    ++at;
    int numbers[6];
    for (int i = 0; i < 6; ++i) {
        while (*at == ' ') ++at;
        if (!ReadByte(&at, &numbers[i])) return false;
        while (*at == ' ') ++at;
        if (i < 5 && *at++ != ',') return false;
    }
    std::snprintf(address, 16, "%d.%d.%d.%d", numbers[0], numbers[1], numbers[2], numbers[3]);
    *port = static_cast<unsigned short>(numbers[4] * 256 + numbers[5]);
    return true;
}

long ParseSizeReply(const char* reply) {
    if (!reply || std::strncmp(reply, "213 ", 4) != 0 || !IsDigit(reply[4])) return -1;
    errno = 0;
    char* end = nullptr;
    const long long size = std::strtoll(reply + 4, &end, 10);
    if (errno != 0 || size < 0 || size > 0x7FFFFFFFLL) return -1;
    return static_cast<long>(size);
}

}  // namespace pavlet::transfer
