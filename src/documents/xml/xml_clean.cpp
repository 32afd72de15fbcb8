// Which characters of the memory code page convert cleanly into another encoding.

#include <map>
#include <memory>
#include <mutex>

#include "documents/xml/xml_writer.h"

namespace pavlet {

namespace {
constexpr int kLeads = 0xFE - 0x81 + 1, kTrails = 0xFE - 0x40 + 1;

struct ByteRange {
    int first, last;
};

// The lead bytes of the double-byte code pages. The ANSI code page stands for 936, as it does for the library's
// texts on every target; single-byte code pages and UTF-8 have none.
std::vector<ByteRange> LeadBytesOf(UINT codePage) {
    switch (codePage) {
        case 0:  // the ANSI, OEM and thread code pages
        case 1:
        case 3:
        case 936:
        case 949:
        case 950:
            return {{0x81, 0xFE}};
        case 932:
            return {{0x81, 0x9F}, {0xE0, 0xFC}};
        default:
            return {};
    }
}
}  // namespace

CleanCharacters::CleanCharacters(UINT codePage) : m_pairs(size_t(kLeads) * kTrails, false) {
    auto converts = [codePage](const char* bytes, int length) {
        WCHAR units[4];
        const int count = MultiByteToWideChar(codePage, 0, bytes, length, units, 4);
        return count == 1 && units[0] != u'?';
    };
    for (const ByteRange& range : LeadBytesOf(codePage))
        for (int lead = range.first; lead <= range.last; ++lead) m_leads[lead] = true;
    for (int byte = 0; byte < 256; ++byte) {
        const char single = static_cast<char>(byte);
        m_singles[byte] = byte < 0x80 || (!m_leads[byte] && converts(&single, 1));
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        if (!m_leads[lead]) continue;
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            m_pairs[size_t(lead - 0x81) * kTrails + size_t(trail - 0x40)] = trail != 0x7F && converts(pair, 2);
        }
    }
}

size_t CleanCharacters::Step(const char* text, bool& clean) const {
    const auto lead = static_cast<unsigned char>(text[0]);
    const auto trail = static_cast<unsigned char>(text[1]);
    if (m_leads[lead] && trail >= 0x40 && trail <= 0xFE) {
        clean = m_pairs[size_t(lead - 0x81) * kTrails + size_t(trail - 0x40)];
        return 2;
    }
    // A single byte, or a lead byte whose trail is missing.
    clean = m_singles[lead];
    return 1;
}

const CleanCharacters* CleanCharactersOf(UINT codePage) {
    if (LeadBytesOf(codePage).empty()) return nullptr;
    static std::mutex lock;
    static std::map<UINT, std::unique_ptr<CleanCharacters>> tables;  // guarded by lock
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<CleanCharacters>& table = tables[codePage];
    if (!table) table = std::make_unique<CleanCharacters>(codePage);
    return table.get();
}

}  // namespace pavlet
