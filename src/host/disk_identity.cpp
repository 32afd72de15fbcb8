// Decoding what drives and the storage stack say about a disk.

#include "host/disk_identity.h"

#include "pavlet/foundation/text_edit.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace pavlet {
namespace {

constexpr int kSerialFirst = 10, kSerialLast = 19;
constexpr int kFirmwareFirst = 23, kFirmwareLast = 26;
constexpr int kModelFirst = 27, kModelLast = 46;
constexpr size_t kCheckedCharacter = 19;  // the 20th, the last of an ATA serial number

// The descriptor's offsets of product, revision and serial number.
constexpr size_t kProductOffsetAt = 16, kRevisionOffsetAt = 20, kSerialOffsetAt = 24;

bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool IsPrintable(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}
bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

void StoreField(char (&field)[256], const std::string& text) {
    const size_t length = std::min(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
    StrTrimSpaces(field);
}

bool LooksLikeSerial(const std::string& serial) {
    return (!serial.empty() && IsAlnum(serial[0])) ||
           (serial.size() > kCheckedCharacter && IsAlnum(serial[kCheckedCharacter]));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The text as hexadecimal digits, or false when it is not made of them.
bool ReadHexText(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const char pair[2] = {text[i], text[i + 1]};
        int digits[2];
        for (int k = 0; k < 2; ++k) {
            const char lower = AsciiLower(pair[k]);
            digits[k] = IsSpace(lower) ? 0 : HexDigit(lower);
            if (digits[k] < 0) return false;
        }
        const auto byte = static_cast<unsigned char>(digits[0] << 4 | digits[1]);
        if (byte != 0 && !IsPrintable(byte)) return false;
        out += static_cast<char>(byte);
    }
    out.resize(std::strlen(out.c_str()));  // a zero byte ends the text
    return true;
}

uint32_t ReadOffset(const BYTE* descriptor, size_t size, size_t at) {
    uint32_t offset = 0;
    if (at + sizeof offset <= size) std::memcpy(&offset, descriptor + at, sizeof offset);
    return offset;
}

}  // namespace

std::string IdentifyWordsToText(const WORD* words, int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) {
        text += static_cast<char>(words[i] >> 8);
        text += static_cast<char>(words[i] & 0xFF);
    }
    size_t end = text.size();
    while (end > 1 && (IsSpace(text[end - 1]) || text[end - 1] == '\0')) --end;
    text.resize(end);
    return text;
}

void StoreIdeIdentity(const WORD* words, tagDISKINFO* info) {
    const std::string serial = IdentifyWordsToText(words, kSerialFirst, kSerialLast);
    if (info->m_szSerialNumber[0] != '\0' || !LooksLikeSerial(serial)) return;
    StoreField(info->m_szSerialNumber, serial);
    StoreField(info->m_szModel, IdentifyWordsToText(words, kModelFirst, kModelLast));
    StoreField(info->m_szFirmwareRev, IdentifyWordsToText(words, kFirmwareFirst, kFirmwareLast));
}

std::string DecodeStorageText(const BYTE* descriptor, size_t size, long offset, bool swap) {
    if (offset <= 0 || static_cast<size_t>(offset) >= size) return "";
    const char* start = reinterpret_cast<const char*>(descriptor) + offset;
    // A text that runs to the end of the descriptor without its terminator ends there.
    const std::string_view text(start, strnlen(start, size - static_cast<size_t>(offset)));
    std::string out;
    if (!ReadHexText(text, out)) {
        const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return IsPrintable(c); });
        out = printable ? std::string(text) : std::string();
    }
    if (swap) {
        // Pairs are exchanged while the pair's first byte lies inside the text, so an odd last byte trades places
        // with the terminator and the text ends one byte earlier.
        out.push_back('\0');
        for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
        out.resize(std::strlen(out.c_str()));
    }
    const size_t first = out.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return "";
    return out.substr(first, out.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

BOOL StoreStorageIdentity(const BYTE* descriptor, size_t size, tagDISKINFO* info) {
    const auto text = [&](size_t at, bool swap) {
        return DecodeStorageText(descriptor, size, static_cast<int32_t>(ReadOffset(descriptor, size, at)), swap);
    };
    const std::string product = text(kProductOffsetAt, false);
    const std::string revision = text(kRevisionOffsetAt, false);
    const std::string serial = text(kSerialOffsetAt, true);
    if (LooksLikeSerial(serial) && info->m_szSerialNumber[0] == '\0') StoreField(info->m_szSerialNumber, serial);
    if (product.empty()) return FALSE;
    StoreField(info->m_szModel, product);
    StoreField(info->m_szFirmwareRev, revision);
    return TRUE;
}

BOOL StoreVxdIdentity(const BYTE* answer, size_t size, int drive, tagDISKINFO* info) {
    constexpr size_t kControllers = 4, kDrives = 8, kWords = kIdentifyWords * sizeof(WORD);
    if (drive < 0 || static_cast<size_t>(drive) >= kDrives || size < kControllers + kDrives + kDrives * kWords) {
        return FALSE;
    }
    if (answer[drive / 2] == 0 || answer[kControllers + drive] == 0) return FALSE;
    WORD words[kIdentifyWords];
    std::memcpy(words, answer + kControllers + kDrives + drive * kWords, sizeof words);
    StoreIdeIdentity(words, info);
    return TRUE;
}

BOOL TryDriveMethods(const DriveMethod* methods, size_t count, int drive, tagDISKINFO* info) {
    for (size_t i = 0; i < count; ++i) {
        if (methods[i](drive, info) && info->m_szSerialNumber[0] != '\0') return TRUE;
    }
    return FALSE;
}

}  // namespace pavlet
