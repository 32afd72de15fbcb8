#pragma once

// The per-tick figures of one cumulative counter, as the timer keeps them.

#include "pavlet/platform/system.h"

namespace pavlet {

enum TickFigure { kTickLast = 0, kTickDifference = 1, kTickLargest = 2 };

// Takes in the counter's value at this tick. A counter that went down since the last tick (it restarted near its
// bound) gives no difference this tick: the last one stays, and so does the largest; the next tick counts from here.
// A host may read the figures while the timer writes them, so each is stored whole.
inline void AdvanceTickFigures(DWORD* figures, DWORD value) {
    const DWORD last = __atomic_load_n(&figures[kTickLast], __ATOMIC_RELAXED);
    if (value >= last) {
        const DWORD difference = value - last;
        __atomic_store_n(&figures[kTickDifference], difference, __ATOMIC_RELAXED);
        if (difference > __atomic_load_n(&figures[kTickLargest], __ATOMIC_RELAXED))
            __atomic_store_n(&figures[kTickLargest], difference, __ATOMIC_RELAXED);
    }
    __atomic_store_n(&figures[kTickLast], value, __ATOMIC_RELAXED);
}

}  // namespace pavlet
