// GPU time of each pass group, averaged over 30 frames and printed to standard error, for developers
// who set FX_PASS_TIMES before the host loads the library. Off, each timing point is one flag test.
#pragma once

namespace kf::diagnostics {

enum class PassSlot { Stab, Fields, Hist, Pre, State, Main, Blit, Debris };

// Opens the slot's timer, closing the one before: a slot lasts until the next one begins.
void BeginPassSlot(PassSlot slot);
// Closes the last slot, adds every result and prints the averages every 30 frames.
void EndPassTimingFrame();

} // namespace kf::diagnostics
