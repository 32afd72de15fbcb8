#pragma once

// Who this machine is on the network: its IPv4 address, a MAC address unique enough to tell the machine apart (also
// behind a dial-up link), a machine id text, the adapter table of the IP Helper service, and host-name resolution.
// Any thread may call these. The functions that call socket functions expect the host to have called SocketStartup.

#include "pavlet/foundation/net_address.h"
#include "pavlet/platform/system.h"

// One address entry of an adapter record: dotted address and mask texts, chained to the next entry.
struct tagSDKIP_ADDR_STRING {
    tagSDKIP_ADDR_STRING* Next;
    char IpAddress[16];
    char IpMask[16];
    DWORD Context;
};

// One adapter record, laid out as the IP Helper service writes it, chained to the next record. The hardware address is
// the first 6 bytes of `Address`.
struct tagSDKIP_ADAPTER_INFO {
    tagSDKIP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[260];
    char Description[132];
    UINT AddressLength;
    BYTE Address[8];
    DWORD Index;
    UINT Type;  // 6 Ethernet, 23 PPP, 28 SLIP
    UINT DhcpEnabled;
    tagSDKIP_ADDR_STRING* CurrentIpAddress;
    tagSDKIP_ADDR_STRING IpAddressList;
    tagSDKIP_ADDR_STRING GatewayList;
    tagSDKIP_ADDR_STRING DhcpServer;
    BOOL HaveWins;
    tagSDKIP_ADDR_STRING PrimaryWinsServer;
    tagSDKIP_ADDR_STRING SecondaryWinsServer;
    LONG_PTR LeaseObtained;
    LONG_PTR LeaseExpires;
};

static_assert(sizeof(tagSDKIP_ADAPTER_INFO) == (sizeof(void*) == 4 ? 640 : 704), "the system's adapter record");

// Starts the sockets library at version 2.2 and checks that a TCP socket can be made: 0, else -1. Pairs with
// SocketCleanup, as WSAStartup does with WSACleanup.
PAVLET_API LONG SocketStartup();
// The result of WSACleanup: 0, or -1.
PAVLET_API LONG SocketCleanup();

// The IPv4 address (network byte order) of a dotted text, which needs no look-up; any other text is looked up when
// `resolve` is nonzero, giving the first address of the answer. INADDR_NONE when there is no address, and so for the
// text 255.255.255.255, which counts as a name.
PAVLET_API ULONG LookupHostIp(const char* host, int resolve);

// The first address of this machine's host name: 1, or 0 with the address all zero.
PAVLET_API int GetLocalMachineIp(tagIPV4* address);

// The record at the index of the machine's adapter table, or null past its end (every record is reachable, however
// many the system has) or when the table could not be loaded. The table is loaded once, and again when `refresh` is
// nonzero; a failed load stays failed until a refresh. A record lives until the next refresh, which its holder must
// keep from happening.
PAVLET_API tagSDKIP_ADAPTER_INFO* GetAdapterInfo(int refresh, LONG index);

// 1 when the dotted text is 127.0.0.1 or one of the first 10 addresses of an adapter, else 0 (also for text that is no
// address, and for 0.0.0.0).
PAVLET_API int IsLocalMachineIp(const char* address);

// The MAC of the first NetBIOS adapter: 1, or 0 with the MAC all zero. Systems without NetBIOS give 0.
PAVLET_API int GetLocalMachineMacNetbeui(tagMAC* mac);
// Always 1, with a MAC that is never all zero: the first Ethernet adapter's; else the first wireless one's; else
// FF F0 and the first public address of a PPP or SLIP link; else FF E0 and four random bytes. That last one reseeds
// the runtime's shared `rand`. Adapters without a hardware address are passed over.
PAVLET_API int GetLocalMachineUniMac(tagMAC* mac);
// Always 1: the MAC of the adapter that holds the address, unless that is a dial-up link or none holds it; then what
// GetLocalMachineUniMac gives.
PAVLET_API int GetLocalMachineUniMacWithIP(tagIPV4 address, tagMAC* mac);
// The NetBIOS MAC, else the first adapter's: 1 when the MAC is not all zero, else 0.
PAVLET_INTERNAL_API int GetLocalMachineMac(tagMAC* mac);

// FF, the byte, then the four bytes of the address; a null address counts as all zero.
PAVLET_API tagMAC IpFakeMac(const tagIPV4* address, BYTE kind);

// Always 1: the buffer holds "<host name>#<unique MAC as 12 hexadecimal digits>", bounded and terminated. A size below
// 1 leaves the buffer untouched.
PAVLET_API int GetMachineId(char* buffer, LONG size);
