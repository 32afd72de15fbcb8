#pragma once

// Identities of the machine the host runs on: a physical disk's serial number, the processor's signature, the BIOS
// release date, and one text that joins the system UUID with the names and serial numbers of BIOS, system and
// baseboard. The library only reports these; it compares them with nothing. Each call fills a caller's buffer of the
// given size (first with "" when the size is above 0; the result is cut to fit and always terminated), keeps no
// state, and may run on any thread. The SMBIOS readers need COM initialised on that thread on Windows.

#include "pavlet/platform/system.h"

// The serial number of disk 0, 1, ...; FALSE with "" when no method can read it.
PAVLET_API BOOL ReadPhysicalDiskSerialNumber(LONG drive, char* buffer, DWORD size);
// The serial number of the first of disks 0-15 that has one.
PAVLET_API BOOL Read1stPhysicalDiskSerialNumber(char* buffer, DWORD size);

// The processor's signature as eight lower-case hexadecimal digits. The processor number is not used: the signature
// is that of the processor the call runs on.
PAVLET_API BOOL ReadCpuInfo(LONG processor, char* buffer, DWORD size);

// The BIOS release date as the firmware's SMBIOS table gives it.
PAVLET_API BOOL ReadBiosReleaseDate(char* buffer, DWORD size);

// "UUID;vendor;version;date;manufacturer;product;serial;board maker;board product;board serial;" from the SMBIOS
// table, "null" for a text the table lacks and "" for one holding "O.E.M.". Without a table the text is "" and the
// result still TRUE; FALSE only when reading failed on the way.
PAVLET_API BOOL ReadBiosInfo(char* buffer, DWORD size);
