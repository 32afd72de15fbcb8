#pragma once

// Bounded formatting. Every output is a (buffer, size) pair whose size counts the terminating zero: nothing is written
// at or beyond buffer + size, and the output is terminated unless the size is below 1. The format dialect is the
// library's own (see pavlet/platform/format.h): "%lu" takes 32 bits and "%I64d" 64 on every target. Stateless; any
// thread may call these.

#include "pavlet/platform/system.h"

// Returns the characters written: the whole length, or size - 1 when the text was cut; 0 when size < 1.
PAVLET_API int SafeSprintf(char* buffer, int size, const char* format, ...);

// Formats after the text already in the buffer and returns the characters appended (cut as for SafeSprintf). A buffer
// that is already full is left as it is, with 0.
PAVLET_API int SafeAppendSprintf(char* buffer, int size, const char* format, ...);

// Decimal texts of integers; each returns the buffer. With the plus flag set, a value that is not negative gets a
// leading "+" and a negative one keeps its single "-".
PAVLET_API char* NumberToText(int value, char* buffer, int size);
PAVLET_API char* NumberToText(unsigned char value, char* buffer, int size);
PAVLET_API char* NumberToText(unsigned short value, char* buffer, int size);
PAVLET_API char* NumberToText(unsigned int value, char* buffer, int size);
PAVLET_API char* NumberToText(unsigned long value, char* buffer, int size);
PAVLET_API char* NumberToText(signed char value, char* buffer, int size, BOOL plusSign);
PAVLET_API char* NumberToText(short value, char* buffer, int size, BOOL plusSign);
PAVLET_API char* NumberToText(int value, char* buffer, int size, BOOL plusSign);
PAVLET_API char* NumberToText(long value, char* buffer, int size, BOOL plusSign);

// Fixed-point texts with that many decimals (a negative count counts as 0), as "%.2f" would give for 2.
PAVLET_API char* NumberToText(double value, int decimals, char* buffer, int size, BOOL plusSign);
PAVLET_API char* NumberToText(float value, int decimals, char* buffer, int size, BOOL plusSign);

// The value scaled by 10 to the power of the decimals and rounded half away from zero. A result beyond the 32-bit
// range is held at its limit.
PAVLET_API int RoundToInt(float value, int decimals);
