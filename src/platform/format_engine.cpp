// The conversions of the library's printf dialect, written out so that both targets read the arguments alike.

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "pavlet/platform/encoding.h"
#include "platform/format_directive.h"
#include "platform/format_output.h"

namespace pavlet {
namespace {

// Widths and precisions beyond an int's range saturate, as the runtime's formatters treat them.
size_t ReadNumber(const char*& cursor) {
    size_t value = 0;
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor) {
        value = std::min<size_t>(value * 10 + static_cast<size_t>(*cursor - '0'), INT_MAX);
    }
    return value;
}

bool StartsWith(const char* cursor, const char* prefix) {
    return std::strncmp(cursor, prefix, std::strlen(prefix)) == 0;
}

ArgumentSize ReadSize(const char*& cursor) {
    struct Modifier {
        const char* text;
        ArgumentSize size;
    };
    // Longest first, so that "ll" is not read as "l".
    static constexpr Modifier kModifiers[] = {
        {"I64", ArgumentSize::kLong64},   {"I32", ArgumentSize::kLong32}, {"ll", ArgumentSize::kLong64},
        {"hh", ArgumentSize::kChar},      {"I", ArgumentSize::kPointer},  {"z", ArgumentSize::kPointer},
        {"t", ArgumentSize::kPointer},    {"j", ArgumentSize::kLong64},   {"q", ArgumentSize::kLong64},
        {"L", ArgumentSize::kLongDouble}, {"l", ArgumentSize::kLong32},   {"w", ArgumentSize::kWide},
        {"h", ArgumentSize::kShort},
    };
    for (const Modifier& modifier : kModifiers) {
        if (StartsWith(cursor, modifier.text)) {
            cursor += std::strlen(modifier.text);
            return modifier.size;
        }
    }
    return ArgumentSize::kInt;
}

void ReadDirective(const char*& cursor, FormatDirective& directive, va_list* arguments) {
    for (;; ++cursor) {
        if (*cursor == '-')
            directive.leftAlign = true;
        else if (*cursor == '+')
            directive.plus = true;
        else if (*cursor == ' ')
            directive.space = true;
        else if (*cursor == '#')
            directive.alternate = true;
        else if (*cursor == '0')
            directive.zeroPad = true;
        else
            break;
    }
    if (*cursor == '*') {
        ++cursor;
        const int width = va_arg(*arguments, int);
        if (width < 0) directive.leftAlign = true;
        directive.width = width < 0 ? 0u - static_cast<unsigned>(width) : static_cast<unsigned>(width);
    } else {
        directive.width = ReadNumber(cursor);
    }
    if (*cursor == '.') {
        ++cursor;
        directive.hasPrecision = true;
        if (*cursor == '*') {
            ++cursor;
            const int precision = va_arg(*arguments, int);
            directive.hasPrecision = precision >= 0;
            directive.precision = directive.hasPrecision ? static_cast<size_t>(precision) : 0;
        } else {
            directive.precision = ReadNumber(cursor);
        }
    }
    directive.size = ReadSize(cursor);
    directive.conversion = *cursor;
    if (*cursor) ++cursor;
}

void WritePadded(FormatOutput& output, const FormatDirective& directive, std::string_view text) {
    const size_t padding = directive.width > text.size() ? directive.width - text.size() : 0;
    if (!directive.leftAlign) output.Pad(' ', padding);
    output.Append(text);
    if (directive.leftAlign) output.Pad(' ', padding);
}

// Sign or prefix, zeros, digits, aligned in the width.
void WriteNumber(FormatOutput& output, const FormatDirective& directive, std::string_view prefix,
                 std::string_view digits) {
    size_t zeros =
        directive.hasPrecision && directive.precision > digits.size() ? directive.precision - digits.size() : 0;
    const size_t body = prefix.size() + zeros + digits.size();
    const size_t padding = directive.width > body ? directive.width - body : 0;
    const bool padWithZeros = directive.zeroPad && !directive.leftAlign && !directive.hasPrecision;
    if (padWithZeros) zeros += padding;
    if (!directive.leftAlign && !padWithZeros) output.Pad(' ', padding);
    output.Append(prefix);
    output.Pad('0', zeros);
    output.Append(digits);
    if (directive.leftAlign) output.Pad(' ', padding);
}

unsigned long long ReadUnsigned(ArgumentSize size, va_list* arguments) {
    switch (size) {
        case ArgumentSize::kChar:
            return static_cast<unsigned char>(va_arg(*arguments, unsigned));
        case ArgumentSize::kShort:
            return static_cast<unsigned short>(va_arg(*arguments, unsigned));
        case ArgumentSize::kLong64:
        case ArgumentSize::kLongDouble:
            return va_arg(*arguments, unsigned long long);
        case ArgumentSize::kPointer:
            return va_arg(*arguments, uintptr_t);
        default:
            return va_arg(*arguments, uint32_t);
    }
}

long long ReadSigned(ArgumentSize size, va_list* arguments) {
    switch (size) {
        case ArgumentSize::kChar:
            return static_cast<signed char>(va_arg(*arguments, int));
        case ArgumentSize::kShort:
            return static_cast<short>(va_arg(*arguments, int));
        case ArgumentSize::kLong64:
        case ArgumentSize::kLongDouble:
            return va_arg(*arguments, long long);
        case ArgumentSize::kPointer:
            return va_arg(*arguments, intptr_t);
        default:
            return va_arg(*arguments, int32_t);
    }
}

void WriteInteger(FormatOutput& output, const FormatDirective& directive, va_list* arguments) {
    const char conversion = directive.conversion;
    const bool isSigned = conversion == 'd' || conversion == 'i';
    unsigned long long magnitude;
    std::string prefix;
    if (isSigned) {
        const long long value = ReadSigned(directive.size, arguments);
        magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        if (value < 0)
            prefix = "-";
        else if (directive.plus)
            prefix = "+";
        else if (directive.space)
            prefix = " ";
    } else {
        magnitude = ReadUnsigned(directive.size, arguments);
    }
    const unsigned base = conversion == 'o' ? 8 : conversion == 'x' || conversion == 'X' ? 16 : 10;
    const char* digitSet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    size_t count = 0;
    for (unsigned long long rest = magnitude; rest; rest /= base)
        digits[sizeof digits - ++count] = digitSet[rest % base];
    if (magnitude == 0 && !(directive.hasPrecision && directive.precision == 0)) digits[sizeof digits - ++count] = '0';
    if (directive.alternate && base == 16 && magnitude) prefix = conversion == 'X' ? "0X" : "0x";
    if (directive.alternate && base == 8 && (count == 0 || digits[sizeof digits - count] != '0')) {
        digits[sizeof digits - ++count] = '0';
    }
    WriteNumber(output, directive, prefix, {digits + sizeof digits - count, count});
}

void WritePointer(FormatOutput& output, FormatDirective directive, va_list* arguments) {
    directive.conversion = 'X';
    directive.hasPrecision = true;
    directive.precision = 2 * sizeof(void*);
    directive.size = ArgumentSize::kPointer;
    directive.alternate = false;
    WriteInteger(output, directive, arguments);
}

bool IsWideText(const FormatDirective& directive) {
    if (directive.size == ArgumentSize::kWide || directive.size == ArgumentSize::kLong32) return true;
    return (directive.conversion == 'S' || directive.conversion == 'C') && directive.size != ArgumentSize::kShort;
}

// The text, read no further than the precision, without a lead byte that the precision parted from its trail byte.
std::string_view CutText(std::string_view text, const FormatDirective& directive) {
    if (!directive.hasPrecision || text.size() < directive.precision || text.empty()) return text;
    size_t end = 0;
    while (end < text.size() && !(end + 1 == text.size() && IsLeadByte(text[end]))) end += CharacterSize(text, end);
    return text.substr(0, end);
}

void WriteText(FormatOutput& output, const FormatDirective& directive, va_list* arguments) {
    if (IsWideText(directive)) {
        const auto* wide = va_arg(*arguments, const WCHAR*);
        if (!wide) return WritePadded(output, directive, CutText("(null)", directive));
        size_t length = 0;
        // A precision also bounds how far an unterminated text is read.
        while ((!directive.hasPrecision || length < directive.precision) && wide[length]) ++length;
        const std::string text = FromWide({wide, length});
        return WritePadded(output, directive, CutText(text, directive));
    }
    const char* text = va_arg(*arguments, const char*);
    if (!text) return WritePadded(output, directive, CutText("(null)", directive));
    size_t length = 0;
    while ((!directive.hasPrecision || length < directive.precision) && text[length]) ++length;
    WritePadded(output, directive, CutText({text, length}, directive));
}

void WriteCharacter(FormatOutput& output, const FormatDirective& directive, va_list* arguments) {
    const int value = va_arg(*arguments, int);
    if (IsWideText(directive)) {
        const WCHAR wide = static_cast<WCHAR>(value);
        return WritePadded(output, directive, wide ? FromWide({&wide, 1}) : std::string(1, '\0'));
    }
    const char narrow = static_cast<char>(value);
    WritePadded(output, directive, {&narrow, 1});
}

// A double is a binary fraction, so its decimal expansion ends within 1074 places after the point, and it has no
// more than 767 significant digits: past this many decimals every further one is a zero.
constexpr size_t kExactDecimals = 1100;

bool IsFixedOrExponent(char conversion) {
    return conversion == 'f' || conversion == 'F' || conversion == 'e' || conversion == 'E';
}

// Writes the text formatted with kExactDecimals, the zeros that the rest of the precision adds before any exponent,
// and the width's padding, without ever holding the whole result: its cost is bounded by the output.
void WriteLongFraction(FormatOutput& output, const FormatDirective& directive, const std::string& text, bool finite) {
    const size_t exponent = text.find_first_of("eE");
    const size_t digitsEnd = exponent == std::string::npos ? text.size() : exponent;
    const size_t zeros = finite ? directive.precision - kExactDecimals : 0;
    const size_t total = text.size() + zeros;
    const size_t padding = directive.width > total ? directive.width - total : 0;
    const std::string_view whole(text);
    if (directive.leftAlign) {
        output.Append(whole.substr(0, digitsEnd));
        output.Pad('0', zeros);
        output.Append(whole.substr(digitsEnd));
        output.Pad(' ', padding);
        return;
    }
    size_t sign = 0;
    if (directive.zeroPad && finite) {
        sign = !text.empty() && (text[0] == '-' || text[0] == '+' || text[0] == ' ') ? 1 : 0;
        output.Append(whole.substr(0, sign));
        output.Pad('0', padding);
    } else {
        output.Pad(' ', padding);
    }
    output.Append(whole.substr(sign, digitsEnd - sign));
    output.Pad('0', zeros);
    output.Append(whole.substr(digitsEnd));
}

void WriteFloat(FormatOutput& output, const FormatDirective& directive, va_list* arguments) {
    char pattern[16] = "%";
    char* next = pattern + 1;
    const std::pair<bool, char> flags[] = {{directive.leftAlign, '-'},
                                           {directive.plus, '+'},
                                           {directive.space, ' '},
                                           {directive.alternate, '#'},
                                           {directive.zeroPad, '0'}};
    for (const auto& [on, flag] : flags) {
        if (on) *next++ = flag;
    }
    std::strcpy(next, directive.size == ArgumentSize::kLongDouble ? "*.*L" : "*.*");
    next += std::strlen(next);
    *next++ = directive.conversion;
    *next = '\0';
    const int width = static_cast<int>(directive.width);
    const int precision = directive.hasPrecision ? static_cast<int>(directive.precision) : -1;
    std::string text;
    if (directive.size == ArgumentSize::kLongDouble) {
        const long double value = va_arg(*arguments, long double);
        text.resize(static_cast<size_t>(std::max(0, std::snprintf(nullptr, 0, pattern, width, precision, value))));
        std::snprintf(text.data(), text.size() + 1, pattern, width, precision, value);
    } else {
        const double value = va_arg(*arguments, double);
        if (directive.hasPrecision && directive.precision > kExactDecimals) {
            const bool longFraction = IsFixedOrExponent(directive.conversion);
            // Without "#" a "%g" drops its trailing zeros, so the shorter precision gives the same text.
            const bool plainGeneral =
                (directive.conversion == 'g' || directive.conversion == 'G') && !directive.alternate;
            if (longFraction || plainGeneral) {
                const int shownWidth = longFraction ? 0 : width;
                const int shown = static_cast<int>(kExactDecimals);
                text.resize(
                    static_cast<size_t>(std::max(0, std::snprintf(nullptr, 0, pattern, shownWidth, shown, value))));
                std::snprintf(text.data(), text.size() + 1, pattern, shownWidth, shown, value);
                if (plainGeneral) return output.Append(text);
                return WriteLongFraction(output, directive, text, std::isfinite(value));
            }
        }
        text.resize(static_cast<size_t>(std::max(0, std::snprintf(nullptr, 0, pattern, width, precision, value))));
        std::snprintf(text.data(), text.size() + 1, pattern, width, precision, value);
    }
    output.Append(text);
}

void WriteConversion(FormatOutput& output, const FormatDirective& directive, va_list* arguments) {
    switch (directive.conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            return WriteInteger(output, directive, arguments);
        case 'p':
            return WritePointer(output, directive, arguments);
        case 's':
        case 'S':
            return WriteText(output, directive, arguments);
        case 'c':
        case 'C':
            return WriteCharacter(output, directive, arguments);
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return WriteFloat(output, directive, arguments);
        case 'n':
            va_arg(*arguments, void*);
            return;  // nothing is stored: formats must not write to memory
        case '%':
            return output.Append("%");
        case '\0':
            return;
        default:
            return output.Append({&directive.conversion, 1});
    }
}

}  // namespace

void FormatTo(FormatOutput& output, const char* format, va_list arguments) {
    if (!format) return;
    va_list rest;
    va_copy(rest, arguments);
    for (const char* cursor = format; *cursor;) {
        const char* plain = std::strchr(cursor, '%');
        if (!plain) plain = cursor + std::strlen(cursor);
        output.Append({cursor, static_cast<size_t>(plain - cursor)});
        if (!*plain) break;
        cursor = plain + 1;
        FormatDirective directive;
        ReadDirective(cursor, directive, &rest);
        WriteConversion(output, directive, &rest);
    }
    va_end(rest);
}

}  // namespace pavlet
