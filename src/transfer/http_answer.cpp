// The HTTP answer header and the chunked coding.

#include "transfer/http_answer.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/ascii_case.h"
#include "platform/civil_days.h"
#include "transfer/inet_record.h"

namespace pavlet::transfer {
namespace {

constexpr ULONGLONG kMaxChunk = 0xFFFFFFFFULL;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

void CopyField(char* field, size_t size, std::string_view text) {
    const size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// An HTTP date in any of its three forms ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
// "Sun Nov  6 08:49:37 1994") as seconds since 1970 UTC, or 0. The date is UTC by definition, so no time zone of
// this machine, present or past, takes part.
LONG HttpDateSeconds(std::string_view text) {
    static constexpr char kMonths[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    long long numbers[5] = {};
    int count = 0, month = 0, beforeMonth = -1;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] >= '0' && text[at] <= '9') {
            long long value = 0;
            const size_t start = at;
            for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
                if (at - start < 5) value = value * 10 + (text[at] - '0');
            if (count == 5 || at - start > 4) return 0;
            numbers[count++] = value;
        } else if (std::isalpha(static_cast<unsigned char>(text[at]))) {
            const size_t start = at;
            while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]))) ++at;
            if (at - start != 3 || month) continue;  // the day's name or the zone
            for (int m = 0; m < 12 && !month; ++m) {
                bool same = true;
                for (int k = 0; k < 3; ++k)
                    same = same && std::tolower(static_cast<unsigned char>(text[start + k])) == kMonths[m * 3 + k];
                if (same) month = m + 1;
            }
            if (month) beforeMonth = count;
        } else {
            ++at;
        }
    }
    if (!month || count != 5 || beforeMonth > 1) return 0;
    // The C library's form names the month first and the year last; the others give the day, month and year.
    const bool monthFirst = beforeMonth == 0;
    const long long day = numbers[0];
    long long year = monthFirst ? numbers[4] : numbers[1];
    const long long* clock = monthFirst ? numbers + 1 : numbers + 2;
    if (year < 100) year += year < 70 ? 2000 : 1900;  // two digits, as the oldest form writes them
    if (day < 1 || day > 31 || clock[0] > 23 || clock[1] > 59 || clock[2] > 60) return 0;
    const long long seconds =
        DaysFromCivil(year, month, static_cast<int>(day)) * 86400 + clock[0] * 3600 + clock[1] * 60 + clock[2];
    return seconds > 0 && seconds <= 0x7FFFFFFF ? static_cast<LONG>(seconds) : 0;
}

bool ParseStatusLine(std::string_view line, HttpHeader* header) {
    line = Trim(line);
    const size_t slash = line.find('/');
    if (slash == std::string_view::npos) return false;
    const size_t space = line.find(' ', slash);
    if (space == std::string_view::npos) return false;
    CopyField(header->m_szProtocol, sizeof header->m_szProtocol, line.substr(0, slash));
    CopyField(header->m_szVersion, sizeof header->m_szVersion, line.substr(slash + 1, space - slash - 1));
    std::string_view rest = Trim(line.substr(space + 1));
    int status = 0;
    size_t digits = 0;
    while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9')
        status = status * 10 + (rest[digits++] - '0');
    if (digits == 0) return false;
    header->m_nStatus = status;
    CopyField(header->m_szReason, sizeof header->m_szReason, Trim(rest.substr(digits)));
    return true;
}

bool ReadDecimal(std::string_view text, DWORD* value) {
    if (text.empty()) return false;
    ULONGLONG number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<ULONGLONG>(c - '0');
        if (number > 0xFFFFFFFFULL) return false;  // too large for the record's 32 bits
    }
    *value = static_cast<DWORD>(number);
    return true;
}

// A decimal number too large for a size in the job record, whose 0xFFFFFFFF stands for unknown.
bool BeyondRecord(std::string_view digits) {
    ULONGLONG number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<ULONGLONG>(c - '0');
        if (number >= 0xFFFFFFFFULL) return true;
    }
    return false;
}

