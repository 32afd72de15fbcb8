#pragma once

// SHA-1 and SHA-256 compression with the processor's SHA instructions, where it has them. Whether they are used is
// decided once from the processor, and the portable code serves wherever they are missing.

#include <cstddef>
#include <cstdint>

#include "pavlet/platform/export.h"

namespace pavlet::crypto {

// Whether the compression functions take the instructions now.
bool ShaInstructionsInUse();

// Lets the compression functions take the instructions (when the processor has them) or keeps them to the portable
// code, so that both paths can be held against the same answers; returns whether the instructions are in use after
// the call. Not for hosts: it changes the path of every thread at once.
PAVLET_INTERNAL_API bool UseShaInstructions(bool use);

// The compression functions on the instructions; only to be called while ShaInstructionsInUse(). SHA-1 reads its
// words big-endian, as published, or little-endian.
void Sha1CompressWithInstructions(uint32_t state[5], const unsigned char* blocks, size_t count, bool bigEndian);
void Sha256CompressWithInstructions(uint32_t state[8], const unsigned char* blocks, size_t count);

}  // namespace pavlet::crypto
