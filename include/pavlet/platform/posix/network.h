#pragma once

// The basics of Windows sockets: start and end of the library, errors with their Windows numbers, the address records
// and byte-order calls (the system's own), host names and look-ups, the adapter table, and NetBIOS, which this system
// lacks. A socket is a file descriptor of this process.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pavlet/platform/posix/errors.h"
#include "pavlet/platform/posix/types.h"

using SOCKET = UINT_PTR;
inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
inline constexpr int SOCKET_ERROR = -1;

using SOCKADDR = sockaddr;
using SOCKADDR_IN = sockaddr_in;
using IN_ADDR = in_addr;
using HOSTENT = hostent;
using PSOCKADDR = sockaddr*;
using LPSOCKADDR = sockaddr*;
using PSOCKADDR_IN = sockaddr_in*;
using LPHOSTENT = hostent*;

// Socket errors, as Windows numbers them. WSAGetLastError gives these, never an errno.
inline constexpr int WSA_INVALID_HANDLE = 6;
inline constexpr int WSA_NOT_ENOUGH_MEMORY = 8;
inline constexpr int WSA_INVALID_PARAMETER = 87;
inline constexpr int WSA_OPERATION_ABORTED = 995;
inline constexpr int WSA_IO_INCOMPLETE = 996;
inline constexpr int WSA_IO_PENDING = 997;
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETOOMANYREFS = 10059;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAELOOP = 10062;
inline constexpr int WSAENAMETOOLONG = 10063;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAENOTEMPTY = 10066;
inline constexpr int WSAEPROCLIM = 10067;
inline constexpr int WSAEUSERS = 10068;
inline constexpr int WSAEDQUOT = 10069;
inline constexpr int WSAESTALE = 10070;
inline constexpr int WSAEREMOTE = 10071;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAEDISCON = 10101;
inline constexpr int WSAENOMORE = 10102;
inline constexpr int WSAECANCELLED = 10103;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

// Starts the library for the caller; each successful start needs its own WSACleanup. Grants the version asked for, up
// to 2.2, and fails with WSAVERNOTSUPPORTED below 1.0. Returns 0 or the error number (the last error is not set).
PAVLET_API int WSAStartup(WORD versionRequested, WSADATA* data);
// Ends one start. SOCKET_ERROR with WSANOTINITIALISED when there was none.
PAVLET_API int WSACleanup();

// The last error is the thread's own, shared with GetLastError as on Windows.
inline int WSAGetLastError() {
    return static_cast<int>(GetLastError());
}
inline void WSASetLastError(int error) {
    SetLastError(static_cast<DWORD>(error));
}

// Closes the socket; the sockets layer first ends what is still pending on it. SOCKET_ERROR with WSAENOTSOCK for a
// number that is no open descriptor.
PAVLET_API int closesocket(SOCKET socket);

namespace pavlet::posix {
PAVLET_API int GetHostName(char* name, int size);
PAVLET_API hostent* GetHostByName(const char* name);
}  // namespace pavlet::posix

// The machine's host name, terminated; SOCKET_ERROR with WSAEFAULT when it does not fit the size.
#define gethostname(name, size) ::pavlet::posix::GetHostName(name, size)

// The answer lives until the calling thread's next look-up. Null with WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY
// or WSANO_DATA on failure. A dotted address gives itself, and this machine's own name (or a null or empty one) gives
// the addresses of its running adapters, or 127.0.0.1 when none runs. Only IPv4 addresses are given.
#define gethostbyname(name) ::pavlet::posix::GetHostByName(name)

// inet_addr, inet_ntoa (whose text lives until the thread's next call), htons, htonl, ntohs and ntohl are the
// system's, which behave as the Windows ones do.

// The adapter table of the IP Helper service: IPv4 adapters with their addresses, loopback left out.

inline constexpr int MAX_ADAPTER_NAME_LENGTH = 256;
inline constexpr int MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
inline constexpr int MAX_ADAPTER_ADDRESS_LENGTH = 8;

