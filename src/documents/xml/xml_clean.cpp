// Which characters of the memory code page convert cleanly into another encoding.

#include <map>
#include <memory>
#include <mutex>

#include "documents/xml/xml_writer.h"

namespace pavlet {

namespace {
constexpr int kLeads = 0xFE - 0x81 + 1, kTrails = 0xFE - 0x40 + 1;
}  // namespace

CleanCharacters::CleanCharacters(UINT codePage) : m_pairs(size_t(kLeads) * kTrails, false) {
    auto converts = [codePage](const char* bytes, int length) {
        WCHAR units[4];
        const int count = MultiByteToWideChar(codePage, 0, bytes, length, units, 4);
        return count == 1 && units[0] != u'?';
    };
    for (int byte = 0; byte < 256; ++byte) {
        const char single = static_cast<char>(byte);
        m_singles[byte] = byte < 0x80 || converts(&single, 1);
    }
    for (int lead = 0; lead < kLeads; ++lead)
        for (int trail = 0; trail < kTrails; ++trail) {
            const char pair[2] = {static_cast<char>(0x81 + lead), static_cast<char>(0x40 + trail)};
            m_pairs[size_t(lead) * kTrails + size_t(trail)] = trail + 0x40 != 0x7F && converts(pair, 2);
        }
}

size_t CleanCharacters::Step(const char* text, bool& clean) const {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        clean = true;
        return 1;
    }
    const auto trail = static_cast<unsigned char>(text[1]);
    if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
        clean = m_pairs[size_t(lead - 0x81) * kTrails + size_t(trail - 0x40)];
        return 2;
    }
    // A byte that begins no character here, or a lead byte whose trail is missing.
    clean = m_singles[lead] && !(lead >= 0x81 && lead <= 0xFE);
    return 1;
}

const CleanCharacters& CleanCharactersOf(UINT codePage) {
    static std::mutex lock;
    static std::map<UINT, std::unique_ptr<CleanCharacters>> tables;  // guarded by lock
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<CleanCharacters>& table = tables[codePage];
    if (!table) table = std::make_unique<CleanCharacters>(codePage);
    return *table;
}

}  // namespace pavlet
