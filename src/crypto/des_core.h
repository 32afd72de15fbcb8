#pragma once

// The DES core: key schedules and one pass of the cipher over a block held as two big-endian words.

#include <cstdint>

namespace pavlet::crypto {

// A schedule is sixteen rounds of two words each, in the layout that DesPass expects.
inline constexpr int kDesScheduleWords = 32;

// Builds the schedule of an 8-byte key; for decryption the rounds are stored in reverse order.
void DesBuildSchedule(const unsigned char key[8], bool decrypt, uint32_t schedule[kDesScheduleWords]);

// Initial permutation, sixteen rounds and final permutation over (left, right), in place.
void DesPass(uint32_t& left, uint32_t& right, const uint32_t schedule[kDesScheduleWords]);

}  // namespace pavlet::crypto
