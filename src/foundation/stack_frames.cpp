#include "pavlet/foundation/diagnostics.h"

namespace {

constexpr UINT_PTR kWord = sizeof(UINT_PTR);

tagSTACKFRAME FrameAt(UINT_PTR frame) {
    const auto* words = reinterpret_cast<const UINT_PTR*>(frame);
    return {words[0], frame + 2 * kWord, words[1]};
}

}  // namespace

tagSTACKFRAME* GetStackFrame(tagSTACKFRAME* out, UINT_PTR frame) {
    if (frame) {
        *out = FrameAt(frame);
        return out;
    }
    const tagSTACKFRAME own = FrameAt(reinterpret_cast<UINT_PTR>(__builtin_frame_address(0)));
    *out = own.m_nPrevFrame ? FrameAt(own.m_nPrevFrame) : own;
    return out;
}

void* GetCallerAddress() {
    return __builtin_return_address(0);
}
