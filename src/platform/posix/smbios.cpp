// The firmware's SMBIOS table as the kernel publishes it. Only a privileged user may read it.

#include <cstring>

#include "pavlet/platform/file_io.h"
#include "pavlet/platform/system_services.h"
#include "platform/posix/errors.h"

bool pavlet::ReadRawSmbiosTable(RawSmbiosTable& table) {
    const std::optional<std::string> entry = ReadWholeFile("/sys/firmware/dmi/tables/smbios_entry_point");
    const std::optional<std::string> data = ReadWholeFile("/sys/firmware/dmi/tables/DMI");
    if (!entry || !data || data->empty()) return false;
    // The 32-bit entry point ("_SM_") keeps the version at bytes 6 and 7, the 64-bit one ("_SM3_") at 7 and 8.
    if (entry->size() >= 8 && entry->compare(0, 4, "_SM_") == 0) {
        table.major = static_cast<BYTE>((*entry)[6]);
        table.minor = static_cast<BYTE>((*entry)[7]);
    } else if (entry->size() >= 9 && entry->compare(0, 5, "_SM3_") == 0) {
        table.major = static_cast<BYTE>((*entry)[7]);
        table.minor = static_cast<BYTE>((*entry)[8]);
    } else {
        return false;
    }
    table.data.assign(data->begin(), data->end());
    return true;
}
