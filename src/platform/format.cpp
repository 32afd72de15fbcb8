#include "pavlet/platform/format.h"

#include <climits>
#include <cstdint>
#include <cstdio>

#include "platform/format_directive.h"
#include "platform/format_output.h"

namespace pavlet {

size_t FormatInto(char* buffer, size_t size, const char* format, va_list arguments) {
    FormatOutput output(size ? buffer : nullptr, buffer ? size : 0);
    FormatTo(output, format, arguments);
    return output.Finish();
}

std::string FormatV(const char* format, va_list arguments) {
    std::string text;
    FormatOutput output(&text);
    FormatTo(output, format, arguments);
    return text;
}

std::string Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatV(format, arguments);
    va_end(arguments);
    return text;
}

}  // namespace pavlet
