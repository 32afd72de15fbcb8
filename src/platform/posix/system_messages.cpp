// The texts of the system's error numbers, for the errors that sockets and files of this layer give.

#include <cstdlib>
#include <cstring>

#include "pavlet/platform/posix/errors.h"
#include "pavlet/platform/posix/network.h"

namespace {

struct Message {
    DWORD number;
    const char* text;
};

constexpr Message kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The file cannot be found."},
    {ERROR_PATH_NOT_FOUND, "The path cannot be found."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory is available for this command."},
    {ERROR_INVALID_PARAMETER, "A parameter is incorrect."},
    {995, "The I/O operation was aborted, because its thread ended or the application asked for it."},
    {WSAEINTR, "A blocking operation was interrupted."},
    {WSAEACCES, "The socket was accessed in a way its access permissions forbid."},
    {WSAEFAULT, "A pointer argument of the call is not valid."},
    {WSAEINVAL, "An invalid argument was supplied."},
    {WSAEMFILE, "Too many sockets are open."},
    {WSAEWOULDBLOCK, "A non-blocking socket operation could not be completed at once."},
    {WSAEINPROGRESS, "A blocking operation is already in progress."},
    {WSAEALREADY, "An operation is already in progress on this non-blocking socket."},
    {WSAENOTSOCK, "The operation was attempted on something that is not a socket."},
    {WSAEMSGSIZE, "The message was larger than the buffer for it."},
    {WSAEADDRINUSE, "The address is already in use."},
    {WSAEADDRNOTAVAIL, "The requested address is not valid in its context."},
    {WSAENETDOWN, "The network is down."},
    {WSAENETUNREACH, "The network cannot be reached."},
    {WSAENETRESET, "The connection was broken by keep-alive activity."},
    {WSAECONNABORTED, "The connection was aborted by the software of this machine."},
    {WSAECONNRESET, "The connection was closed by the remote host."},
    {WSAENOBUFS, "No buffer space was available for the operation."},
    {WSAEISCONN, "The socket is already connected."},
    {WSAENOTCONN, "The socket is not connected."},
    {WSAESHUTDOWN, "The socket was shut down for this direction."},
    {WSAETIMEDOUT, "The connection attempt timed out: the other side did not answer in time."},
    {WSAECONNREFUSED, "The connection was refused by the target machine."},
    {WSAEHOSTDOWN, "The destination host is down."},
    {WSAEHOSTUNREACH, "No route to the host is known."},
    {WSANOTINITIALISED, "The sockets library has not been started."},
    {WSAHOST_NOT_FOUND, "No such host is known."},
    {WSATRY_AGAIN, "The host name could not be resolved now; try again later."},
    {WSANO_RECOVERY, "The name service failed for good."},
    {WSANO_DATA, "The name is valid, but no data of the requested kind was found."},
};

const char* Find(DWORD number) {
    for (const Message& message : kMessages) {
        if (message.number == number) return message.text;
    }
    return nullptr;
}

}  // namespace

DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer, DWORD size, void*) {
    const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? Find(messageId) : nullptr;
    if (!text || !buffer) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const size_t length = std::strlen(text) + 2;
    char* out = buffer;
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        out = static_cast<char*>(std::malloc(length + 1));
        if (!out) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), 0;
        *reinterpret_cast<char**>(buffer) = out;
    } else if (size < length + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text, length - 2);
    std::memcpy(out + length - 2, "\r\n", 3);
    return static_cast<DWORD>(length);
}

void* LocalFree(void* memory) {
    std::free(memory);
    return nullptr;
}
