// The clock, today's date, and local fields to times and back.

#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>

#include "foundation/time_internal.h"
#include "pavlet/foundation/date_time.h"

namespace pavlet {
namespace {

// A reading is the UTC instant shifted by (local time taken as standard time) - UTC. The shift changes only when
// daylight saving starts or ends, or when the process's zone changes, so it is worked out once for a window of a
// quarter of an hour and kept, tagged with the zone it was worked out in. A window that holds a change is never
// kept: each reading in it works the shift out anew.
constexpr LONGLONG kWindowSeconds = 900;

// The kept shift as one word, so that a reader never sees a shift with another window's or zone's tag: the
// window's number + 1 in the high 32 bits (0: nothing kept), the zone's generation in the next 12, and the shift in
// seconds, signed, in the low 20.
constexpr int kShiftBits = 20;
constexpr int kGenerationBits = 12;
constexpr LONGLONG kShiftLimit = LONGLONG{1} << (kShiftBits - 1);
std::atomic<ULONGLONG> g_zoneShift{0};

// The zone as the runtime holds it after its last _tzset, and a count of the changes seen in it. A shift worked
// out before a change carries an older generation, so it is never used after the change, not even when a thread
// that started before the change stores it late.
std::atomic<ULONGLONG> g_zoneFingerprint{0};
std::atomic<DWORD> g_zoneGeneration{0};

ULONGLONG Mix(ULONGLONG hash, ULONGLONG value) {
    return (hash ^ value) * 0x100000001B3ULL;
}

ULONGLONG ZoneFingerprint() {
    ULONGLONG hash = Mix(Mix(0xCBF29CE484222325ULL, static_cast<ULONGLONG>(_timezone)), _daylight != 0);
    for (int name = 0; name < 2; ++name) {
        const char* text = _tzname[name];
        for (int i = 0; text != nullptr && text[i] != '\0' && i < 64; ++i) hash = Mix(hash, BYTE(text[i]));
        hash = Mix(hash, 0x100);
    }
    return hash;
}

// The generation of the zone in force: a cheap look at the runtime's zone settings on every reading, so that a
// change of zone shows at the next one, as it does in the local-time conversions.
DWORD ZoneGeneration() {
    const ULONGLONG fingerprint = ZoneFingerprint();
    if (fingerprint != g_zoneFingerprint.load(std::memory_order_acquire)) {
        g_zoneGeneration.fetch_add(1, std::memory_order_acq_rel);
        g_zoneFingerprint.store(fingerprint, std::memory_order_release);
    }
    return g_zoneGeneration.load(std::memory_order_acquire) & ((1u << kGenerationBits) - 1);
}

// The local fields of the instant as standard time, minus the instant; false when the runtime cannot say.
bool ShiftAt(std::time_t instant, LONGLONG& shift) {
    std::tm fields{};
    if (!LocalFields(instant, fields)) return false;
    const std::time_t standard = MakeTime(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                                          fields.tm_min, fields.tm_sec);
    if (standard == -1) return false;
    shift = static_cast<LONGLONG>(standard) - static_cast<LONGLONG>(instant);
    return true;
}

LONGLONG FloorDivide(LONGLONG value, LONGLONG divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// The shift for the second, from the kept window when it holds the second and was worked out in the same zone.
bool ZoneShift(LONGLONG second, LONGLONG& shift) {
    const LONGLONG window = FloorDivide(second, kWindowSeconds);
    const ULONGLONG tag = static_cast<ULONGLONG>(window + 1) << 32 | ULONGLONG{ZoneGeneration()} << kShiftBits;
    const ULONGLONG kept = g_zoneShift.load(std::memory_order_relaxed);
    constexpr ULONGLONG kShiftMask = (ULONGLONG{1} << kShiftBits) - 1;
    if ((kept & ~kShiftMask) == tag) {
        const auto raw = static_cast<LONGLONG>(kept & kShiftMask);
        shift = raw >= kShiftLimit ? raw - 2 * kShiftLimit : raw;
        return true;
    }
    LONGLONG first = 0, last = 0;
    const LONGLONG start = window * kWindowSeconds;
    if (ShiftAt(static_cast<std::time_t>(start), first) &&
        ShiftAt(static_cast<std::time_t>(start + kWindowSeconds - 1), last) && first == last) {
        if (first > -kShiftLimit && first < kShiftLimit)
            g_zoneShift.store(tag | (static_cast<ULONGLONG>(first) & kShiftMask), std::memory_order_relaxed);
        shift = first;
        return true;
    }
    return ShiftAt(static_cast<std::time_t>(second), shift);
}

}  // namespace

}  // namespace pavlet

LONGLONG GetNowMillis() {
    using namespace std::chrono;
    const LONGLONG millis = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const LONGLONG second = pavlet::FloorDivide(millis, 1000);
    LONGLONG shift = 0;
    if (!pavlet::ZoneShift(second, shift)) return -1000 + (millis - second * 1000);
    return millis + shift * 1000;
}

std::time_t MakeTime(int year, int month, int day, int hour, int minute, int second) {
    // Fields that the runtime's int fields cannot hold name no time it could convert.
    if (year < INT_MIN + 1900 || month == INT_MIN) return -1;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = 0;
    // With no zone set, the runtime frees and copies its zone name on every conversion. It does that under a lock
    // of its own, which checkers of threads do not see; one lock here shows them that conversions never overlap.
    static std::mutex conversions;
    const std::lock_guard guard(conversions);
    return std::mktime(&fields);
}

std::time_t DateTimeIntsToTime(int date, int clock) {
    return MakeTime(date / 10000, date % 10000 / 100, date % 100, clock / 10000, clock % 10000 / 100, clock % 100);
}

int TimeToDateInt(std::time_t time) {
    std::tm fields{};
    if (!pavlet::LocalFields(time, fields)) return 19010101;
    return (fields.tm_year + 1900) * 10000 + (fields.tm_mon + 1) * 100 + fields.tm_mday;
}

void GetTodayParts(tagDATEPARTS* parts) {
    std::tm fields{};
    if (!pavlet::LocalFields(std::time(nullptr), fields)) {
        *parts = {1901, 1, 1};
        return;
    }
    parts->m_wYear = static_cast<WORD>(fields.tm_year + 1900);
    parts->m_nMonth = static_cast<BYTE>(fields.tm_mon + 1);
    parts->m_nDay = static_cast<BYTE>(fields.tm_mday);
}

int GetToday() {
    tagDATEPARTS parts;
    GetTodayParts(&parts);
    return parts.m_wYear * 10000 + parts.m_nMonth * 100 + parts.m_nDay;
}

void GetNowClockParts(tagCLOCKPARTS* parts) {
    std::tm fields{};
    *parts = {0, 0, 0};
    if (!pavlet::LocalFields(std::time(nullptr), fields)) return;
    parts->m_nHour = static_cast<BYTE>(fields.tm_hour);
    parts->m_nMinute = static_cast<BYTE>(fields.tm_min);
    parts->m_nSecond = static_cast<BYTE>(fields.tm_sec);
}

int GetNowClock() {
    tagCLOCKPARTS parts;
    GetNowClockParts(&parts);
    return parts.m_nHour * 10000 + parts.m_nMinute * 100 + parts.m_nSecond;
}
