#pragma once

// The parts of the DES family that sit above the core: the triple schedules, the multi-block functions, the
// pass-phrase derivation and the process-wide pass phrases.

#include <cstdint>
#include <string>

namespace pavlet::crypto {

// Builds the three schedules for a key of 8, 16 or 24 bytes. With 8 bytes only the first is built and the second and
// third are cleared, for mode 1 runs all three.
void DesFamilySchedules(const unsigned char* key, int keyBytes, bool decrypt, uint32_t* first, uint32_t* second,
                        uint32_t* third);

// Enciphers one block of 8 (three passes), 16 or 24 bytes in place with the three schedules.
void DesFamilyBlock(unsigned char* block, int blockBytes, const uint32_t* first, const uint32_t* second,
                    const uint32_t* third);

// The key of 8, 16 or 24 bytes derived from a pass phrase, of which at most 259 characters count.
void DesDeriveKey(const char* passPhrase, int keyBytes, unsigned char* key);

std::string DesDefaultPassPhrase();
std::string DesFallbackPassPhrase();

}  // namespace pavlet::crypto
