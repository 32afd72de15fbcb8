/*
 * Declares the round constants and initial states of SHA-2; the shorter digests have only initial
 * states here.
 */
#pragma once

#include <cstdint>

namespace pavlet::crypto {

extern const uint32_t kSha256Rounds[64];
extern const uint32_t kSha256Initial[8];
extern const uint32_t kSha224Initial[8];
extern const uint64_t kSha512Rounds[80];
extern const uint64_t kSha512Initial[8];
extern const uint64_t kSha384Initial[8];

}  // namespace pavlet::crypto
