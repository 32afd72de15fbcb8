/*
 * Answers host name queries in the form of the Windows socket calls. GetHostByName sends an empty
 * name or the machine's own to LocalAnswer, which lists adapter addresses, and any other name to
 * ResolvedAnswer, which asks the system's resolver. Both finish in Publish, which stores the
 * result per thread and returns a pointer into it. GetHostName and GetHostByName require sockets
 * to have been started.
 */
#include <net/if.h>
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/interfaces.h"
#include "platform/posix/network.h"

namespace pavlet::posix {
namespace {

// An answer of gethostbyname, which lives until the thread's next look-up.
struct HostAnswer {
    // The entry owns nothing: its pointers lead into the members below, which therefore have to
    // change together with it.
    hostent entry{};
    std::string name;
    std::vector<in_addr> addresses;
    std::vector<char*> addressList;
    char* noAliases[1] = {nullptr};
};

// One answer per thread, so a look-up on one thread does not overwrite what another is still
// reading.
thread_local HostAnswer t_answer;

hostent* Publish(std::string name, std::vector<in_addr> addresses) {
    HostAnswer& answer = t_answer;
    answer.name = std::move(name);
    answer.addresses = std::move(addresses);
    answer.addressList.clear();
    // Pointers are taken only once the addresses have reached their final place, since growing the
    // vector afterwards could move them. Two addresses give a list of three entries, the last one
    // null.
    for (in_addr& address : answer.addresses) answer.addressList.push_back(reinterpret_cast<char*>(&address));
    answer.addressList.push_back(nullptr);
    answer.entry.h_name = answer.name.data();
    answer.entry.h_aliases = answer.noAliases;
    answer.entry.h_addrtype = AF_INET;
    answer.entry.h_length = sizeof(in_addr);
    answer.entry.h_addr_list = answer.addressList.data();
    return &answer.entry;
}

std::string OwnName() {
    char name[256] = {};
    // Offering one byte less than the zeroed buffer keeps the name terminated even if the system
    // cuts it.
    if ((::gethostname)(name, sizeof name - 1) != 0) return {};
    return name;
}

// This machine answers for itself with the addresses of its running adapters, as Windows does.
hostent* LocalAnswer(std::string name) {
    std::vector<in_addr> addresses;
    for (const InterfaceAddress& item : ReadInterfaceAddresses()) {
        if ((item.flags & IFF_UP) && !(item.flags & IFF_LOOPBACK)) addresses.push_back(item.address);
    }
    if (addresses.empty()) addresses.push_back(in_addr{htonl(INADDR_LOOPBACK)});
    return Publish(std::move(name), std::move(addresses));
}

int LookupError(int code) {
    switch (code) {
        case EAI_NONAME:
            return WSAHOST_NOT_FOUND;
        case EAI_AGAIN:
            return WSATRY_AGAIN;
        case EAI_NODATA:
        case EAI_ADDRFAMILY:
            return WSANO_DATA;
        case EAI_MEMORY:
            return WSA_NOT_ENOUGH_MEMORY;
        case EAI_SYSTEM:
            // For EAI_SYSTEM the real reason is in errno, so this has to run before another call
            // changes it.
            return SocketErrorFromErrno(errno);
        default:
            return WSANO_RECOVERY;
    }
}

hostent* ResolvedAnswer(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing each address once for every type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (const int code = getaddrinfo(name, nullptr, &hints, &list); code != 0) {
        WSASetLastError(LookupError(code));
        return nullptr;
    }
    // Frees the list on both returns below.
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(list, freeaddrinfo);
    std::vector<in_addr> addresses;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        // The cast holds because the hints ask for AF_INET alone.
        const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        bool seen = false;
        // Repeated addresses are dropped and the first occurrence keeps its place, so the
        // resolver's order of preference survives.
        for (const in_addr& known : addresses) seen = seen || known.s_addr == address.s_addr;
        if (!seen) addresses.push_back(address);
    }
    if (addresses.empty()) {
        WSASetLastError(WSANO_DATA);
        return nullptr;
    }
    // The name is copied into a string before `owner` frees the list it may point into.
    return Publish(list->ai_canonname ? list->ai_canonname : name, std::move(addresses));
}

}  // namespace

int GetHostName(char* name, int size) {
    if (!SocketsStarted()) return FailSocket(WSANOTINITIALISED);
    const std::string own = OwnName();
    // The terminator needs room too: a name of 4 characters fits a size of 5, while 4 is refused
    // and nothing is written.
    if (!name || size <= 0 || own.size() >= static_cast<size_t>(size)) return FailSocket(WSAEFAULT);
    std::memcpy(name, own.c_str(), own.size() + 1);
    return 0;
}

hostent* GetHostByName(const char* name) {
    if (!SocketsStarted()) {
        WSASetLastError(WSANOTINITIALISED);
        return nullptr;
    }
    const std::string own = OwnName();
    // Case is ignored in comparing with the own name. If that name could not be read, it is empty
    // and matches nothing, so a given name goes to the resolver.
    if (!name || !*name || (!own.empty() && strcasecmp(name, own.c_str()) == 0)) return LocalAnswer(own);
    return ResolvedAnswer(name);
}

}  // namespace pavlet::posix
