// Damaged sound, as the decoders show it: a packet they refuse, or samples that cannot be sound. Either is
// skipped, as FFmpeg's own tools skip it, and the gap left silent.
#pragma once

struct AVFrame;

namespace filaro {

// A decoder's answer that a packet cannot be decoded: damaged data, unless memory ran out.
bool isDamage(int code);

// Float samples far beyond full scale, or not numbers at all: what a damaged packet can decode into without
// the decoder noticing. Encoders refuse them (AAC fails the whole stream), and they are no sound to follow.
bool hasImpossibleSamples(const AVFrame& frame);

} // namespace filaro
