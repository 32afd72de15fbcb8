// Drives the parsers of what firmware and drivers report: SMBIOS tables, storage descriptors and IDENTIFY data. The
// first byte picks the table's minor version; the rest is the table, the descriptor and the words at once.

#include <cstring>
#include <vector>

#include "host/disk_identity.h"
#include "host/smbios.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const BYTE minor = data[0];
    // An exact copy, so that a read beyond the input is a read beyond a heap block.
    std::vector<BYTE> bytes(data + 1, data + size);

    pavlet::CSMBiosTable table;
    if (table.Load(2, minor, bytes.data(), static_cast<DWORD>(bytes.size()))) {
        char text[2048];
        pavlet::FormatBiosInfo(table, text, sizeof text);
        pavlet::tagSMBCHASSISINFO chassis;
        pavlet::tagSMBPROCESSORINFO processor;
        pavlet::tagSMBOEMSTRINGS oem;
        table.GetChassisInfo(&chassis);
        table.GetProcessorInfo(&processor);
        table.GetOemStrings(&oem);
        table.EnumStructures([](void*, const pavlet::tagSMBSTRUCTINFO*) {}, nullptr);
    }

    pavlet::tagDISKINFO info{};
    pavlet::StoreStorageIdentity(bytes.data(), bytes.size(), &info);
    if (bytes.size() >= pavlet::kIdentifyWords * sizeof(WORD)) {
        WORD words[pavlet::kIdentifyWords];
        std::memcpy(words, bytes.data(), sizeof words);
        pavlet::StoreIdeIdentity(words, &info);
    }
    return 0;
}
