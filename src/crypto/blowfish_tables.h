#pragma once

#include <cstdint>

namespace pavlet::crypto {

extern const uint32_t kBlowfishInitialP[18];
extern const uint32_t kBlowfishInitialS[4][256];

}  // namespace pavlet::crypto
