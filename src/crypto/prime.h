#pragma once

// Random numbers and prime searches for key generation.

#include "pavlet/crypto/big_number.h"

namespace pavlet::crypto {

// Random bytes drawn from 1 to 255 (a zero is drawn again) from the strong generator; false when it has none.
bool RandomNonZeroBytes(unsigned char* bytes, UINT count);

// A random odd number of exactly `bits` bits whose second-highest bit is clear (bits at least 3).
bool RandomOddNumber(NN_DIGIT* a, UINT bits, UINT digits);

// Miller-Rabin with 15 rounds of random bases.
bool ProbablePrime(const NN_DIGIT* n, UINT digits);

// A strong prime of exactly `bits` bits, its two top bits set, with p - 1 prime to e; false (and a zero) when the size
// leaves no room for one or the generator fails.
bool GenerateStrongPrime(NN_DIGIT* p, UINT bits, const NN_DIGIT* e, UINT digits);

}  // namespace pavlet::crypto