void ParseLine(std::string_view line, HttpHeader* header) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    char text[2048];
    CopyField(text, sizeof text, value);
    if (EqualNoCase(name, "Location")) {
        CopyField(header->m_szLocation, sizeof header->m_szLocation, value);
    } else if (EqualNoCase(name, "Content-Length")) {
        if (!ReadDecimal(value, &header->m_dwContentLength)) header->m_dwContentLength = kInetUnknown;
        if (BeyondRecord(value)) header->m_bTooLarge = true;
    } else if (EqualNoCase(name, "Content-Range")) {
        header->m_bHasRange =
            ParseContentRange(text, &header->m_dwRangeFirst, &header->m_dwRangeLast, &header->m_dwRangeTotal);
        const size_t slash = value.rfind('/');
        if (slash != std::string_view::npos && BeyondRecord(Trim(value.substr(slash + 1)))) {
            header->m_bTooLarge = true;
            header->m_bHasRange = false;
        }
    } else if (EqualNoCase(name, "Last-Modified")) {
        header->m_tModified = HttpDateSeconds(value);
    } else if (EqualNoCase(name, "Transfer-Encoding")) {
        header->m_bChunked = value.find("chunked") != std::string_view::npos;
    }
}

}  // namespace

bool ParseHttpHeader(const char* text, size_t length, HttpHeader* header) {
    *header = HttpHeader{};
    header->m_dwContentLength = kInetUnknown;
    std::string_view rest(text, length);
    size_t end = rest.find("\r\n");
    if (end == std::string_view::npos) end = rest.size();
    if (!ParseStatusLine(rest.substr(0, end), header)) return false;
    rest.remove_prefix(end == rest.size() ? end : end + 2);
    while (!rest.empty()) {
        end = rest.find("\r\n");
        if (end == std::string_view::npos) end = rest.size();
        if (end == 0) break;  // the empty line ends the block
        ParseLine(rest.substr(0, end), header);
        rest.remove_prefix(end == rest.size() ? end : end + 2);
    }
    // A body that is chunked has no length of its own, whatever a length line said.
    if (header->m_bChunked) header->m_dwContentLength = kInetUnknown;
    return true;
}

// One byte of the framing, outside chunk data; false when it breaks the coding.
bool ChunkDecoder::Advance(BYTE byte) {
    switch (m_step) {
        case Step::kSize:
            if (std::isxdigit(byte)) {
                const int digit = byte <= '9' ? byte - '0' : (byte | 0x20) - 'a' + 10;
                m_nLeft = m_nLeft * 16 + static_cast<ULONGLONG>(digit);
                return ++m_nDigits <= 8 && m_nLeft <= kMaxChunk;
            }
            if (m_nDigits == 0) return false;
            if (byte == ';' || byte == ' ' || byte == '\t') return m_step = Step::kExtension, true;
            if (byte == '\r') return m_step = Step::kSizeEnd, true;
            return false;
        case Step::kExtension:
            if (byte == '\r') m_step = Step::kSizeEnd;
            return byte != '\n';
        case Step::kSizeEnd:
            if (byte != '\n') return false;
            m_step = m_nLeft ? Step::kData : Step::kTrailer;
            return true;
        case Step::kDataEnd:
            return byte == '\r' && (m_step = Step::kDataEndLf, true);
        case Step::kDataEndLf:
            if (byte != '\n') return false;
            m_step = Step::kSize;
            m_nLeft = 0;
            m_nDigits = 0;
            return true;
        case Step::kTrailer:  // at the start of a trailer line: an empty one ends the body
            if (byte == '\r') return m_step = Step::kEnd, true;
            m_step = Step::kTrailerLine;
            return byte != '\n';
        case Step::kTrailerLine:
            if (byte == '\n') m_step = Step::kTrailer;
            return true;
        case Step::kEnd:
            return byte == '\n';
        default:
            return false;
    }
}

ChunkDecoder::State ChunkDecoder::Feed(const BYTE* data, size_t length, const Sink& sink, size_t* used) {
    size_t at = 0;
    while (at < length && m_state == State::kMore) {
        if (m_step == Step::kData) {
            const size_t take = m_nLeft < length - at ? static_cast<size_t>(m_nLeft) : length - at;
            if (!sink(data + at, take)) m_state = State::kBroken;
            at += take;
            m_nLeft -= take;
            if (m_nLeft == 0) m_step = Step::kDataEnd;
            continue;
        }
        const Step before = m_step;
        if (!Advance(data[at++])) {
            m_state = State::kBroken;
        } else if (before == Step::kEnd) {
            m_state = State::kDone;
        }
    }
    if (used) *used = at;
    return m_state;
}

}  // namespace pavlet::transfer
