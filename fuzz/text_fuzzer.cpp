// Drives the text, conversion, code-page, date and URL functions with hostile texts and output sizes. Every output
// is a heap block of exactly its stated size, so that a write past it is caught.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pavlet/foundation/code_page.h"
#include "pavlet/foundation/date_time.h"
#include "pavlet/foundation/net_address.h"
#include "pavlet/foundation/text_convert.h"
#include "pavlet/foundation/text_edit.h"
#include "pavlet/foundation/text_encoding.h"
#include "pavlet/foundation/text_format.h"
#include "pavlet/foundation/text_split.h"
#include "pavlet/foundation/url.h"

namespace {

// A buffer of exactly `size` bytes holding the text, cut to fit.
std::vector<char> Holding(const std::string& text, size_t size) {
    // The zero fill terminates the text, as at most size - 1 bytes are copied: "abcdef" in 4 bytes
    // becomes "abc". Size 0 skips the copy, where size - 1 would wrap.
    std::vector<char> buffer(size, '\0');
    if (size > 0) std::memcpy(buffer.data(), text.data(), std::min(text.size(), size - 1));
    return buffer;
}

// The functions that edit in place each get a freshly filled buffer, so none starts from what the
// one before left.
void Editing(const std::string& text, const std::string& other, int size) {
    std::vector<char> buffer = Holding(text, static_cast<size_t>(size));
    // The whole text is the replacement, so even a short match can make the result outgrow the
    // buffer.
    StrReplaceInPlace(buffer.data(), size, other.c_str(), text.c_str());
    buffer = Holding(text, static_cast<size_t>(size));
    StrLfToCrLf(buffer.data(), size);
    buffer = Holding(text, static_cast<size_t>(size));
    MakeSlashDirPath(buffer.data(), size);
    // The result is a block that the caller must free.
    free(StrReplaceDup(text.c_str(), other.c_str(), "xy"));
    WildcardMatch(text.c_str(), other.c_str());
    StrFindN(text.c_str(), size, other.c_str());
    StrFindLast(text.c_str(), other.c_str());
    CountString(text.c_str(), other.c_str());
    // StrMid and StrRight are told no output size, so the block has room for the whole text and
    // its terminator.
    std::vector<char> out(text.size() + 1);
    // The numbers run from -1 to 5 and from -1 to 3, so negative arguments occur: size 35 gives -1
    // for both, size 64 gives 0 and 3.
    StrMid(text.c_str(), size % 7 - 1, size % 5 - 1, out.data());
    StrRight(text.c_str(), size % 9 - 1, out.data());
    std::vector<char> copy(text.c_str(), text.c_str() + text.size() + 1);
    StrTrimLeadingZeros(copy.data());
}

// The splitters take writable text, so the copy is refilled before each one. `parts` and `more`
// have 8 entries, and no count passed below may exceed that.
void Splitting(const std::string& text, const std::string& other, int size) {
    char* parts[8];
    char* more[8];
    std::vector<char> copy(text.c_str(), text.c_str() + text.size() + 1);
    SplitByChar(copy.data(), other.empty() ? ',' : other[0], size & 1, parts, 8);
    copy.assign(text.c_str(), text.c_str() + text.size() + 1);
    SplitByString(copy.data(), other.c_str(), size & 1, parts, 8);
    copy.assign(text.c_str(), text.c_str() + text.size() + 1);
    // The count is 1 to 8: size 7 asks for all 8 entries, size 8 for one.
    SplitIntoN(copy.data(), other.c_str(), size % 8 + 1, parts);
    copy.assign(text.c_str(), text.c_str() + text.size() + 1);
    SplitKeyValues(copy.data(), 8, parts, more, ";", other.c_str());
    copy.assign(text.c_str(), text.c_str() + text.size() + 1);
    // Here the count is 0 to 8, so a request for no blocks is covered too.
    SplitHeadedBlocks(copy.data(), size % 9, parts, more);
    std::vector<char> out(static_cast<size_t>(size) + 1);
    GetFieldByString(text.c_str(), out.data(), size + 1, size % 4, other.c_str());
    GetValueByKey(text.c_str(), out.data(), size + 1, other.c_str(), ';', '=');
}

void Converting(const std::string& text, int size) {
    std::vector<char> out(static_cast<size_t>(size));
    char* buffer = out.data();
    ParseInt(text.c_str());
    ParseColor(text.c_str());
    ParseBinary16(text.c_str());
    ParseHotKey(text.c_str());
    // The shift binds before the OR, so the size lands in the bits from 16 up: size 3 adds 0x30000
    // to the parsed key.
    HotKeyToText(ParseHotKey(text.c_str()) | static_cast<DWORD>(size) << 16, buffer, size);
    ParseRect(text.c_str());
    std::vector<BYTE> bytes(static_cast<size_t>(size) + 1);
    HexToBytes(text.c_str(), bytes.data(), size);
    BytesToHex(reinterpret_cast<const BYTE*>(text.data()), static_cast<int>(text.size()), buffer, size);
    Base64Encode(text.data(), static_cast<int>(text.size()), buffer, size);
    Base64Decode(text.c_str(), buffer, size);
    UrlEncode(text.c_str(), buffer, size);
    UrlDecode(text.c_str(), buffer, size);
    std::vector<char> copy(text.c_str(), text.c_str() + text.size() + 1);
    UrlDecodeInPlace(copy.data());
    copy.assign(text.c_str(), text.c_str() + text.size() + 1);
    UnescapeUnicode(copy.data());
    // The second argument runs from -5 to 34: size 40 gives -5, size 39 gives 34.
    NumberToText(static_cast<double>(size) / 3, size % 40 - 5, buffer, size, size & 1);
    // The text is an argument and never the format, so percent signs in it are not read as
    // conversions.
    SafeSprintf(buffer, size, "%s|%d", text.c_str(), size);
}

void CodePages(const std::string& text, int size) {
    std::vector<char> out(static_cast<size_t>(size));
    Utf8ToCodePage(text.c_str(), 936, out.data(), size);
    CodePageToUtf8(text.c_str(), 950, out.data(), size);
    ConvertCodePage(text.c_str(), 936, out.data(), size, 950);
    // This converter gets -1 for the length and the next one the real length, so both ways of
    // passing it are run.
    GbToBig5(text.c_str(), -1, out.data(), size);
    Big5ToGb(text.data(), static_cast<int>(text.size()), out.data(), size);
    std::vector<char> copy = Holding(text, static_cast<size_t>(size));
    // Input and output share one block here, so the text is first cut to the size passed.
    ConvertGbBig5InPlace(copy.data(), size, 950, 936, size & 1);
}

void Dates(const std::string& text, int size) {
    std::vector<char> out(static_cast<size_t>(size));
    // Starts at 0 because the arithmetic below uses it even when neither parser stores a value.
    int value = 0;
    ParseDateInt(text.c_str());
    ParseClockInt(text.c_str());
    ParseClockText(text.c_str(), &value);
    ParseCompileDate(text.c_str(), &value);
    DateAddDays(value, ParseInt(text.c_str()));
    DateSubDays(ParseInt(text.c_str()), value);
    DateDiffDays(value, ParseInt(text.c_str()));
    ParseDateTime(text.c_str());
    // The result is formatted without a check, so TimeToText also gets whatever the parser returns
    // for a text that is no date.
    const std::time_t time = ParseHttpDate(text.c_str());
    TimeToText(time, out.data(), size);
    // Widened before the multiplication, since an int times 997 can exceed the range of int.
    MillisToText(static_cast<LONGLONG>(value) * 997, out.data(), size);
    BuildStampText(text.c_str(), text.c_str(), out.data(), size);
}

void Urls(const std::string& text, int size) {
    // SplitUrl is given no sizes, so these arrays must keep the dimensions of the URL constants.
    char scheme[kUrlSchemeSize], host[kUrlHostSize], user[kUrlUserSize], password[kUrlUserSize];
    std::vector<char> directory(kUrlPartSize), path(kUrlPartSize), file(kUrlPartSize), fragment(kUrlPartSize);
    WORD port;
    DWORD hasUser;
    SplitUrl(text.c_str(), scheme, host, &port, directory.data(), path.data(), file.data(), fragment.data(), &hasUser,
             user, password);
    GetUrlScheme(text.c_str(), scheme);
    IsUrl(text.c_str());
    std::vector<char> out(static_cast<size_t>(size));
    // A dotted address takes up to 16 bytes with its terminator, so the sizes from 1 to 64 cover
    // outputs both too small and large enough.
    IPv4ToText(ParseIPv4(text.c_str()), out.data(), size);
    MacToText(ParseMac(text.c_str()), out.data(), size);
}

}  // namespace

// The first byte picks the output size (1-64); the text runs to the first zero byte, and what follows it is a
// second text (a search text, separator or key).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Never 0: a first byte of 130 gives 3, and 63 gives the largest size, 64.
    const int outputSize = data[0] % 64 + 1;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t zero = input.find('\0');
    // Without a zero byte the position is npos and the whole input becomes the text.
    const std::string text = input.substr(0, zero);
    // At most 8 bytes, ending early at another zero byte: "a,b", zero, ";", zero, "x" gives the
    // text "a,b" and the second text ";". A zero at the very end leaves it empty, as substr
    // accepts a start equal to the length.
    const std::string other = zero == std::string::npos ? std::string() : input.substr(zero + 1, 8).c_str();
    Editing(text, other, outputSize);
    Splitting(text, other, outputSize);
    Converting(text, outputSize);
    CodePages(text, outputSize);
    Dates(text, outputSize);
    Urls(text, outputSize);
    return 0;
}
