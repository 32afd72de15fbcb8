/*
 * Converts between UTF-7 and UTF-16, appending to the output. Direct characters stand for
 * themselves; the rest travel in runs opened by '+', whose base64 digits pack 16-bit units end to
 * end. Since 6 does not divide 16, both directions carry the leftover in bits and its length in
 * count.
 */
#include "platform/posix/code_page_tables.h"

namespace pavlet::posix {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64, so both must keep the same order; -1 ends a run.
int Base64Value(char digit) {
    if (digit >= 'A' && digit <= 'Z') return digit - 'A';
    if (digit >= 'a' && digit <= 'z') return digit - 'a' + 26;
    if (digit >= '0' && digit <= '9') return digit - '0' + 52;
    if (digit == '+') return 62;
    if (digit == '/') return 63;
    return -1;
}

// The characters written as themselves: the directly encoded set, the optional direct set and white space.
bool IsDirect(char16_t unit) {
    if (unit >= 0x80 || unit == '+' || unit == '\\' || unit == '~') return false;
    return unit >= 0x20 || unit == '\t' || unit == '\r' || unit == '\n' || unit == 0;
}

}  // namespace

bool DecodeUtf7(std::string_view text, std::u16string& wide) {
    bool valid = true;
    for (size_t i = 0; i < text.size();) {
        const char byte = text[i++];
        if (static_cast<BYTE>(byte) >= 0x80) {
            valid = false;
            wide += kReplacement;
            continue;
        }
        if (byte != '+') {
            wide += static_cast<char16_t>(byte);
            continue;
        }
        if (i < text.size() && text[i] == '-') {
            wide += u'+';
            ++i;
            continue;
        }
        // A shifted run: 16 bits a unit, ended by any character outside the alphabet; a '-' there is absorbed.
        uint32_t bits = 0;
        int count = 0;
        for (int value; i < text.size() && (value = Base64Value(text[i])) >= 0; ++i) {
            bits = bits << 6 | static_cast<uint32_t>(value);
            count += 6;
            if (count >= 16) {
                count -= 16;
                // In "+AGE-" the digits 0, 6 and 4 make 388 in 18 bits; shifted down by 2 that is
                // 97, an 'a'.
                wide += static_cast<char16_t>(bits >> count);
                bits &= (1u << count) - 1;
            }
        }
        // Up to five zero bits are padding; a whole spare digit or a set bit makes the run
        // invalid.
        if (count >= 6 || bits != 0) valid = false;
        if (i < text.size() && text[i] == '-') ++i;
    }
    return valid;
}

void EncodeUtf7(std::u16string_view wide, std::string& text) {
    for (size_t i = 0; i < wide.size();) {
        if (IsDirect(wide[i])) {
            text += static_cast<char>(wide[i++]);
            continue;
        }
        if (wide[i] == u'+') {
            text += "+-";
            ++i;
            continue;
        }
        text += '+';
        uint32_t bits = 0;
        int count = 0;
        // A '+' inside a run is encoded along with it, since it is not direct.
        for (; i < wide.size() && !IsDirect(wide[i]); ++i) {
            // The leftover is 0, 2 or 4 bits long, so bits holds at most 20.
            bits = bits << 16 | wide[i];
            for (count += 16; count >= 6; count -= 6) text += kBase64[bits >> (count - 6) & 63];
            bits &= (1u << count) - 1;
        }
        // Pads the last digit with zero bits: U+00E9 leaves 9 in 4 bits, which becomes 36, the 'k'
        // of "+AOk-".
        if (count > 0) text += kBase64[bits << (6 - count) & 63];
        text += '-';  // always closed, though only a following base64 digit or '-' would need it
    }
}

}  // namespace pavlet::posix