inline constexpr UINT MIB_IF_TYPE_OTHER = 1;
inline constexpr UINT MIB_IF_TYPE_ETHERNET = 6;
inline constexpr UINT MIB_IF_TYPE_PPP = 23;
inline constexpr UINT MIB_IF_TYPE_LOOPBACK = 24;
inline constexpr UINT MIB_IF_TYPE_SLIP = 28;
inline constexpr UINT IF_TYPE_IEEE80211 = 71;

inline constexpr LONG ERROR_BUFFER_OVERFLOW = 111;
inline constexpr LONG ERROR_NO_DATA = 232;

struct IP_ADDRESS_STRING {
    char String[16];
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress;
    IP_MASK_STRING IpMask;
    DWORD Context;
};

struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    IP_ADDR_STRING* CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    BOOL HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    LONG_PTR LeaseObtained;
    LONG_PTR LeaseExpires;
};
using PIP_ADAPTER_INFO = IP_ADAPTER_INFO*;

// Writes the chained records, and the further address entries that they link to, into the buffer. With a buffer that
// is too small, ERROR_BUFFER_OVERFLOW and the size needed; ERROR_NO_DATA when the machine has no adapter; else
// ERROR_SUCCESS. An adapter without an address lists 0.0.0.0; names and descriptions are the interface's name.
PAVLET_API DWORD GetAdaptersInfo(IP_ADAPTER_INFO* adapters, ULONG* size);

// NetBIOS. The system has none, so every command fails with NRC_OPENERR.

inline constexpr int NCBNAMSZ = 16;
inline constexpr int MAX_LANA = 254;

inline constexpr UCHAR NCBRESET = 0x32;
inline constexpr UCHAR NCBASTAT = 0x33;
inline constexpr UCHAR NCBENUM = 0x37;

inline constexpr UCHAR NRC_GOODRET = 0x00;
inline constexpr UCHAR NRC_OPENERR = 0x3F;

struct NCB {
    UCHAR ncb_command;
    UCHAR ncb_retcode;
    UCHAR ncb_lsn;
    UCHAR ncb_num;
    UCHAR* ncb_buffer;
    WORD ncb_length;
    UCHAR ncb_callname[NCBNAMSZ];
    UCHAR ncb_name[NCBNAMSZ];
    UCHAR ncb_rto;
    UCHAR ncb_sto;
    void (*ncb_post)(NCB*);
    UCHAR ncb_lana_num;
    UCHAR ncb_cmd_cplt;
    UCHAR ncb_reserve[sizeof(void*) == 8 ? 18 : 10];
    HANDLE ncb_event;
};
using PNCB = NCB*;

struct LANA_ENUM {
    UCHAR length;
    UCHAR lana[MAX_LANA + 1];
};

struct ADAPTER_STATUS {
    UCHAR adapter_address[6];
    UCHAR rev_major;
    UCHAR reserved0;
    UCHAR adapter_type;
    UCHAR rev_minor;
    WORD duration;
    WORD frmr_recv;
    WORD frmr_xmit;
    WORD iframe_recv_err;
    WORD xmit_aborts;
    DWORD xmit_success;
    DWORD recv_success;
    WORD iframe_xmit_err;
    WORD recv_buff_unavail;
    WORD t1_timeouts;
    WORD ti_timeouts;
    DWORD reserved1;
    WORD free_ncbs;
    WORD max_cfg_ncbs;
    WORD max_ncbs;
    WORD xmit_buf_unavail;
    WORD max_dgram_size;
    WORD pending_sess;
    WORD max_cfg_sess;
    WORD max_sess;
    WORD max_sess_pkt_size;
    WORD name_count;
};

struct NAME_BUFFER {
    UCHAR name[NCBNAMSZ];
    UCHAR name_num;
    UCHAR name_flags;
};

// Sets the block's return code and completion code to NRC_OPENERR and returns it.
PAVLET_API UCHAR Netbios(NCB* block);
