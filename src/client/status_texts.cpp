// The display texts of steps, peer states and error pairs, from the module's string table.

#include <cstring>
#include <string_view>

#include "client/internals.h"
#include "pavlet/foundation/resource_strings.h"
#include "pavlet/platform/encoding.h"

namespace {

constexpr UINT kEventTexts = 10090;
constexpr UINT kOtherEvent = 10151;
constexpr UINT kStateTexts = 10152;
constexpr UINT kOtherState = 10156;
constexpr UINT kUnknownSystemError = 10157;
constexpr UINT kErrorTexts = 10158;
constexpr UINT kOtherError = 10180;
constexpr ULONG kLastEvent = CVoraCliModel::VORA_OVLEVT_MESSAGES;
constexpr ULONG kLastError = VORA_ERR_TIMEOUT;

// Copies the whole characters that fit before the terminator: a double-byte character is never cut after its lead.
char* CopyBounded(char* buffer, ULONG size, const char* text) {
    if (!buffer || size < 1) return buffer;
    const std::string_view source = text ? text : "";
    size_t length = 0;
    while (length < source.size()) {
        const size_t next = length + pavlet::CharacterSize(source, length);
        if (next > size - 1) break;
        length = next;
    }
    std::memcpy(buffer, source.data(), length);
    buffer[length] = '\0';
    return buffer;
}

}  // namespace

char* CVoraPeer::GetVoraOvlEvtStr(ULONG event, char* buffer, ULONG size) {
    return CopyBounded(buffer, size, LoadResString(event <= kLastEvent ? kEventTexts + event : kOtherEvent));
}

const char* CVoraPeer::GetVoraPeerStateStr(enumSKEPPEERSTATE state) {
    return LoadResString(state <= VORA_PEERSTATE_CLOSED ? kStateTexts + state : kOtherState);
}

char* CVoraPeer::GetVoraErrorStr(enumSKEPERRKIND kind, ULONG code, char* buffer, ULONG size) {
    return FormatErrorStr(kind, code, buffer, size);
}

char* CVoraPeer::FormatErrorStr(enumSKEPERRKIND kind, ULONG code, char* buffer, ULONG size) {
    if (kind == VORA_ERRKIND_VORA) {
        return CopyBounded(buffer, size, LoadResString(code <= kLastError ? kErrorTexts + code : kOtherError));
    }
    if (kind != VORA_ERRKIND_SYSTEM) return CopyBounded(buffer, size, "");
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
    if (length == 0 || !text) return CopyBounded(buffer, size, LoadResString(kUnknownSystemError));
    CopyBounded(buffer, size, text);
    LocalFree(text);
    return buffer;
}
