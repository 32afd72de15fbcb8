/*
 * Converts between UTF-8 and UTF-16, appending to the output without clearing it. Neither
 * direction stops at malformed input: DecodeUtf8 puts in kReplacement and returns false at the
 * end, while EncodeUtf8 replaces lone surrogates without reporting them. SequenceLength validates
 * one sequence, and AppendCodePoint turns its point into one or two units.
 */
#include "platform/posix/code_page_tables.h"

namespace pavlet::posix {
namespace {

constexpr bool IsContinuation(BYTE byte) {
    return (byte & 0xC0) == 0x80;
}

constexpr bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Above U+FFFF the point becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, which splits
// into 0xD83D and 0xDE00. The point must not exceed U+10FFFF.
void AppendCodePoint(char32_t point, std::u16string& wide) {
    if (point < 0x10000) {
        wide += static_cast<char16_t>(point);
    } else {
        point -= 0x10000;
        wide += static_cast<char16_t>(0xD800 + (point >> 10));
        wide += static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    }
}

// The length of the well-formed sequence at the offset, or 0; the smallest and largest second bytes keep out overlong
// forms, surrogates and points above U+10FFFF.
size_t SequenceLength(std::string_view text, size_t offset, char32_t& point) {
    const auto lead = static_cast<BYTE>(text[offset]);
    size_t length;
    BYTE low = 0x80, high = 0xBF;
    if (lead < 0x80) {
        point = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0F;
        // E0 followed by less than A0 would encode a point below U+0800, and ED followed by more
        // than 9F a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (offset + i >= text.size()) return 0;
        const auto byte = static_cast<BYTE>(text[offset + i]);
        if ((i == 1 && (byte < low || byte > high)) || !IsContinuation(byte)) return 0;
        // E2 82 AC grows from 0x2 through 0x82 to 0x20AC. If a later byte fails, point is left
        // half built, so it counts only with a non-zero length.
        point = point << 6 | (byte & 0x3F);
    }
    return length;
}

}  // namespace

bool DecodeUtf8(std::string_view text, std::u16string& wide) {
    bool valid = true;
    for (size_t i = 0; i < text.size();) {
        char32_t point;
        const size_t length = SequenceLength(text, i, point);
        if (length) {
            AppendCodePoint(point, wide);
            i += length;
            continue;
        }
        // One replacement for the lead byte and the continuation bytes that follow it.
        valid = false;
        wide += kReplacement;
        // Moves on by at least one byte, so the outer loop ends: E2 82 41 gives one replacement
        // and then an A.
        for (++i; i < text.size() && IsContinuation(static_cast<BYTE>(text[i])); ++i) {
        }
    }
    return valid;
}

void EncodeUtf8(std::u16string_view wide, std::string& text) {
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t point = wide[i];
        if (IsHighSurrogate(point) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
            // The ++i takes the low surrogate as well: D83D DE00 gives 0x10000 + 0xF400 + 0x200,
            // which is U+1F600.
            point = 0x10000 + ((point - 0xD800) << 10) + (wide[++i] - 0xDC00);
        } else if (IsHighSurrogate(point) || IsLowSurrogate(point)) {
            point = kReplacement;
        }
        // One, two and three bytes have room for 7, 11 and 16 bits, which sets the limits; U+20AC
        // takes three, E2 82 AC.
        if (point < 0x80) {
            text += static_cast<char>(point);
        } else if (point < 0x800) {
            text += {static_cast<char>(0xC0 | point >> 6), static_cast<char>(0x80 | (point & 0x3F))};
        } else if (point < 0x10000) {
            text += {static_cast<char>(0xE0 | point >> 12), static_cast<char>(0x80 | (point >> 6 & 0x3F)),
                     static_cast<char>(0x80 | (point & 0x3F))};
        } else {
            text += {static_cast<char>(0xF0 | point >> 18), static_cast<char>(0x80 | (point >> 12 & 0x3F)),
                     static_cast<char>(0x80 | (point >> 6 & 0x3F)), static_cast<char>(0x80 | (point & 0x3F))};
        }
    }
}

}  // namespace pavlet::posix
