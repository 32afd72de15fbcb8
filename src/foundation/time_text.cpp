// Times, dates and clocks as texts.

#include "foundation/text_internal.h"
#include "foundation/time_internal.h"
#include "pavlet/foundation/date_time.h"
#include "pavlet/foundation/text_format.h"

namespace {

// The local fields of a time, or those of 1901-01-01 00:00:00 when the runtime cannot convert it.
std::tm FieldsOrFallback(std::time_t time) {
    std::tm fields{};
    if (pavlet::LocalFields(time, fields)) return fields;
    fields = std::tm{};
    fields.tm_year = 1;
    fields.tm_mday = 1;
    return fields;
}

// The seconds of a millisecond time with its remainder, as 64-bit division gives them.
std::time_t Seconds(LONGLONG millis) {
    return static_cast<std::time_t>(millis / 1000);
}

int Remainder(LONGLONG millis) {
    return static_cast<int>(millis % 1000);
}

}  // namespace

char* TimeToText(std::time_t time, char* buffer, int size) {
    const std::tm f = FieldsOrFallback(time);
    SafeSprintf(buffer, size, "%04d-%02d-%02d %02d:%02d:%02d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour,
                f.tm_min, f.tm_sec);
    return buffer;
}

char* TimeToClockText(std::time_t time, char* buffer, int size) {
    const std::tm f = FieldsOrFallback(time);
    SafeSprintf(buffer, size, "%02d:%02d:%02d", f.tm_hour, f.tm_min, f.tm_sec);
    return buffer;
}

char* MillisToText(LONGLONG millis, char* buffer, int size) {
    std::tm f{};
    if (!pavlet::LocalFields(Seconds(millis), f)) return pavlet::CopyBounded(buffer, size, "00:00:00.000");
    SafeSprintf(buffer, size, "%04d-%02d-%02d/%02d:%02d:%02d.%03d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday,
                f.tm_hour, f.tm_min, f.tm_sec, Remainder(millis));
    return buffer;
}

char* MillisToClockText(LONGLONG millis, char* buffer, int size) {
    std::tm f{};
    if (!pavlet::LocalFields(Seconds(millis), f)) return pavlet::CopyBounded(buffer, size, "00:00:00.000");
    SafeSprintf(buffer, size, "%02d:%02d:%02d.%03d", f.tm_hour, f.tm_min, f.tm_sec, Remainder(millis));
    return buffer;
}

char* DateIntToText(int date, char* buffer, int size) {
    SafeSprintf(buffer, size, "%04d-%02d-%02d", date / 10000, date % 10000 / 100, date % 100);
    return buffer;
}

char* ClockIntToText(int clock, char* buffer, int size) {
    SafeSprintf(buffer, size, "%02d:%02d:%02d", clock / 10000, clock % 10000 / 100, clock % 100);
    return buffer;
}

char* BuildStampText(const char* dateText, const char* timeText, char* buffer, int size) {
    SafeSprintf(buffer, size, "%u", static_cast<unsigned>(BuildStamp(dateText, timeText)));
    return buffer;
}
