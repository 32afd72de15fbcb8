#include <iconv.h>

#include <algorithm>
#include <memory>

#include "platform/posix/code_page_tables.h"

namespace pavlet::posix {
namespace {

// The one UTF-16 unit that the system's converter makes of the bytes, or 0.
WCHAR ConvertOne(iconv_t converter, const char* bytes, size_t size) {
    char16_t unit[2] = {};
    char* in = const_cast<char*>(bytes);
    char* out = reinterpret_cast<char*>(unit);
    size_t outLeft = sizeof unit;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &size, &out, &outLeft) == static_cast<size_t>(-1) || size != 0) return 0;
    return outLeft == sizeof unit - 2 ? unit[0] : 0;
}

}  // namespace

ByteCodePage::ByteCodePage(const char* name) : m_decoded(0x10000, u'\0'), m_encoded(0x10000, u'\0') {
    const iconv_t converter = iconv_open("UTF-16LE", name);
    if (converter == reinterpret_cast<iconv_t>(-1)) return;
    const bool singleOnly = std::string_view(name) == "CP1252";
    for (unsigned byte = 1; byte < 0x100; ++byte) {
        const char single = static_cast<char>(byte);
        WCHAR wide = ConvertOne(converter, &single, 1);
        // The five bytes that 1252 leaves undefined stand for the control characters of the same number.
        if (!wide && singleOnly) wide = static_cast<WCHAR>(byte);
        m_lead[byte] = !wide && !singleOnly && byte >= 0x81 && byte <= 0xFE;
        m_decoded[byte] = wide;
    }
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        if (!m_lead[lead]) continue;
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            m_decoded[lead << 8 | trail] = ConvertOne(converter, pair, 2);
        }
    }
    iconv_close(converter);
    // Where two forms give one character, the first one found is written.
    for (unsigned form = 0xFFFF; form > 0; --form) {
        if (m_decoded[form] && (form < 0x100 || m_lead[form >> 8]))
            m_encoded[m_decoded[form]] = static_cast<WCHAR>(form);
    }
}

const ByteCodePage* ByteCodePage::Find(UINT codePage) {
    // Built on first use and kept for the life of the process.
    static const std::unique_ptr<ByteCodePage> k936(new ByteCodePage("CP936"));
    static const std::unique_ptr<ByteCodePage> k950(new ByteCodePage("CP950"));
    static const std::unique_ptr<ByteCodePage> k1252(new ByteCodePage("CP1252"));
    switch (codePage) {
        case 936:
            return k936.get();
        case 950:
            return k950.get();
        case 1252:
            return k1252.get();
        default:
            return nullptr;
    }
}

// Both write into room made beforehand, since no byte gives more than one unit and no unit more than two bytes.
bool ByteCodePage::Decode(std::string_view text, std::u16string& wide) const {
    const size_t start = wide.size();
    wide.resize(start + text.size());
    char16_t* out = wide.data() + start;
    bool valid = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<BYTE>(text[i]);
        if (byte < 0x80) {
            *out++ = byte;
            continue;
        }
        WCHAR unit = m_decoded[byte];
        if (m_lead[byte] && i + 1 < text.size()) {
            const auto trail = static_cast<BYTE>(text[i + 1]);
            unit = m_decoded[byte << 8 | trail];
            // A broken pair is one character, unless the terminator would be swallowed.
            if (trail != 0) ++i;
        }
        if (!unit) {
            valid = false;
            unit = u'?';
        }
        *out++ = unit;
    }
    wide.resize(static_cast<size_t>(out - wide.data()));
    return valid;
}

bool ByteCodePage::Encode(std::u16string_view wide, std::string_view defaultText, std::string& text) const {
    const size_t start = text.size();
    text.resize(start + wide.size() * std::max<size_t>(2, defaultText.size()));
    char* out = text.data() + start;
    bool complete = true;
    for (const WCHAR unit : wide) {
        const WCHAR form = unit < 0x80 ? unit : m_encoded[unit];
        if (unit && !form) {
            complete = false;
            out = std::copy(defaultText.begin(), defaultText.end(), out);
        } else if (form >= 0x100) {
            *out++ = static_cast<char>(form >> 8);
            *out++ = static_cast<char>(form & 0xFF);
        } else {
            *out++ = static_cast<char>(form);
        }
    }
    text.resize(static_cast<size_t>(out - text.data()));
    return complete;
}

}  // namespace pavlet::posix
