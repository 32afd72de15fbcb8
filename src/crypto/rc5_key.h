#pragma once

// The key schedule that RC5 and RC6 share, over 32-bit words.

#include <cstdint>

#include "pavlet/platform/system.h"

namespace pavlet::crypto {

// The rounds as the constructors keep them: a negative count as 0, and one beyond kMaxRcRounds, whose table would
// take gigabytes or wrap round to nothing, refused with std::invalid_argument.
UINT CheckedRcRounds(int rounds);

// Fills table[0..size-1] from the key bytes, loaded little-endian; an empty key counts as one zero word.
void Rc5ExpandKey(const void* key, int length, uint32_t* table, UINT size);

}  // namespace pavlet::crypto
