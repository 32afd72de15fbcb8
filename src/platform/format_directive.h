#pragma once

// One conversion of a format, as the formatter reads it.

#include <cstddef>

namespace pavlet {

enum class ArgumentSize { kChar, kShort, kInt, kLong32, kLong64, kPointer, kLongDouble, kWide, kNarrow };

struct FormatDirective {
    bool leftAlign = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zeroPad = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
    ArgumentSize size = ArgumentSize::kInt;
    char conversion = '\0';
};

}  // namespace pavlet
