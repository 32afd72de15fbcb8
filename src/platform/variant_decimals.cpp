// DECIMAL and currency texts. The 96-bit magnitude is kept as three 32-bit words, so that every target, 32-bit
// compilers included, does the same arithmetic.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pavlet/platform/variant_conversion.h"

namespace pavlet {
namespace {

constexpr int kMostScale = 28;

struct Magnitude {
    ULONG word[3] = {};  // least significant first

    bool IsZero() const { return word[0] == 0 && word[1] == 0 && word[2] == 0; }

    // False on overflow, leaving the value unspecified.
    bool MultiplyAdd(ULONG factor, ULONG addend) {
        ULONGLONG carry = addend;
        for (ULONG& part : word) {
            const ULONGLONG product = ULONGLONG{part} * factor + carry;
            part = static_cast<ULONG>(product);
            carry = product >> 32;
        }
        return carry == 0;
    }

    ULONG DivideBy(ULONG divisor) {
        ULONGLONG remainder = 0;
        for (int i = 2; i >= 0; --i) {
            const ULONGLONG current = remainder << 32 | word[i];
            word[i] = static_cast<ULONG>(current / divisor);
            remainder = current % divisor;
        }
        return static_cast<ULONG>(remainder);
    }
};

Magnitude MagnitudeOf(const DECIMAL& value) {
    Magnitude magnitude;
    magnitude.word[0] = value.Lo32;
    magnitude.word[1] = value.Mid32;
    magnitude.word[2] = value.Hi32;
    return magnitude;
}

}  // namespace

std::string DecimalText(const DECIMAL& value) {
    Magnitude magnitude = MagnitudeOf(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude.DivideBy(10)));
    } while (!magnitude.IsZero());
    const size_t scale = value.scale;
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    if (scale > 0) digits.insert(digits.size() - scale, 1, '.');
    if (value.sign & DECIMAL_NEG) digits.insert(0, 1, '-');
    return digits;
}

bool ParseDecimal(std::string_view text, DECIMAL* value) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    Magnitude magnitude;
    int scale = 0, digits = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        ++digits;
        Magnitude next = magnitude;
        if (scale < kMostScale && next.MultiplyAdd(10, static_cast<ULONG>(c - '0'))) {
            magnitude = next;
            if (point) ++scale;
        } else if (!point) {
            return false;  // an integral digit beyond 96 bits
        }
    }
    if (digits == 0) return false;
    int exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        char* end = nullptr;
        const std::string rest(text.substr(at + 1));
        const long read = std::strtol(rest.c_str(), &end, 10);
        if (end == rest.c_str() || read > 1000 || read < -1000) return false;
        exponent = static_cast<int>(read);
        at += 1 + static_cast<size_t>(end - rest.c_str());
    }
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at != text.size()) return false;
    scale -= exponent;
    while (scale < 0) {
        if (!magnitude.MultiplyAdd(10, 0)) return false;
        ++scale;
    }
    while (scale > kMostScale) {
        magnitude.DivideBy(10);
        --scale;
    }
    std::memset(value, 0, sizeof *value);
    value->scale = static_cast<BYTE>(scale);
    value->sign = negative && !magnitude.IsZero() ? DECIMAL_NEG : 0;
    value->Lo32 = magnitude.word[0];
    value->Mid32 = magnitude.word[1];
    value->Hi32 = magnitude.word[2];
    return true;
}

bool DecimalFromDouble(double number, DECIMAL* value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", number);
    return ParseDecimal(text, value);
}

std::string CurrencyText(LONGLONG tenThousandths) {
    // The magnitude as unsigned, so that the most negative amount has one too.
    const ULONGLONG magnitude =
        tenThousandths < 0 ? ULONGLONG{0} - static_cast<ULONGLONG>(tenThousandths) : tenThousandths;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%llu", magnitude);
    std::string text = digits;
    if (text.size() < 5) text.insert(0, 5 - text.size(), '0');
    text.insert(text.size() - 4, 1, '.');
    size_t zeros = 0;
    while (zeros < 4 && text[text.size() - 1 - zeros] == '0') ++zeros;
    text.erase(text.size() - (zeros == 4 ? 5 : zeros));
    if (tenThousandths < 0) text.insert(0, 1, '-');
    return text;
}

}  // namespace pavlet
